// The parts of the exchange engine that are the same for every client.
#include "cexchange.h"

#include <cstdio>
#include <limits>
#include <strings.h>

#include "cwinsock.h"
#include "replyline.h"
#include "tracer.h"

void FreeString(char*& psz) {
    delete[] psz;
    psz = nullptr;
}

CExchangeIO::CExchangeIO(char* pBuffer, int iSize) : m_pBuffer(pBuffer), m_iSize(iSize) { Clear(); }

void CExchangeIO::Clear() {
    m_iStart = m_iLen = m_iAheadStart = m_iAheadLen = 0;
    m_bCutting = m_bCut = FALSE;
    m_iQueued = 0;
}

int CExchangeIO::Receive(CStreamSocket& sock) {
    INT iLen = READ_AHEAD_SIZE;
    int iResult = sock.Receive(m_szReadAhead, &iLen, 0);
    if (iResult != 0 && iResult != WSAEWOULDBLOCK) return iResult;
    m_iAheadStart = 0;
    m_iAheadLen = iLen;
    return 0;
}

// The bytes not yet taken go to the front first: one move per read, not
// one per line.
void CExchangeIO::Fill() {
    if (m_iStart > 0) {
        std::memmove(m_pBuffer, m_pBuffer + m_iStart, static_cast<size_t>(m_iLen - m_iStart));
        m_iLen -= m_iStart;
        m_iStart = 0;
    }
    int iMove = m_iSize - m_iLen < m_iAheadLen ? m_iSize - m_iLen : m_iAheadLen;
    std::memcpy(m_pBuffer + m_iLen, m_szReadAhead + m_iAheadStart, static_cast<size_t>(iMove));
    m_iLen += iMove;
    m_iAheadStart += iMove;
    m_iAheadLen -= iMove;
}

char* CExchangeIO::NextLine(int* piLen) {
    ASSERT(m_iLen <= m_iSize);
    int iEnd = FindLineEnd(m_pBuffer + m_iStart, m_iLen - m_iStart);
    if (iEnd < 0) return NULL;
    char* pLine = m_pBuffer + m_iStart;
    m_iStart += iEnd + 2;
    m_bCut = m_bCutting;
    m_bCutting = FALSE;
    *piLen = iEnd;
    return pLine;
}

void CExchangeIO::CutLine() {
    m_pBuffer[0] = m_pBuffer[m_iLen - 1];
    m_iStart = 0;
    m_iLen = 1;
    m_bCutting = TRUE;
}

int CExchangeIO::Send(CStreamSocket& sock, char* p, int n) {
    const int kMaxPiece = std::numeric_limits<INT>::max();
    int iPieces = 0;
    for (int iDone = 0; iDone < n;) {
        int iPiece = n - iDone < kMaxPiece ? n - iDone : kMaxPiece;
        int iResult = sock.Send(p + iDone, static_cast<INT>(iPiece), 0);
        if (iResult != 0 && iResult != WSAEWOULDBLOCK) return iResult;
        if (iResult == WSAEWOULDBLOCK) ++iPieces;
        iDone += iPiece;
    }
    if (iPieces == 0) return 0;
    ASSERT(m_iQueued < MAX_QUEUED);
    m_aQueued[m_iQueued++] = QUEUED{p, n, iPieces};
    return WSAEWOULDBLOCK;
}

BOOL CExchangeIO::Queued(const char* p) const {
    for (int i = 0; i < m_iQueued; ++i)
        if (m_aQueued[i].p == p) return TRUE;
    return FALSE;
}

char* CExchangeIO::Sent(const char* pPiece) {
    for (int i = 0; i < m_iQueued; ++i) {
        QUEUED& q = m_aQueued[i];
        if (pPiece < q.p || pPiece >= q.p + q.n) continue;
        if (--q.iPieces > 0) return NULL;
        char* p = q.p;
        q = m_aQueued[--m_iQueued];
        return p;
    }
    return NULL;
}

void CExchangeIO::Trace(const char* pszClass, const char* pszFrom, const char* pszTo) {
#if !defined(WIN16)
    if (TraceSettings().m_uFlags & CTraceSettings::TRACE_DETAIL)
        CTraceScope::Line(std::string(pszClass) + ": state " + pszFrom + " -> " + pszTo);
#else
    (void)pszClass;
    (void)pszFrom;
    (void)pszTo;
#endif
}

void CExchangeIO::Fatal(const char* pszClass, const char* pszWhat) {
    char szText[128];
    std::snprintf(szText, sizeof szText, pszWhat, pszClass);
    WSCFatalError(szText);
}

namespace {

// Appends one line of the text to pOut as it goes on the wire and returns
// its length. Seven bits first, where asked, so that a byte which becomes
// CR, LF or a dot is treated as one. A CR or LF inside the line ends a line
// there: a lone one would be a line end to some servers and not to others,
// and could carry a "." line past the client's checks. A CR just before
// the line's own end is part of that end. Each piece that begins with a
// dot is stuffed.
int AppendTextLine(char* pLine, int iLen, BOOL bSevenBit, char* pOut) {
    if (bSevenBit)
        for (int i = 0; i < iLen; ++i) pLine[i] = static_cast<char>(pLine[i] & 0x7F);
    if (iLen > 0 && pLine[iLen - 1] == '\r') --iLen;
    char* p = pOut;
    BOOL bStart = TRUE;
    for (int i = 0; i < iLen; ++i) {
        char c = pLine[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < iLen && pLine[i + 1] == '\n') ++i;
            *p++ = '\r';
            *p++ = '\n';
            bStart = TRUE;
            continue;
        }
        if (bStart && c == '.') *p++ = '.';
        bStart = FALSE;
        *p++ = c;
    }
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<int>(p - pOut);
}

}  // namespace

void CTextOut::Begin(std::istream* pis, BOOL bSevenBit, DWORD dwLimit) {
    if (!m_pBlock) m_pBlock.reset(new char[BLOCK_SIZE]);
    m_pis = pis;
    m_bSevenBit = bSevenBit;
    m_dwLimit = dwLimit;
    m_dwBytes = 0;
    m_iBlockLen = 0;
}

int CTextOut::TakeLine() {
    m_pis->getline(m_szLine, LINE_SIZE, '\n');
    std::streamsize iRead = m_pis->gcount();
    BOOL bTooLong = m_pis->fail() && !m_pis->eof();
    int iLen = static_cast<int>(m_pis->eof() ? iRead : iRead - 1);
    m_pis->clear(m_pis->rdstate() & std::ios::eofbit);
    if (bTooLong || iLen > MAX_TEXT_LINE) return 0;
    int iOut = AppendTextLine(m_szLine, iLen, m_bSevenBit, m_pBlock.get() + m_iBlockLen);
    m_dwBytes += static_cast<DWORD>(iOut);
    if (m_dwLimit != 0 && m_dwBytes > m_dwLimit) return WSAEMSGSIZE;
    m_iBlockLen += iOut;
    return -1;
}

BOOL CCapabilities::Keep(const char* pLine, int iLen) {
    if (++m_iLines > MAX_LINES) return FALSE;
    // A line of text only: a NUL would end it early.
    if (m_iLines > MAX_KEPT || iLen <= 0 || std::memchr(pLine, '\0', static_cast<size_t>(iLen)) != nullptr)
        return TRUE;
    m_slLines.Add(std::string(pLine, static_cast<size_t>(iLen)).c_str());
    return TRUE;
}

BOOL CCapabilities::Has(const char* pszKeyword) {
    size_t n = std::strlen(pszKeyword);
    for (char* psz = m_slLines.First(); psz != NULL; psz = m_slLines.Next())
        if (strncasecmp(psz, pszKeyword, n) == 0 && (psz[n] == '\0' || psz[n] == ' ' || psz[n] == '\t' || psz[n] == '='))
            return TRUE;
    return FALSE;
}

void CCapabilities::Forget() {
    while (char* psz = m_slLines.First()) m_slLines.Delete(psz);
    m_iLines = 0;
}
