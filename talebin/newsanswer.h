// Answers to an article the user reads: a follow-up in the groups, a reply
// by mail to its author, and the cancel of one's own article; and what
// tells the user's own articles from the others.
#pragma once
#include <windows.h>

#include <string>

#include "artbuild.h"
#include "newsedit.h"

// What an answer takes from the article answered; texts in the code page.
struct NEWSORIGINAL {
    std::string strFrom, strReplyTo, strNewsgroups, strFollowupTo;
    std::string strSubject;  // decoded
    std::string strDate, strMessageID, strReferences;
    std::string strCancelLock;
    std::string strText;  // the text decoded, CR LF line ends
};

// The article as it came from the server (lines ended by CR LF or LF);
// FALSE when it cannot be read as one.
BOOL ReadOriginal(const std::string& strArticle, NEWSORIGINAL* po);

// The address (local part "@" domain) of the first mailbox of a From or
// Reply-To value; empty when none reads.
std::string FirstAddress(const std::string& strField);
// Whether the From value is the user's own address (News, Configure).
BOOL IsOwnAddress(const std::string& strFrom);

// Where a follow-up goes: the Followup-To groups, else the Newsgroups;
// "poster" when the author asked for mail.
std::string FollowUpGroups(const NEWSORIGINAL& o);
// The editor of a follow-up: its groups (pszGroups: FollowUpGroups, or the
// Newsgroups when the user chose to post despite "poster"), "Re: " once,
// the References, and the text quoted under an attribution line with the
// caret below it.
void FollowUpPreset(const NEWSORIGINAL& o, const std::string& strGroups, POSTPRESET* pp);

// The mailto: link of a reply by mail: to the Reply-To (else the From)
// address, the subject and the quoted text, every character outside the
// link's plain set written as UTF-8 %-escapes. Empty when the article has
// no address to reply to.
std::string ReplyMailto(const NEWSORIGINAL& o);

// The control message that cancels the article (RFC 5537), with the key
// of the lock the article was posted with.
NEWSARTICLE CancelArticle(const NEWSORIGINAL& o, const std::string& strSecret);

// The article window's answers: News > Follow Up, Reply by Mail and
// Cancel Article on the article it shows (as it came). A cancel's verdict
// comes to hwnd as WM_CANCELDONE (lParam: a POSTRESULT*, for
// OnCancelDone).
#define WM_CANCELDONE (WM_USER + 52)
void OnArticleAnswer(HWND hwnd, UINT idCommand, const std::string& strArticle, HWND* phwndJob);
void OnCancelDone(HWND hwnd, LPARAM lParam, HWND* phwndJob);
