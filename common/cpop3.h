// CPOP3: empties a POP3 mailbox into a directory of message files, one
// exchange per object; CPOP3WithWinMsg and CPOP3WithCallback tell the owner.
#pragma once
#include <windows.h>
#include <win/textfile.h>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cexchange.h"
#include "cpop3store.h"
#include "cseenids.h"
#include "cstrlist.h"

class CPOP3 : public CConnMgrCallback, public CStreamCallback {
public:
    enum RESULT { RESULT_ABORT = 0, RESULT_SUCCESS = 1, RESULT_FAILURE = 2, RESULT_NOMAIL = 3 };
    enum CONSTANTS { MAX_REPLY_SIZE = 1001, MAX_LINE_SIZE = 200 };
    enum EVENT {
        EV_NULLEVENT = 0, EV_CONNECT = 1, EV_CLOSE = 2, EV_DATAREADY = 3, EV_ERROR = 4, EV_ABORT = 5,
        EV_SECURE = 6,   // the TLS handshake succeeded
        EV_INSECURE = 7  // it failed: m_iError says why
    };
    typedef BOOL (CPOP3::*PSTATEFUNC)(EVENT);

    CPOP3();
    virtual ~CPOP3();

    BOOL RetrieveMessages(const char* lpszHost, unsigned short ushPort, const char* lpszUser,
                          const char* lpszPassword, const char* lpszPathName, CStringList* pslFileList);
    void Abort(BOOL bDoCallback) { m_engine.Abort(bDoCallback); }
    int LastError() const { return m_engine.LastError(); }
    // How long the server may stay silent while an answer is awaited before
    // the exchange fails with LastError WSAETIMEDOUT; 0: for ever.
    enum { DEFAULT_TIMEOUT = 60000 };
    void SetTimeout(DWORD dwMs) { m_engine.SetTimeout(dwMs); }
    // The largest message stored, in bytes as on disk; a longer one fails
    // the exchange with LastError WSAEMSGSIZE and stays on the server. 0:
    // no limit.
    enum { DEFAULT_SIZE_LIMIT = 100ul * 1024 * 1024 };
    void SetSizeLimit(DWORD dwBytes) { m_dwSizeLimit = dwBytes; }
    // The file of the ids of messages already stored. With one, and a
    // server that answers UIDL, a message whose id is there (or that the
    // store lists) is deleted without being stored again, and a stored
    // message's id is remembered before its DELE. Without one the client
    // behaves as without UIDL. Call before RetrieveMessages.
    void SetSeenIdsFile(const char* pszPath);
    // The mailbox that lists what is retrieved, lent by the owner for the
    // exchange; without one a message is listed when it has its own name
    // in the directory. Call before RetrieveMessages.
    void SetStore(CPOP3Store* pStore) { m_pStore = pStore; }
    // Mail left on the server: only the messages whose ids are not known
    // yet are fetched, and none is deleted but those first fetched
    // iRemoveAfterDays days or more before lNow (0: never). It needs the
    // ids file and a server that gives ids (UIDL); without them the
    // messages are deleted as they are stored, and CouldNotLeave() says so
    // afterwards. Call before RetrieveMessages.
    void SetLeaveOnServer(BOOL bLeave, int iRemoveAfterDays, long lNow) {
        m_bLeave = bLeave;
        m_iRemoveAfterDays = iRemoveAfterDays;
        m_lNow = lNow;
    }
    BOOL CouldNotLeave() const { return m_bCouldNotLeave; }
    // How far the retrieval is: the messages done (stored, or deleted as
    // stored before) and the count STAT gave (0 until then).
    int MessagesDone() const { return m_iDone; }
    int MessagesToDo() const { return m_iTotalMessages; }
    // Why a message could not be stored or listed (a system error number,
    // ERROR_DISK_FULL for a full disk); 0 when nothing failed on the disk.
    DWORD StoreError() const { return m_dwStoreError; }
    // The longest listing kept of the ids (UIDL): ids beyond these bounds,
    // in number or in bytes, leave the session without ids.
    enum { MAX_IDS = 200000 };
    static const DWORD MAX_ID_BYTES = 8ul * 1024 * 1024;
    // The server's reply that ended the exchange ("" when none did), for
    // the owner to show; a close by the server is LastError WSAEDISCON.
    const char* LastReply() const { return m_szLastReply; }
    // Why the secure connection or the sign-in failed (a WSAETLS number or
    // an ERR_ of security.h), 0 if neither did; kept apart from LastError,
    // which the next socket event overwrites.
    int SecureError() const { return m_engine.m_iSecureError; }
    // The states the exchange went through last, for a report of where it
    // went wrong.
    std::string States() const { return m_engine.Path(); }
    // Before RetrieveMessages: TLS from the start, or STLS after the
    // greeting (required: without it nothing more is sent). USER and PASS
    // then go only over the secure connection.
    void SetSecurity(SECURITY security, long lHandshakeTimeoutMs = HANDSHAKE_TIMEOUT_MS) {
        m_engine.SetSecurity(security, lHandshakeTimeoutMs);
    }
    // What the server listed in answer to CAPA (asked after the greeting,
    // or after STLS on the secure connection), one line each ("UIDL",
    // "SASL PLAIN"), and whether a keyword is there; none when it refused.
    CStringList* Capabilities() { return m_capabilities.List(); }
    BOOL HasCapability(const char* lpszKeyword) { return m_capabilities.Has(lpszKeyword); }

    // With PIPELINING: RETRs (and the DELEs of messages stored before) go
    // out ahead of their replies, as many as WINDOW_BYTES of messages of
    // the mean size STAT gives, and never more than PIPELINE_WINDOW; the
    // messages that arrive are made durable together, this many or this
    // many bytes at a time, and only then are their DELEs sent, in one
    // write.
    enum { PIPELINE_WINDOW = 1024, BATCH_MESSAGES = 32 };
    static const DWORD WINDOW_BYTES = 16ul * 1024 * 1024;
    static const DWORD BATCH_BYTES = 4ul * 1024 * 1024;

    // The engine takes the connection's results and the socket's events.
    void ConnMgrCallback(int, CConnMgrCallback::RESULT result) override { m_engine.ConnMgrCallback(result); }
    virtual void DoCallback() = 0;
    void StreamCallback(int, CStreamCallback::STREAMEVENT iEvent, int iError, char* lpBuffer) override {
        m_engine.StreamCallback(iEvent, iError, lpBuffer);
    }

protected:
    RESULT m_result;

private:
    typedef CExchange<CPOP3, EVENT, RESULT, MAX_REPLY_SIZE> ENGINE;
    friend ENGINE;

    CPOP3(const CPOP3&);
    CPOP3& operator=(const CPOP3&);

    void Event(EVENT ev) { m_engine.Event(ev); }
    void NextState(PSTATEFUNC pState) { m_engine.NextState(pState); }
    void QuitOnAbort();
    BOOL EndsOnCloseOrAbort(EVENT ev);
    void TakeLine(char* pLine, int iLen);
    void LongLine();
    void BufferSent(char* lpBuffer);
    BOOL InMessage() const;
    BOOL InListing() const;
    BOOL MessageTerminator();
    BOOL PositiveResponse();
    BOOL Refused();
    BOOL Command(PSTATEFUNC pNext, const char* pszCommand, const char* pszArgument = NULL);
    BOOL NextReplyAhead(PSTATEFUNC pNext);
    void SizeWindow(const char* pszOctets);
    BOOL OverlongReply();
    BOOL OpenMessageFile();
    BOOL TooLarge();
    BOOL TakeUidLine();
    BOOL UidsUsable();
    BOOL Known(long lNumber);
    enum PLAN { PLAN_FETCH, PLAN_DELETE, PLAN_KEEP };
    PLAN Plan(long lNumber);
    BOOL Leaving() const { return m_bLeave && !m_ids.empty(); }
    BOOL IdsFileFailed();
    const std::string* IdOf(long lNumber) const;
    BOOL CloseMessageFile();
    void RemoveMessageFile();
    void ReadDirectory();
    void DrawName(char* pszFileName);
    BOOL HaveFileReady();
    BOOL MakeSpareFile();
    void RemoveSpareFile();
    void FreeStrings();
    BOOL SendUser();
    BOOL AskCapabilities();
    PSTATEFUNC FirstRetrieveState();
    BOOL WriteMessageLine();
    void StoreLinePiece();
    BOOL StoreBytes(const char* p, int n, BOOL bLineEnd);
    void KeepStoreError();
    void SkippedListingLine();
    void DropIds();

    // Durability: the one order of effects (cpop3keep.cpp, CommitBatch).
    BOOL CommitBatch();
    BOOL SyncBatch();
    BOOL ListBatch();
    BOOL RememberBatch();
    void RemoveBatch();
    void DeleSent(const char* pszFileName);
    void DeleAnswered(const char* pszFileName, BOOL bPositive);
    void UnlistUnconfirmed();
    CPOP3Store* Store();

    // The retrieval, one command at a time or a window ahead (cpop3retr.cpp).
    int Room() const;
    void QueueQuit();
    void QueueCommand(BOOL bRetr, long lNumber, const char* pszFileName);
    BOOL FlushCommands();
    BOOL CommandSent(char* lpBuffer);
    BOOL NoMessageToCome() const;
    void StopAhead(BOOL bRefused);
    void CommitIfDue();
    BOOL EndAhead();
    void KeepRefusal();

    BOOL Start(EVENT) { return m_engine.Start(); }
    BOOL AwaitConnection(EVENT ev) { return m_engine.AwaitConnection(ev); }
    BOOL AwaitSecure(EVENT ev);
    BOOL AwaitGreeting(EVENT ev);
    BOOL AwaitStlsResponse(EVENT ev);
    BOOL AwaitCapaResponse(EVENT ev);
    BOOL ReadCapabilities(EVENT ev);
    BOOL AwaitUserResponse(EVENT ev);
    BOOL AwaitPassResponse(EVENT ev);
    BOOL AwaitStatResponse(EVENT ev);
    BOOL AwaitUidlResponse(EVENT ev);
    BOOL RetrieveUidl(EVENT ev);
    BOOL StartRetrieve(EVENT ev);
    BOOL AwaitReply(EVENT ev);
    BOOL RetrieveLine(EVENT ev);
    BOOL Quit(EVENT ev);
    BOOL AwaitQuitResponse(EVENT ev);
    BOOL Exit(EVENT ev);
    BOOL Stop(EVENT) { return FALSE; }
    static const ENGINE::STATENAME s_aStates[];

    ENGINE m_engine;
    DWORD m_dwSizeLimit;
    unsigned long long m_ullMessageSize;  // of the message being written
    char m_szReplyLineBuffer[MAX_REPLY_SIZE];
    // The line's length: a NUL byte in it is data, not its end.
    int m_iReplyLineLen;
    char m_szLineBuffer[MAX_LINE_SIZE];
    // USER, PASS, STAT and UIDL in one write, to a server that pipelines.
    char m_szLoginBuffer[2 * MAX_LINE_SIZE + 16];
    // Replies due to commands sent ahead behind the one awaited, during the
    // sign-in.
    int m_iRepliesDue;
    char m_szLastReply[MAX_REPLY_SIZE];
    char* m_pszUser;
    char* m_pszPassword;
    char* m_pszPathName;
    CStringList* m_pslFileList;
#ifdef WIN16
    char m_szFileName[255];
#else
    char m_szFileName[256];
#endif
    // The name of an empty file made (under its partial name) for the next
    // message while the server looks up the current one; "" when none.
    char m_szSpareName[16];
    // The message names in the directory, and those drawn in this session.
    std::unordered_set<std::string> m_names;
    INT m_iTotalMessages;
    int m_iDone;  // messages done
    // The file of the message being written.
    std::unique_ptr<TextOFStream> m_pFile;
    // The unique ids: the file's path ("" for none), what it holds, the
    // server's ids by message number (empty when it gave none), the bytes
    // they take.
    std::string m_seenPath;
    CSeenIds m_seen;
    // By number, not in a vector the size STAT claims: a hostile count
    // costs nothing until the listing bears it out.
    std::unordered_map<unsigned long, std::string> m_ids;
    DWORD m_dwIdBytes;
    BOOL m_bIdsBad;
    // Lines of the listing in progress (UIDL, CAPA), and whether the
    // capabilities were dropped as past their bounds.
    long m_lListingLines;
    BOOL m_bCapaBad;
    CCapabilities m_capabilities;
    BOOL m_bPipelining;
    BOOL m_bUidlAhead;  // UIDL went out with STAT
    BOOL m_bIdsWanted;  // the file of ids was read: the listing is of use

    BOOL m_bLeave;
    int m_iRemoveAfterDays;
    long m_lNow;
    BOOL m_bCouldNotLeave;
    CPOP3Store* m_pStore;       // the owner's, or none
    CFileListStore m_fileStore;  // used when the owner lent none
    DWORD m_dwStoreError;

    // The commands whose replies are due, in order; how many of them are
    // RETRs or DELEs of messages stored before (the window), and how many
    // at the end are still in m_strWaiting.
    struct PENDING {
        BOOL bRetr;
        long lNumber;
        char szFileName[13];  // a DELE's message stored in this session; "" else
    };
    std::deque<PENDING> m_pending;
    int m_iAhead;
    int m_iWindow;  // the most of them at a time
    int m_iUnsent;
    long m_lNextNumber;  // the first message that no command went out for
    // Whole messages under their partial names, not yet listed (one
    // command at a time, a message is a batch of one).
    std::vector<PENDING> m_batch;
    std::vector<std::unique_ptr<TextOFStream>> m_batchFiles;  // open, in the same order
    DWORD m_dwBatchBytes;
    // Without ids: the messages listed in this session whose DELE the
    // server has not acknowledged, and whether it went out; and whether
    // QUIT did.
    struct UNCONFIRMED {
        char szFileName[13];
        BOOL bDeleSent;
    };
    std::vector<UNCONFIRMED> m_unconfirmed;
    BOOL m_bQuitSent;
    BOOL m_bQuitAhead;  // QUIT went out behind the last DELEs
    BOOL m_bStopping;  // no more RETRs: a refusal or a failure to store
    BOOL m_bDiscard;   // the message arriving is read, not stored
    BOOL m_bLongLine;  // the line arriving began in an earlier piece
    // The commands handed to the socket (kept until it has sent them), and
    // those composed meanwhile.
    std::string m_strSending;
    std::string m_strWaiting;
};

class CPOP3WithWinMsg : public CPOP3 {
public:
    CPOP3WithWinMsg(HWND hwnd, UINT msg, int iToken) : m_hwnd(hwnd), m_msg(msg), m_iToken(iToken) {}
    void DoCallback() override { PostMessage(m_hwnd, m_msg, static_cast<WPARAM>(m_iToken), m_result); }

private:
    HWND m_hwnd;
    UINT m_msg;
    int m_iToken;
};

class CPOP3Callback {
public:
    virtual void SMTPCallback(int iToken, CPOP3::RESULT result) = 0;
};

class CPOP3WithCallback : public CPOP3 {
public:
    CPOP3WithCallback(CPOP3Callback* pCallback, int iToken) : m_pCallback(pCallback), m_iToken(iToken) {}
    virtual ~CPOP3WithCallback() {}
    void DoCallback() override { m_pCallback->SMTPCallback(m_iToken, m_result); }

private:
    CPOP3Callback* m_pCallback;
    int m_iToken;
};
