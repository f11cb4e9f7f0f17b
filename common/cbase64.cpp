// Base64 line encoder and decoder.
#include "cbase64.h"

#include <climits>
#include <cstring>
#include <memory>

#include "wscassert.h"

namespace {

constexpr char sg_szAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// DecodeValue is called for every character of every attachment line, so it
// looks the value up instead of comparing ranges.
struct DecodeTable {
    signed char v[256];
    constexpr DecodeTable() : v() {
        for (int i = 0; i < 256; ++i) v[i] = -2;
        for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(sg_szAlphabet[i])] = static_cast<signed char>(i);
        v[static_cast<unsigned char>('=')] = -1;
    }
};
constexpr DecodeTable sg_decode;

// _lwrite and _lread count in UINT, which is 16 bits wide in the Win16
// build (where a count of 0xffff reads as HFILE_ERROR).
const int nMAXWRITE = 0x4000;
const int nMAXREAD = sizeof(UINT) == 2 ? 0x8000 : 0x7fffffff;

// The file decoder's output buffer: one write for some 860 lines of 76
// characters instead of one per line.
const int nOUTBUFFER = 0x10000;

// Writes nBytes in pieces that _lwrite can count; FALSE on a failure.
BOOL WriteAll(HFILE hfile, const unsigned char* puch, int nBytes) {
    for (int iDone = 0; iDone < nBytes;) {
        int nChunk = nBytes - iDone < nMAXWRITE ? nBytes - iDone : nMAXWRITE;
        if (_lwrite(hfile, reinterpret_cast<LPCSTR>(puch + iDone), static_cast<UINT>(nChunk)) !=
            static_cast<UINT>(nChunk))
            return FALSE;
        iDone += nChunk;
    }
    return TRUE;
}

}  // namespace

const char szBASE64CODE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeValue(char ch) { return sg_decode.v[static_cast<unsigned char>(ch)]; }

// ---- CBase64Enc ----

CBase64Enc::CBase64Enc() : m_hfile(0), m_nBlock(0), m_iNext(0) {}

CBase64Enc::~CBase64Enc() {
    if (m_hfile != 0) _lclose(m_hfile);
}

int CBase64Enc::OpenFile(const char* pszFileName) {
    ASSERT(pszFileName != NULL);
    if (m_hfile != 0) {
        _lclose(m_hfile);
        m_hfile = 0;
    }
    m_nBlock = m_iNext = 0;
    HFILE hfile = _lopen(pszFileName, OF_READ);
    if (hfile == HFILE_ERROR) return 1;
    if (!m_puchBlock) m_puchBlock.reset(new unsigned char[BLOCK_SIZE]);
    m_hfile = hfile;
    return 0;
}

// The next block, whole but at the end of the file, so that every line but
// the last takes 51 bytes; in reads that _lread can count. FALSE when a
// read failed.
BOOL CBase64Enc::FillBlock() {
    m_nBlock = m_iNext = 0;
    while (m_nBlock < BLOCK_SIZE) {
        int nWant = BLOCK_SIZE - m_nBlock < nMAXREAD ? BLOCK_SIZE - m_nBlock : nMAXREAD;
        UINT uRead = _lread(m_hfile, m_puchBlock.get() + m_nBlock, static_cast<UINT>(nWant));
        if (uRead == static_cast<UINT>(HFILE_ERROR)) return FALSE;
        if (uRead == 0) break;
        m_nBlock += static_cast<int>(uRead);
    }
    return TRUE;
}

int CBase64Enc::EncodeLine(char* pszLine, int nLineLen) {
    ASSERT(pszLine != NULL);
    if (nLineLen < 69) return 3;
    // Called again after the end: there is nothing left to read, and handle
    // 0 must never be read from.
    if (m_hfile == 0) {
        pszLine[0] = '\0';
        return 2;
    }

    if (m_iNext == m_nBlock && !FillBlock()) {
        _lclose(m_hfile);
        m_hfile = 0;
        pszLine[0] = '\0';
        return 1;
    }
    int n = m_nBlock - m_iNext < 51 ? m_nBlock - m_iNext : 51;
    const unsigned char* puch = m_puchBlock.get() + m_iNext;
    m_iNext += n;

    int iOut = 0;
    for (int i = 0; i < n; i += 3) {
        const unsigned char* p = puch + i;
        unsigned char b1 = i + 1 < n ? p[1] : 0, b2 = i + 2 < n ? p[2] : 0;
        pszLine[iOut++] = szBASE64CODE[p[0] >> 2];
        pszLine[iOut++] = szBASE64CODE[((p[0] & 0x03) << 4) | (b1 >> 4)];
        pszLine[iOut++] = i + 1 < n ? szBASE64CODE[((b1 & 0x0f) << 2) | (b2 >> 6)] : '=';
        pszLine[iOut++] = i + 2 < n ? szBASE64CODE[b2 & 0x3f] : '=';
    }
    pszLine[iOut] = '\0';
    if (n > 0) return 0;

    HFILE hfile = m_hfile;
    m_hfile = 0;
    return _lclose(hfile) == HFILE_ERROR ? 1 : 2;
}

// ---- CBase64Dec ----

CBase64Dec::CBase64Dec() : m_hfile(0), m_uchStoredChars(), m_iChars(0), m_puchOut(), m_nOut(0), m_bWriteFailed(FALSE) {}

CBase64Dec::~CBase64Dec() { CloseFile(); }

int CBase64Dec::DecodeLine(const char* pszLine, int nLineLen, unsigned char* uchBuffer, int nBufferLen) {
    ASSERT(pszLine != NULL);
    ASSERT(uchBuffer != NULL);
    return Decode<true>(pszLine, nLineLen, uchBuffer, nBufferLen);
}

int CBase64Dec::CountLine(const char* pszLine, int nLineLen) {
    ASSERT(pszLine != NULL);
    return Decode<false>(pszLine, nLineLen, nullptr, INT_MAX);
}

// One decoder for both: kWrite false runs the same checks and carries the
// same characters, and only leaves the bytes unwritten.
template <bool kWrite>
int CBase64Dec::Decode(const char* pszLine, int nLineLen, unsigned char* uchBuffer, int nBufferLen) {
    int iBufferIndex = 0;
    for (int i = 0; i < nLineLen; ++i) {
        // The common case, runs of four alphabet characters with room for
        // their three bytes and nothing carried, is decoded without
        // collecting them.
        if (m_iChars == 0) {
            const unsigned char* puch = reinterpret_cast<const unsigned char*>(pszLine);
            while (i + 4 <= nLineLen && iBufferIndex + 3 <= nBufferLen) {
                int a = sg_decode.v[puch[i]], b = sg_decode.v[puch[i + 1]];
                int c = sg_decode.v[puch[i + 2]], d = sg_decode.v[puch[i + 3]];
                if ((a | b | c | d) < 0) break;
                if constexpr (kWrite) {
                    uchBuffer[iBufferIndex] = static_cast<unsigned char>((a << 2) | (b >> 4));
                    uchBuffer[iBufferIndex + 1] = static_cast<unsigned char>(((b << 4) | (c >> 2)) & 0xff);
                    uchBuffer[iBufferIndex + 2] = static_cast<unsigned char>(((c << 6) | d) & 0xff);
                }
                iBufferIndex += 3;
                i += 4;
            }
            if (i >= nLineLen) break;
        }
        if (DecodeValue(pszLine[i]) == -2) continue;
        m_uchStoredChars[m_iChars++] = static_cast<unsigned char>(pszLine[i]);
        if (m_iChars < 4) continue;
        m_iChars = 0;

        int a = DecodeValue(static_cast<char>(m_uchStoredChars[0]));
        int b = DecodeValue(static_cast<char>(m_uchStoredChars[1]));
        int c = DecodeValue(static_cast<char>(m_uchStoredChars[2]));
        int d = DecodeValue(static_cast<char>(m_uchStoredChars[3]));
        // A pad may only stand in the last two places; one earlier ends the
        // data without inventing a byte.
        if (a < 0 || b < 0) return iBufferIndex;
        if (iBufferIndex >= nBufferLen) return -1;
        if constexpr (kWrite) uchBuffer[iBufferIndex] = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (iBufferIndex + 1 >= nBufferLen) return -1;
        if (c < 0) return iBufferIndex + 1;
        if constexpr (kWrite) uchBuffer[iBufferIndex + 1] = static_cast<unsigned char>(((b << 4) | (c >> 2)) & 0xff);
        if (iBufferIndex + 2 >= nBufferLen) return -1;
        if (d < 0) return iBufferIndex + 2;
        if constexpr (kWrite) uchBuffer[iBufferIndex + 2] = static_cast<unsigned char>(((c << 6) | d) & 0xff);
        iBufferIndex += 3;
    }
    return iBufferIndex;
}

int CBase64Dec::DecodeTail(unsigned char* uchBuffer, int nBufferLen) {
    ASSERT(uchBuffer != NULL);
    int nHeld = m_iChars;
    m_iChars = 0;
    // Two characters carry one byte, three carry two; a single one (or a
    // pad among them) carries nothing whole.
    int v[3] = {0, 0, 0};
    for (int i = 0; i < nHeld; ++i) {
        v[i] = DecodeValue(static_cast<char>(m_uchStoredChars[i]));
        if (v[i] < 0) nHeld = i;
    }
    int nBytes = nHeld - 1;
    if (nBytes <= 0) return 0;
    if (nBytes > nBufferLen) return -1;
    uchBuffer[0] = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
    if (nBytes > 1) uchBuffer[1] = static_cast<unsigned char>(((v[1] << 4) | (v[2] >> 2)) & 0xff);
    return nBytes;
}

int CBase64Dec::OpenFile(const char* pszFileName) {
    ASSERT(pszFileName != NULL);
    if (m_hfile != 0) CloseFile();
    OFSTRUCT of;
    if (::OpenFile(pszFileName, &of, OF_EXIST) == HFILE_ERROR) return -1;
    // Emptied, so that a longer old content cannot trail the decoded bytes.
    HFILE hfile = _lcreat(pszFileName, 0);
    if (hfile == HFILE_ERROR) return -1;
    if (!m_puchOut) m_puchOut.reset(new unsigned char[nOUTBUFFER]);
    m_hfile = hfile;
    m_nOut = 0;
    m_bWriteFailed = FALSE;
    return 0;
}

int CBase64Dec::Flush() {
    if (!m_bWriteFailed && m_nOut > 0 && !WriteAll(m_hfile, m_puchOut.get(), m_nOut)) m_bWriteFailed = TRUE;
    m_nOut = 0;
    return m_bWriteFailed ? -1 : 0;
}

int CBase64Dec::DecodeLine(const char* pszLine, int nLineLen) {
    ASSERT(pszLine != NULL);
    if (m_hfile == 0) return -1;
    // Once a write has failed the file is short of bytes: nothing after
    // them may pass for written.
    if (m_bWriteFailed) return -1;
    if (nLineLen < 0) nLineLen = 0;
    // Up to three characters carried from the previous line can complete a
    // quantum, so a line may give two bytes more than it has characters.
    int nNeed = nLineLen + 3;
    if (nNeed > nOUTBUFFER - m_nOut && Flush() != 0) return -1;
    if (nNeed <= nOUTBUFFER) {
        int nBytes = DecodeLine(pszLine, nLineLen, m_puchOut.get() + m_nOut, nNeed);
        if (nBytes < 0) return -1;
        m_nOut += nBytes;
        return nBytes;
    }
    // A line longer than the buffer is decoded and written on its own.
    std::unique_ptr<unsigned char[]> pBig(new unsigned char[static_cast<size_t>(nNeed)]);
    int nBytes = DecodeLine(pszLine, nLineLen, pBig.get(), nNeed);
    if (nBytes < 0) return -1;
    if (!WriteAll(m_hfile, pBig.get(), nBytes)) {
        m_bWriteFailed = TRUE;
        return -1;
    }
    return nBytes;
}

int CBase64Dec::CloseFile() {
    if (m_hfile == 0) return -1;
    unsigned char uchTail[2];
    int nTail = DecodeTail(uchTail, sizeof uchTail);
    if (nTail > 0 && !m_bWriteFailed) {
        if (m_nOut + nTail > nOUTBUFFER) Flush();
        std::memcpy(m_puchOut.get() + m_nOut, uchTail, static_cast<size_t>(nTail));
        m_nOut += nTail;
    }
    int iResult = Flush();
    if (_lclose(m_hfile) == HFILE_ERROR) iResult = -1;
    m_hfile = 0;
    return iResult;
}
