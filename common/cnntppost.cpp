// CNNTP's post operation: POST, the server's 340, the article dot-stuffed
// through the engine's text sender, the end line and the server's verdict.
#include "cnntp.h"

#include <cstring>

namespace {

// The end of the article goes from a buffer of its own: the block before
// it may still wait in the socket's queue.
char s_szEndOfArticle[] = ".\r\n";

BOOL IsReply(int ev) { return (ev >= CNNTP::EV_CODE1 && ev <= CNNTP::EV_CODE5) || ev == CNNTP::EV_ERROR; }

}  // namespace

void CNNTP::PostArticle(HWND hwnd, UINT msg, std::istream* pisArticle) {
    m_pisArticle = pisArticle;
    Request(hwnd, msg, EV_POST);
}

// A block of the article has left the socket's queue: the next may go.
void CNNTP::BufferSent(char*) {
    if (m_engine.In(&CNNTP::SendPostText)) Event(EV_NULLEVENT);
}

BOOL CNNTP::SendPost(EVENT ev) {
    if (ev != EV_NULLEVENT) return FALSE;
    NextState(&CNNTP::AwaitPostResponse);
    m_szLastReply[0] = '\0';
    std::strcpy(m_szLineBuffer, "POST\r\n");
    SendCommand(RESULT_FATALERROR);
    return TRUE;
}

// 340 asks for the article; 440 says the server takes none from us (and a
// server without POST at all says so with a 5xx): the connection stays.
BOOL CNNTP::AwaitPostResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (AsksSignIn(ev)) return StartSignIn(&CNNTP::AwaitPostResponse);
    if (ev == EV_CODE4 || ev == EV_CODE5) return Declined();
    if (ev != EV_CODE3) return Unusable(TRUE);
    // News carries eight bits: the article goes as it was written.
    m_text.Begin(m_pisArticle, FALSE, m_dwSizeLimit);
    NextState(&CNNTP::SendPostText);
    return TRUE;
}

// The article, block by block. A reply while it is on its way cannot be
// matched to anything: the connection ends.
BOOL CNNTP::SendPostText(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (IsReply(ev)) {
        KeepReply();
        return m_engine.Fail(RESULT_FAILURE);
    }
    if (ev != EV_NULLEVENT) return FALSE;
    switch (m_text.Step(m_engine)) {
    case CTextOut::TEXT_MORE: return TRUE;
    case CTextOut::TEXT_WAIT: return FALSE;
    case CTextOut::TEXT_FAILED: return TRUE;
    case CTextOut::TEXT_END: break;
    }
    NextState(&CNNTP::AwaitPostedResponse);
    m_engine.Send(s_szEndOfArticle, 3, RESULT_FAILURE);
    return TRUE;
}

// 240: posted; 441: refused, with the server's reason. Once the end of the
// article has left, a connection that ends without a verdict may have
// posted it.
BOOL CNNTP::AwaitPostedResponse(EVENT ev) {
    BOOL bGone = !m_engine.Queued(m_text.Block()) && !m_engine.Queued(s_szEndOfArticle);
    if (bGone && (ev == EV_CLOSE || (ev == EV_ABORT && m_engine.TimingOut()))) m_engine.m_iReason = ERR_UNCONFIRMED;
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (ev == EV_CODE4 || ev == EV_CODE5) return Declined();
    if (ev != EV_CODE2) return Unusable(TRUE);
    m_szLastReply[0] = '\0';
    Post(RESULT_SUCCESS, 0);
    NextState(&CNNTP::Idle);
    return TRUE;
}
