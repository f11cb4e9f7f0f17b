// The articles the news program posts (RFC 5536): the newsgroup list as
// the user types it, checked; the message identifier on the domain of the
// poster's address; and the article itself, header and text, with every
// line shorter than the protocol's 998 octets: subjects and names beyond
// ASCII as encoded words, a text beyond ASCII or with long lines in
// quoted-printable, in the charset of the build's 8-bit text.
#pragma once
#include <windows.h>

#include <iosfwd>
#include <string>
#include <vector>

enum GROUPLISTRESULT {
    GL_OK,
    GL_EMPTY,    // no name at all
    GL_BADNAME,  // an entry is not a newsgroup name
    GL_TOOLONG,  // the list does not fit a header line
};

// The names of a list typed as the user types it: separated by commas,
// blanks and line breaks, which are dropped; empty entries skipped; each
// name checked (components of letters, digits, "+", "-" and "_", joined by
// dots). On GL_BADNAME *pstrEntry is the entry. bPoster lets the one word
// "poster" stand for the whole list (Followup-To).
GROUPLISTRESULT ParseNewsgroups(const std::string& strText, BOOL bPoster, std::vector<std::string>* pvGroups,
                                std::string* pstrEntry);
BOOL IsNewsgroupName(const std::string& strName);
// The names as the header holds them: commas, no blanks.
std::string JoinNewsgroups(const std::vector<std::string>& vGroups);

// Above this many groups a post asks first: cross-posting to many groups
// is taken for spam.
const size_t MAX_QUIET_CROSSPOSTS = 4;

// A new message identifier, "<unique@domain>", the domain that of the
// address (its part after the last "@"); empty when the address has none
// or the system gave no random bytes.
std::string NewArticleID(const std::string& strAddress);

// What the article is made of; texts in the code page. Empty fields are
// left out.
struct NEWSARTICLE {
    std::string strFromName;     // the poster's display name
    std::string strFromAddress;  // and address
    std::string strNewsgroups;   // as JoinNewsgroups made it
    std::string strSubject;
    std::string strMessageID;    // "<...>"
    std::string strReferences;   // identifiers, one blank between them
    std::string strFollowupTo;   // a list, or "poster"
    std::string strControl;      // a control message's command ("cancel <id>")
    std::string strCancelLock;   // "sha256:..."
    std::string strCancelKey;
    std::string strUserAgent;
    std::string strText;         // CR LF (or LF) line ends, as the edit control keeps them
};

// The article, its lines ended by "\n" (a text-mode stream makes them CR
// LF), every one shorter than 998 octets; the date is now's.
void WriteArticle(const NEWSARTICLE& na, std::ostream& os);

// A header line folded at its blanks so that its lines keep within 78
// characters where a word allows; the lines joined by "\n" and a blank.
std::string FoldHeader(const std::string& strLine);

// The server refused an article as one it has already (INN: "441 435
// Duplicate"): a post repeated after a cut whose first try got through.
BOOL IsDuplicateRefusal(const char* pszReply);
