// A post in the background: one connection of its own that asks the news
// server whether it takes articles, posts one (or only asks), and quits.
// The window that started it gets one message with the verdict, whatever
// happens; a job stopped by its owner sends none.
#pragma once
#include <windows.h>

#include <string>

enum POSTVERDICT {
    PV_POSTED,       // the server took the article (or, asked only, it takes articles)
    PV_ALREADY,      // it refused it as one it has: an earlier try got through
    PV_NOPOSTING,    // it takes no articles from us (201, or no POST among its capabilities)
    PV_REFUSED,      // it refused the article; strReason is its reply
    PV_UNCONFIRMED,  // the whole article went and no answer came: it may have been posted
    PV_FAILED,       // no connection, or it broke before the whole article went
};

struct POSTRESULT {
    POSTVERDICT verdict;
    std::string strReason;  // for the user's box: why, as the programs say it; may be empty
};

// Posts strArticle (lines ended by "\n"), or with an empty article only
// asks whether the server takes any. hwndOwner gets (msgDone, 0, a new
// POSTRESULT*), which it deletes. Returns the job, for StopPost.
HWND StartPost(HWND hwndOwner, UINT msgDone, const std::string& strArticle);
// Ends a job still running: its connection goes, and no message comes.
void StopPost(HWND hwndJob);

// The server's answer to whether it takes articles, known for this run of
// the program once a job has asked: it is asked once.
enum POSTINGKNOWN { PK_UNKNOWN, PK_YES, PK_NO };
POSTINGKNOWN PostingKnown();
// Another server, or another run: the answer is asked anew.
void ForgetPosting();
