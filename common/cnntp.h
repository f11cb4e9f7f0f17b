// CNNTP: the news program's connection to an NNTP server, one operation at a
// time on request, each completed by a message posted to the window that
// asked; headers, articles and overview ranges arrive in temporary files.
// After the greeting the client asks the server what it can do, so that a
// group can be listed from its overview where the server keeps one.
#pragma once
#include <windows.h>
#include <win/textfile.h>

#include <deque>
#include <string>

#include "cexchange.h"

class CNNTP : public CConnMgrCallback, public CStreamCallback {
public:
    enum RESULT { RESULT_ABORT = 0, RESULT_SUCCESS = 1, RESULT_FAILURE = 2, RESULT_FATALERROR = 3 };
    enum CONSTANTS { MAX_REPLY_SIZE = 1001, MAX_LINE_SIZE = 200 };
    enum EVENT {
        EV_NULLEVENT = 0, EV_CONNECT = 1, EV_CLOSE = 2, EV_DATA = 3, EV_ENDDATA = 4, EV_CODE1 = 5,
        EV_CODE2 = 6, EV_CODE3 = 7, EV_CODE4 = 8, EV_CODE5 = 9, EV_ERROR = 10, EV_ABORT = 11,
        EV_GROUP = 12, EV_NEXTHEADER = 13, EV_HEADER = 14, EV_ARTICLE = 15, EV_QUIT = 16,
        EV_SECURE = 17,   // the TLS handshake succeeded
        EV_INSECURE = 18, // it failed: m_iError says why
        EV_OVERVIEW = 19,
        EV_LIST = 20,  // List is called
        EV_DATE = 21,  // Date is called
        EV_POST = 22  // PostArticle is called
    };
    typedef BOOL (CNNTP::*PSTATEFUNC)(EVENT);

    // Handed to the owner with a successful Header, NextHeader, Article or
    // Overview; the owner frees pszFilename (delete[]) and the structure
    // (delete). For Overview, lArticleNum is the range's last number and
    // the file holds the server's overview lines as they came.
    struct ARTICLEANDFILENAME {
        long lArticleNum;
        char* pszFilename;
    };

    CNNTP();
    virtual ~CNNTP();

    void Connect(HWND hwnd, UINT msg, char* lpszHost, unsigned short ushPort);
    void Group(HWND hwnd, UINT msg, char* pszGroup);
    void Header(HWND hwnd, UINT msg);
    void NextHeader(HWND hwnd, UINT msg);
    // The header of article lArticle of the selected group, which becomes
    // the current article for NextHeader; as Header.
    void Header(HWND hwnd, UINT msg, long lArticle);
    void Article(HWND hwnd, UINT msg, long lArticle);
    // The article with this message id ("<...>"), in any group; as Article,
    // with the number the server gave (0 when it gave none). An id that is
    // not one (no brackets, blanks, control characters, longer than
    // MAX_MESSAGE_ID) fails without anything sent.
    void Article(HWND hwnd, UINT msg, const char* pszMessageID);
    // The overview lines of articles lFirst to lLast of the selected group.
    // Success carries the file, or 0 when the range holds no article;
    // failure leaves the connection usable, and HasOverview() then tells
    // whether the server has no overview after all. While ranges are on
    // their way a further range is asked for at once (the protocol lets a
    // client send commands before the answers to the ones before it, RFC
    // 3977 section 3.5): its completion follows theirs, one per range, in
    // order. At most MAX_PIPELINED ranges may be on their way at a time.
    enum { MAX_PIPELINED = 8 };
    void Overview(HWND hwnd, UINT msg, long lFirst, long lLast);
    // An article posted with POST: the lines of pisArticle (its header, an
    // empty line, its body; a text-mode stream), which must live until the
    // completion. Success (240) carries 0. The server's refusal (440, 441)
    // fails with its reason in LastReply() and leaves the connection
    // usable; a connection that ends after the whole article has left,
    // before the server answered, fails with LastError ERR_UNCONFIRMED,
    // since the server may have taken it. An article past the size limit
    // fails with WSAEMSGSIZE before its end goes out.
    void PostArticle(HWND hwnd, UINT msg, std::istream* pisArticle);
    // Whether the server said it takes articles: its greeting was 200, not
    // 201, and where it could list its capabilities, it listed POST. A
    // sign-in may still open posting on a server that said no.
    BOOL PostingAllowed() const { return m_bPostingAllowed; }
    // A command whose answer is a list: "LIST ACTIVE", "LIST NEWSGROUPS"
    // (either with a pattern), "NEWGROUPS yymmdd hhmmss GMT". Success (215 or
    // 231) carries the list's lines in a file, lArticleNum 0; a refusal
    // (4xx or 5xx: the server lacks it) leaves the connection usable. A
    // command that does not fit the command buffer, or would carry a line
    // end into it, fails without anything sent.
    void List(HWND hwnd, UINT msg, const char* pszCommand);
    // The server's time (DATE): success with ServerDate() as
    // "yyyymmddhhmmss" (UTC); a refusal leaves the connection usable.
    void Date(HWND hwnd, UINT msg);
    const char* ServerDate() const { return m_szServerDate; }
    void Quit(HWND hwnd, UINT msg);
    void Abort(HWND hwnd, UINT msg, BOOL bDoCallback);
    int LastError() const { return m_engine.LastError(); }
    // How long the server may stay silent while an answer is awaited before
    // the exchange fails with LastError WSAETIMEDOUT; 0: for ever.
    // END_OF_TEXT_TIMEOUT: the server may take that long to take an
    // article once it has all of it, whatever the setting (but for 0).
    enum { DEFAULT_TIMEOUT = 60000, END_OF_TEXT_TIMEOUT = 10 * 60000 };
    void SetTimeout(DWORD dwMs) { m_engine.SetTimeout(dwMs); }
    // The largest header or article stored, in bytes as on disk; a longer
    // one ends the connection with RESULT_FAILURE and LastError WSAEMSGSIZE,
    // and its file is removed. 0: no limit.
    enum { DEFAULT_SIZE_LIMIT = 100ul * 1024 * 1024 };
    void SetSizeLimit(DWORD dwBytes) { m_dwSizeLimit = dwBytes; }
    // The server's last refusal of an operation or the connection ("" when
    // none came); a close by the server is LastError WSAEDISCON, a reply
    // past every bound ERR_LONGREPLY.
    const char* LastReply() const { return m_szLastReply; }
    // FALSE once the connection has ended (or never began): a request then
    // brings no completion, not even Quit.
    BOOL Connected() const { return !m_engine.Stopped(); }
    // TRUE while Overview may work: the server listed OVER, or it could
    // not say what it can do and may still answer XOVER.
    BOOL HasOverview() const { return m_overview != OV_NONE; }
    // Whether the server listed the capability (in any case) when asked.
    BOOL HasCapability(const char* lpszKeyword) { return m_capabilities.Has(lpszKeyword); }
    // The first and last article numbers of the last group selected; the
    // last is below the first when the group is empty or the reply gave
    // no numbers.
    long GroupFirst() const { return m_lGroupFirst; }
    long GroupLast() const { return m_lGroupLast; }

    // Why the secure connection or the sign-in failed (a WSAETLS number or
    // an ERR_ of security.h), 0 if neither did; kept apart from LastError,
    // which the next socket event overwrites.
    int SecureError() const { return m_engine.m_iSecureError; }
    // The states the connection went through last, for a report of where
    // it went wrong.
    std::string States() const { return m_engine.Path(); }

    // Before Connect: TLS from the start, or STARTTLS after the greeting
    // (required: the Connect fails without it). A sign-in answers the
    // server's 480 with AUTHINFO USER and PASS once per connection, over
    // TLS only unless bAllowPlain; the copies are wiped at the end.
    void SetSecurity(SECURITY security, long lHandshakeTimeoutMs = HANDSHAKE_TIMEOUT_MS) {
        m_engine.SetSecurity(security, lHandshakeTimeoutMs);
    }
    void SetSignIn(const char* lpszUser, const char* lpszPassword, BOOL bAllowPlain);

    void ConnMgrCallback(int iToken, CConnMgrCallback::RESULT result) override;
    void StreamCallback(int iToken, CStreamCallback::STREAMEVENT iEvent, int iError, char* lpBuffer) override;

private:
    typedef CExchange<CNNTP, EVENT, RESULT, MAX_REPLY_SIZE> ENGINE;
    friend ENGINE;

    CNNTP(const CNNTP&);
    CNNTP& operator=(const CNNTP&);

    // How the server lists overview ranges: not at all, with OVER, with
    // XOVER, or perhaps with XOVER (a server that cannot list its
    // capabilities; its first answer decides).
    enum OVERVIEWCMD { OV_NONE, OV_OVER, OV_XOVER, OV_XOVER_UNTRIED };
    // The longest overview line read; an article's lines are bounded only
    // by the size limit.
    enum { MAX_OVERVIEW_LINE = 65536 };
    // The longest message id asked for, brackets included, as "ARTICLE "
    // and CR LF leave it room in the command buffer (the protocol allows
    // 250, which no server's articles come near).
    enum { MAX_MESSAGE_ID = MAX_LINE_SIZE - 11 };
    // A range asked for while earlier ones were on their way: its command
    // (kept until the server has answered it) and its numbers.
    struct PIPEDRANGE {
        long lFirst;
        long lLast;
        std::string command;
        BOOL bSent;
    };

    void Event(EVENT ev) { m_engine.Event(ev); }
    void NextState(PSTATEFUNC pState) { m_engine.NextState(pState); }
    BOOL Ends(EVENT ev) { return m_engine.Ends(ev); }
    void Request(HWND hwnd, UINT msg, EVENT ev);
    void TakeLine(char* pLine, int iLen);
    void LongLine();
    void BufferSent(char*);
    BOOL MessageTerminator();
    enum NUMBER { NUMBER_NONE, NUMBER_READ, NUMBER_TOO_LARGE };
    NUMBER ReadNumbers(long* plValues, int iMax, int* piRead);
    EVENT LineEvent();
    void LineTooLong();
    BOOL SendCommand(RESULT resultOnFailure) { return m_engine.SendLine(m_szLineBuffer, resultOnFailure); }
    void Post(RESULT result, LPARAM lParam);
    BOOL Unusable(BOOL bKeepReply);
    BOOL Declined();
    void KeepReply();
    BOOL MakeTempFile();
    void DiscardFile();
    void DropPreparedFile();
    void FreeStrings();
    BOOL AsksSignIn(EVENT ev);
    BOOL StartSignIn(PSTATEFUNC pAfter);
    BOOL SignInRefused(int iError);

    BOOL Start(EVENT) { return m_engine.Start(); }
    BOOL AwaitConnection(EVENT ev) { return m_engine.AwaitConnection(ev); }
    BOOL AwaitSecure(EVENT ev);
    BOOL AwaitGreeting(EVENT ev);
    BOOL AskCapabilities();
    BOOL AwaitCapabilities(EVENT ev);
    BOOL ReadCapabilities(EVENT ev);
    BOOL AwaitModeReaderResponse(EVENT ev);
    BOOL AwaitStartTlsResponse(EVENT ev);
    BOOL AwaitAuthUserResponse(EVENT ev);
    BOOL AwaitAuthPassResponse(EVENT ev);
    BOOL ResendCommand(EVENT ev);
    BOOL Idle(EVENT ev);
    BOOL SendGroup(EVENT ev);
    BOOL AwaitGroupResponse(EVENT ev);
    BOOL SendNext(EVENT ev);
    BOOL AwaitNextResponse(EVENT ev);
    BOOL SendHeader(EVENT ev);
    BOOL SendArticle(EVENT ev);
    BOOL SendOverview(EVENT ev);
    BOOL AwaitOverviewResponse(EVENT ev);
    BOOL SendPost(EVENT ev);
    BOOL AwaitPostResponse(EVENT ev);
    BOOL SendPostText(EVENT ev);
    BOOL AwaitPostedResponse(EVENT ev);
    BOOL OverviewAnswered();
    void PipeOverview(long lFirst, long lLast);
    BOOL SendPiped(PIPEDRANGE& range);
    BOOL SendList(EVENT ev);
    BOOL AwaitListResponse(EVENT ev);
    BOOL SendDate(EVENT ev);
    BOOL AwaitDateResponse(EVENT ev);
    BOOL StartData(BOOL bOverview);
    void TakePiece();
    BOOL OpenFile(EVENT ev);
    BOOL RetrieveLine(EVENT ev);
    BOOL Quit(EVENT ev);
    BOOL AwaitQuitResponse(EVENT ev);
    BOOL Exit(EVENT ev);
    BOOL Stop(EVENT ev);
    static const ENGINE::STATENAME s_aStates[];

    RESULT m_result;
    ENGINE m_engine;
    DWORD m_dwSizeLimit;
    DWORD m_dwArticleSize;  // of the header or article being written
    char m_szReplyLineBuffer[MAX_REPLY_SIZE];
    // The line's length: a NUL byte in it is data, not its end.
    int m_iReplyLineLen;
    char m_szLineBuffer[MAX_LINE_SIZE];
    char m_szLastReply[MAX_REPLY_SIZE];
#ifdef WIN16
    char m_szFileName[255];
#else
    char m_szFileName[256];
#endif
    TextOFStream m_ofsFile;
    HWND m_hwnd;
    UINT m_msg;
    BOOL m_bDataMode;
    char* m_pszGroup;
    long m_lArticle;
    CCapabilities m_capabilities;
    OVERVIEWCMD m_overview;
    long m_lGroupFirst;
    long m_lGroupLast;
    long m_lRangeFirst;
    long m_lRangeLast;
    long m_lLinesLeft;     // overview lines the range can still hold
    BOOL m_bCutLines;      // an overview transfer: its lines are bounded
    // A line longer than the receive buffer arrives in pieces, each stored
    // as it comes: the line buffer holds a piece (no line end after it),
    // and the line's rest continues one (no dot to take off, no end of the
    // data).
    BOOL m_bPiece;
    BOOL m_bLineContinues;
    DWORD m_dwLineLen;     // bytes of the long line so far
    long m_lHeadArticle;   // the article HEAD names (0: the current one)
    char m_szMessageID[MAX_MESSAGE_ID + 1];  // the article ARTICLE names, or ""
    // Ranges asked for while others were on their way, in order; the
    // first is the one being answered when m_bPipedCurrent.
    std::deque<PIPEDRANGE> m_piped;
    BOOL m_bPipedCurrent;
    char m_szListCommand[MAX_LINE_SIZE - 2];
    char m_szServerDate[15];
    BOOL m_bFilePrepared;  // m_ofsFile is open for the reply to a command sent
    char* m_pszAuthUser;
    char* m_pszAuthPassword;
    BOOL m_bAllowPlainAuth;
    BOOL m_bSignInTried;
    BOOL m_bModeReaderSent;
    BOOL m_bPostingAllowed;
    std::istream* m_pisArticle;  // the article PostArticle sends, lent by the owner
    CTextOut m_text;
    // The command the server answered with 480, sent again after the sign-in
    // into the state that awaited its reply.
    char m_szPendingCommand[MAX_LINE_SIZE];
    PSTATEFUNC m_pAfterSignIn;
};
