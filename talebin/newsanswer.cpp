// Answers to an article: the original's fields read from the article as it
// came, the follow-up's editor, the reply by mail handed to the mail
// program as a mailto: link, and the cancel of one's own article.
#include "newsanswer.h"

#include <shellapi.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <sstream>

#include "canlock.h"
#include "cptext.h"
#include "hdrscan.h"
#include "mailaddr.h"
#include "msgtext.h"
#include "newspost.h"
#include "replytext.h"
#include "talebing.h"
#include "win/textfile.h"

namespace {

// What a header may hold on one line, less "References: ".
const size_t kMaxReferences = 998 - 12;
// The quote a mailto: link carries: a desktop hands the link on as one
// argument, whose length the system bounds.
const size_t kMaxMailtoQuote = 16 * 1024;
#if defined(WIN16)
// The 16-bit edit control holds 64 KB less its terminator; the quote a
// follow-up starts with leaves room to write.
const size_t kMaxStartQuote = 48 * 1024;
#else
// The largest size_t, which no quote's size can exceed, so QuotedOriginal never cuts a follow-up's
// quote here.
const size_t kMaxStartQuote = static_cast<size_t>(-1);
#endif

// The body of the control message; the cancel itself is carried by the Control field that
// CancelArticle sets.
const char szCancelText[] = "This article was cancelled by its author.\r\n";

// Takes blanks, tabs and line ends off both ends and leaves those inside: " \tab\r\n" has its
// first other character at 2 and its last at 3, which gives the 2 characters "ab". A text of
// nothing but blanks gives "", and past that test the second search is sure to find something.
std::string Trim(const std::string& str) {
    size_t a = str.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return str.substr(a, str.find_last_not_of(" \t\r\n") - a + 1);
}

BOOL SameNoCase(const std::string& a, const char* b) { return lstrcmpi(a.c_str(), b) == 0; }

// The identifiers of a header value, one blank between them.
std::string IdList(const std::string& strValue) {
    // Rebuilt from the identifiers alone, so folded lines and uneven blanks of the original field
    // do not reach the follow-up's References.
    std::string out;
    for (const std::string& id : MessageIds(strValue)) out += (out.empty() ? "" : " ") + id;
    return out;
}

// The display name of the first mailbox, decoded; else its address.
std::string AuthorName(const std::string& strFrom) {
    std::vector<MAILADDRESS> v;
    std::string strEntry;
    ParseAddressList(strFrom.c_str(), FALSE, &v, &strEntry);
    // No mailbox could be read: the whole field, decoded, stands for the author, so the
    // attribution line still has something to show.
    if (v.empty()) return Trim(HeaderTextToCodePage(strFrom));
    // The name is decoded only after the list has been split, so a comma inside an encoded name
    // cannot be taken for the end of a mailbox.
    return v[0].strName.empty() ? v[0].strAddress : HeaderTextToCodePage(v[0].strName);
}

// RFC 3986's unreserved characters stand as they are; everything else of
// the UTF-8 text is escaped.
std::string PercentEncode(const std::string& strText) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned: with a signed char a byte above 127 would be negative, and
    // c >> 4 would index before kHex.
    for (unsigned char c : CodePageToUTF8(strText)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // One escape per UTF-8 byte, high half first: "@" (0x40) becomes %40, and an e with
            // acute accent (0xC3 0xA9) becomes %C3%A9.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The quote and its attribution line, as an answer's text begins.
std::string QuotedOriginal(const NEWSORIGINAL& o, size_t nMax) {
    std::string strQuote = QuoteText(o.strText);
    // A long quote is cut after a whole line and marked. With nMax 10, "> ab\r\n> cdef\r\n" (14
    // bytes) has its last line end at or before 10 at position 4, so 6 bytes stay and the "[...]"
    // line follows. When no line end lies that early, the whole quote gives way to the mark.
    if (strQuote.size() > nMax) {
        size_t nCut = strQuote.rfind("\r\n", nMax);
        strQuote.resize(nCut == std::string::npos ? 0 : nCut + 2);
        strQuote += "> [...]\r\n";
    }
    return AttributionLine(o.strDate, AuthorName(o.strFrom)) + "\r\n" + strQuote + "\r\n";
}

// szName must hold MAX_PATH bytes. On TRUE the file exists and the caller deletes it; on FALSE
// none is left behind.
BOOL WriteTempFile(const std::string& strText, char* szName) {
    char szDir[MAX_PATH];
    DWORD dwLen = GetTempPath(sizeof szDir, szDir);
    // GetTempPath answers 0 on failure and the size it needs when the buffer is too small.
    // GetTempFileName, given 0 as its number, creates the file at once, which is why a failed
    // write below has to delete it.
    if (dwLen == 0 || dwLen >= sizeof szDir || GetTempFileName(szDir, "NWA", 0, szName) == 0) return FALSE;
    // Binary, so the line ends reach the file as the server sent them.
    TextOFStream out(szName, std::ios::out | std::ios::trunc | std::ios::binary);
    out.write(strText.data(), static_cast<std::streamsize>(strText.size()));
    // Closed before the test: the last bytes may be written only now, and a full disk then shows
    // in fail().
    out.close();
    if (out.fail()) {
        DeleteFile(szName);
        return FALSE;
    }
    return TRUE;
}

// ---- the commands ----

void OnReplyByMail(HWND hwnd, const NEWSORIGINAL& o) {
    std::string strLink = ReplyMailto(o);
    if (strLink.empty()) {
        MessageBox(hwnd, "The article gives no address to reply to.", "Reply by Mail", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    HINSTANCE hResult = ShellExecute(hwnd, "open", strLink.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success by a value above 32; smaller ones are error codes, not handles.
    if (reinterpret_cast<INT_PTR>(hResult) > 32) return;
    std::string strAddress = FirstAddress(o.strReplyTo.empty() ? o.strFrom : o.strReplyTo);
    std::string strText =
        "No mail program took the reply.  Write to " + strAddress + " with the mail program of your choice.";
    MessageBox(hwnd, strText.c_str(), "Reply by Mail", MB_OK | MB_ICONEXCLAMATION);
}

// Followup-To may hold the word "poster" instead of groups. Yes then turns the command into a
// reply by mail, No falls back to the article's own Newsgroups, and Cancel does nothing.
void OnFollowUp(HWND hwnd, const NEWSORIGINAL& o) {
    std::string strGroups = FollowUpGroups(o);
    if (SameNoCase(strGroups, "poster")) {
        int iAnswer = MessageBox(hwnd,
                                 "The author asks for answers by mail, not in the newsgroups.  Reply by mail "
                                 "instead?\r\n\r\n(No writes a follow-up to the newsgroups all the same.)",
                                 "Follow Up", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (iAnswer == IDYES) return OnReplyByMail(hwnd, o);
        if (iAnswer != IDNO) return;
        strGroups = o.strNewsgroups;
    }
    // Asked only once a post is certain, so the way to a reply by mail above does not depend on
    // it.
    if (!PosterKnown(hwnd)) return;
    auto pp = std::make_unique<POSTPRESET>();
    FollowUpPreset(o, strGroups, pp.get());
    // release() gives up the preset: from here on it is no longer freed by this function.
    OpenPostEditor(pp.release());
}

// Each test ends the command before anything is sent: a cancel under way, an unknown poster,
// another's article or one without an identifier, the user's No, an unreadable secret, a lock the
// key does not open. The window of the running post is kept in *phwndJob until OnCancelDone clears
// it.
void OnCancelArticle(HWND hwnd, const NEWSORIGINAL& o, HWND* phwndJob) {
    if (*phwndJob) return;  // a cancel of it is on its way
    if (!PosterKnown(hwnd)) return;
    if (!IsOwnAddress(o.strFrom) || o.strMessageID.empty()) {
        std::string strText = "Only your own articles can be cancelled.  This one is from " + Trim(o.strFrom) + ".";
        MessageBox(hwnd, strText.c_str(), "Cancel Article", MB_OK | MB_ICONSTOP);
        return;
    }
    std::string strAsk = "Cancel your article \"" + o.strSubject + "\"?  The server removes it, and so do the "
                         "servers it went to that honour cancels.";
    if (MessageBox(hwnd, strAsk.c_str(), "Cancel Article", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    std::string strSecret;
    if (!CancelSecret(g_szCancelSecretFile, &strSecret)) {
        MessageBox(hwnd, "The key of your articles' cancel locks cannot be read, so the article cannot be cancelled.",
                   "Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Servers that check locks carry out only a cancel whose key opens the
    // article's lock: one posted from another folder or program cannot be
    // cancelled from here, and the server would take the cancel all the
    // same without a word.
    if (!o.strCancelLock.empty() && !KeyOpensLock(CancelKey(strSecret, o.strMessageID), o.strCancelLock)) {
        MessageBox(hwnd,
                   "This article was posted with a cancel lock that is not yours (from another news folder or "
                   "program): no server would carry out a cancel of it from here.",
                   "Cancel Article", MB_OK | MB_ICONSTOP);
        return;
    }
    // The whole message is built in memory first, and StartPost gets it as one string; the verdict
    // comes back later as WM_CANCELDONE.
    std::ostringstream os;
    WriteArticle(CancelArticle(o, strSecret), os);
    *phwndJob = StartPost(hwnd, WM_CANCELDONE, os.str());
}

}  // namespace

// The header scanner and the body decoder both read from a file, so the article goes through a
// temporary one.
BOOL ReadOriginal(const std::string& strArticle, NEWSORIGINAL* po) {
    char szName[MAX_PATH];
    if (!WriteTempFile(strArticle, szName)) return FALSE;
    enum {
        H_FROM,
        H_REPLYTO,
        H_NEWSGROUPS,
        H_FOLLOWUPTO,
        H_SUBJECT,
        H_DATE,
        H_MESSAGEID,
        H_REFERENCES,
        H_CANCELLOCK,
        H_COUNT
    };
    // The rows stand in the order of the enum above, which indexes them below; a new field needs
    // its place in both.
    HEADERFIELD h[H_COUNT] = {{"From:", {}, false},        {"Reply-To:", {}, false},   {"Newsgroups:", {}, false},
                              {"Followup-To:", {}, false}, {"Subject:", {}, false},    {"Date:", {}, false},
                              {"Message-ID:", {}, false},  {"References:", {}, false}, {"Cancel-Lock:", {}, false}};
    // The text without any header field: the empty line that ends the
    // header block goes too.
    static const char* const kNoFields[] = {""};
    // The body is decoded only when the header scan succeeded. The file is deleted before the
    // result is looked at, so it goes in either case.
    BOOL bRead = ScanHeaderFile(szName, h, H_COUNT) && MessageText(szName, kNoFields, 0, &po->strText);
    DeleteFile(szName);
    if (!bRead) return FALSE;
    if (po->strText.compare(0, 2, "\r\n") == 0) po->strText.erase(0, 2);
    po->strFrom = Trim(h[H_FROM].value);
    po->strReplyTo = Trim(h[H_REPLYTO].value);
    po->strNewsgroups = Trim(h[H_NEWSGROUPS].value);
    po->strFollowupTo = Trim(h[H_FOLLOWUPTO].value);
    // Trimmed after decoding, as encoded text may itself begin or end with blanks.
    po->strSubject = Trim(HeaderTextToCodePage(h[H_SUBJECT].value));
    po->strDate = Trim(h[H_DATE].value);
    std::vector<std::string> ids = MessageIds(h[H_MESSAGEID].value);
    // Without a readable identifier this stays empty, and OnCancelArticle then refuses the
    // article.
    po->strMessageID = ids.empty() ? "" : ids[0];
    po->strReferences = IdList(h[H_REFERENCES].value);
    po->strCancelLock = Trim(h[H_CANCELLOCK].value);
    return TRUE;
}

std::string FirstAddress(const std::string& strField) {
    std::vector<MAILADDRESS> v;
    std::string strEntry;
    ParseAddressList(strField.c_str(), FALSE, &v, &strEntry);
    return v.empty() ? "" : v[0].strAddress;
}

BOOL IsOwnAddress(const std::string& strFrom) {
    // With no address configured, no article counts as the user's own.
    if (!g_pszPostAddress || !*g_pszPostAddress) return FALSE;
    std::string strAddress = FirstAddress(strFrom);
    return !strAddress.empty() && SameAddress(strAddress, g_pszPostAddress);
}

std::string FollowUpGroups(const NEWSORIGINAL& o) {
    return o.strFollowupTo.empty() ? o.strNewsgroups : o.strFollowupTo;
}

void FollowUpPreset(const NEWSORIGINAL& o, const std::string& strGroups, POSTPRESET* pp) {
    pp->fields.strNewsgroups = strGroups;
    pp->fields.strSubject = ReplySubject(o.strSubject);
    std::string strRefs;
    // The answered article's identifier goes in with the older ones, under a limit of 986
    // characters (998 less the 12 of "References: ").
    for (const std::string& id : ReplyReferences(o.strReferences, "", o.strMessageID, kMaxReferences))
        strRefs += (strRefs.empty() ? "" : " ") + id;
    pp->fields.strReferences = strRefs;
    pp->strText = QuotedOriginal(o, kMaxStartQuote);
    // The caret stands at the end of the text, after the empty line that closes the quote.
    pp->iCaret = static_cast<long>(pp->strText.size());
    pp->strTitle = pp->fields.strSubject;
}

std::string ReplyMailto(const NEWSORIGINAL& o) {
    std::string strAddress = FirstAddress(o.strReplyTo.empty() ? o.strFrom : o.strReplyTo);
    // A Reply-To in which no address can be read does not end the reply: the From address is tried
    // next.
    if (strAddress.empty() && !o.strReplyTo.empty()) strAddress = FirstAddress(o.strFrom);
    if (strAddress.empty()) return "";
    // Subject and body are escaped because a bare "&", "?" or "#" in them would end the link's
    // field early.
    return "mailto:" + PercentEncode(strAddress) + "?subject=" + PercentEncode(ReplySubject(o.strSubject)) +
           "&body=" + PercentEncode(QuotedOriginal(o, kMaxMailtoQuote));
}

NEWSARTICLE CancelArticle(const NEWSORIGINAL& o, const std::string& strSecret) {
    NEWSARTICLE na;
    // The globals may be null, and a std::string must not be made from a null pointer.
    na.strFromName = g_pszPostName ? g_pszPostName : "";
    na.strFromAddress = g_pszPostAddress ? g_pszPostAddress : "";
    std::vector<std::string> vGroups;
    std::string strEntry;
    ParseNewsgroups(o.strNewsgroups, FALSE, &vGroups, &strEntry);
    na.strNewsgroups = JoinNewsgroups(vGroups);
    na.strSubject = "cmsg cancel " + o.strMessageID;
    na.strControl = "cancel " + o.strMessageID;
    // The cancel is an article with an identifier of its own, made from the sender's address, so
    // that must be set by now. The key on the next line belongs to the identifier of the article
    // being cancelled.
    na.strMessageID = NewArticleID(na.strFromAddress);
    na.strCancelKey = CancelKey(strSecret, o.strMessageID);
    na.strUserAgent = g_szFullAppName;
    na.strText = szCancelText;
    return na;
}

void OnArticleAnswer(HWND hwnd, UINT idCommand, const std::string& strArticle, HWND* phwndJob) {
    NEWSORIGINAL o;
    // Read afresh for each command. An empty text means the window has no article yet, and gets
    // the same notice as one that cannot be read.
    if (strArticle.empty() || !ReadOriginal(strArticle, &o)) {
        MessageBox(hwnd, "The article is not here yet to answer.", "Notice", MB_OK | MB_ICONINFORMATION);
        return;
    }
    switch (idCommand) {
    case IDM_NEWS_FOLLOWUP: OnFollowUp(hwnd, o); return;
    case IDM_NEWS_REPLYBYMAIL: OnReplyByMail(hwnd, o); return;
    case IDM_NEWS_CANCELARTICLE: OnCancelArticle(hwnd, o, phwndJob); return;
    }
}

void OnCancelDone(HWND hwnd, LPARAM lParam, HWND* phwndJob) {
    // Takes over the result, which is freed on every way out. The job's handle is cleared whatever
    // the verdict, so that another cancel can be started.
    std::unique_ptr<POSTRESULT> pr(reinterpret_cast<POSTRESULT*>(lParam));
    *phwndJob = nullptr;
    // PV_ALREADY is treated as success, like PV_POSTED.
    if (pr->verdict == PV_POSTED || pr->verdict == PV_ALREADY) {
        MessageBox(hwnd, "The article is cancelled.", "Cancel Article", MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::string strText = pr->verdict == PV_NOPOSTING      ? "The news server takes no articles from you, so it "
                                                             "takes no cancel either."
                          : pr->verdict == PV_UNCONFIRMED ? "The cancel went to the server, but no answer came: "
                                                             "it may have been carried out."
                                                           : "The article could not be cancelled.";
    // A reason that came with the verdict is shown on a line of its own below the text.
    if (!pr->strReason.empty()) strText += "\r\n" + pr->strReason;
    MessageBox(hwnd, strText.c_str(), "Cancel Article", MB_OK | MB_ICONEXCLAMATION);
}
