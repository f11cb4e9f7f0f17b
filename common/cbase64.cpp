// Base64 line encoder and decoder.
#include "cbase64.h"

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

// _lwrite counts in UINT, which is 16 bits wide in the Win16 build.
const int nMAXWRITE = 0x4000;

}  // namespace

const char szBASE64CODE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeValue(char ch) { return sg_decode.v[static_cast<unsigned char>(ch)]; }

// ---- CBase64Enc ----

CBase64Enc::CBase64Enc() : m_hfile(0), m_uchBuffer() {}

CBase64Enc::~CBase64Enc() {
    if (m_hfile != 0) _lclose(m_hfile);
}

int CBase64Enc::OpenFile(const char* pszFileName) {
    ASSERT(pszFileName != NULL);
    if (m_hfile != 0) {
        _lclose(m_hfile);
        m_hfile = 0;
    }
    HFILE hfile = _lopen(pszFileName, OF_READ);
    if (hfile == HFILE_ERROR) return 1;
    m_hfile = hfile;
    return 0;
}

int CBase64Enc::EncodeLine(char* pszLine, int nLineLen) {
    ASSERT(sizeof(m_uchBuffer) % 3 == 0);
    ASSERT(pszLine != NULL);
    if (nLineLen < 69) return 3;
    // Called again after the end: there is nothing left to read, and handle
    // 0 must never be read from.
    if (m_hfile == 0) {
        pszLine[0] = '\0';
        return 2;
    }

    std::memset(m_uchBuffer, 0, sizeof(m_uchBuffer));
    UINT uRead = _lread(m_hfile, m_uchBuffer, sizeof(m_uchBuffer));
    if (uRead == static_cast<UINT>(HFILE_ERROR)) {
        _lclose(m_hfile);
        m_hfile = 0;
        pszLine[0] = '\0';
        return 1;
    }
    int n = static_cast<int>(uRead);

    int iOut = 0;
    for (int i = 0; i < n; i += 3) {
        const unsigned char* p = m_uchBuffer + i;
        pszLine[iOut++] = szBASE64CODE[p[0] >> 2];
        pszLine[iOut++] = szBASE64CODE[((p[0] & 0x03) << 4) | (p[1] >> 4)];
        pszLine[iOut++] = i + 1 < n ? szBASE64CODE[((p[1] & 0x0f) << 2) | (p[2] >> 6)] : '=';
        pszLine[iOut++] = i + 2 < n ? szBASE64CODE[p[2] & 0x3f] : '=';
    }
    pszLine[iOut] = '\0';
    if (n > 0) return 0;

    HFILE hfile = m_hfile;
    m_hfile = 0;
    return _lclose(hfile) == HFILE_ERROR ? 1 : 2;
}

// ---- CBase64Dec ----

CBase64Dec::CBase64Dec() : m_hfile(0), m_uchStoredChars(), m_iChars(0) {}

CBase64Dec::~CBase64Dec() {
    if (m_hfile != 0) _lclose(m_hfile);
}

int CBase64Dec::DecodeLine(const char* pszLine, int nLineLen, unsigned char* uchBuffer, int nBufferLen) {
    ASSERT(pszLine != NULL);
    ASSERT(uchBuffer != NULL);
    int iBufferIndex = 0;
    for (int i = 0; i < nLineLen; ++i) {
        // The common case, four alphabet characters with room for their three
        // bytes and nothing carried, is decoded without collecting them.
        if (m_iChars == 0 && i + 4 <= nLineLen && iBufferIndex + 3 <= nBufferLen) {
            int a = DecodeValue(pszLine[i]), b = DecodeValue(pszLine[i + 1]);
            int c = DecodeValue(pszLine[i + 2]), d = DecodeValue(pszLine[i + 3]);
            if ((a | b | c | d) >= 0) {
                uchBuffer[iBufferIndex] = static_cast<unsigned char>((a << 2) | (b >> 4));
                uchBuffer[iBufferIndex + 1] = static_cast<unsigned char>(((b << 4) | (c >> 2)) & 0xff);
                uchBuffer[iBufferIndex + 2] = static_cast<unsigned char>(((c << 6) | d) & 0xff);
                iBufferIndex += 3;
                i += 3;
                continue;
            }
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
        uchBuffer[iBufferIndex] = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (iBufferIndex + 1 >= nBufferLen) return -1;
        if (c < 0) return iBufferIndex + 1;
        uchBuffer[iBufferIndex + 1] = static_cast<unsigned char>(((b << 4) | (c >> 2)) & 0xff);
        if (iBufferIndex + 2 >= nBufferLen) return -1;
        if (d < 0) return iBufferIndex + 2;
        uchBuffer[iBufferIndex + 2] = static_cast<unsigned char>(((c << 6) | d) & 0xff);
        iBufferIndex += 3;
    }
    return iBufferIndex;
}

int CBase64Dec::OpenFile(const char* pszFileName) {
    ASSERT(pszFileName != NULL);
    if (m_hfile != 0) {
        _lclose(m_hfile);
        m_hfile = 0;
    }
    OFSTRUCT of;
    if (::OpenFile(pszFileName, &of, OF_EXIST) == HFILE_ERROR) return -1;
    // Emptied, so that a longer old content cannot trail the decoded bytes.
    HFILE hfile = _lcreat(pszFileName, 0);
    if (hfile == HFILE_ERROR) return -1;
    m_hfile = hfile;
    return 0;
}

int CBase64Dec::DecodeLine(const char* pszLine, int nLineLen) {
    ASSERT(pszLine != NULL);
    if (m_hfile == 0) return -1;
    if (nLineLen < 0) nLineLen = 0;
    // Up to three characters carried from the previous line can complete a
    // quantum, so a line may give two bytes more than it has characters.
    size_t nNeed = static_cast<size_t>(nLineLen) + 3;
    unsigned char uchSmall[1024];
    std::unique_ptr<unsigned char[]> pBig;
    unsigned char* pBuffer = uchSmall;
    if (nNeed > sizeof(uchSmall)) {
        pBig.reset(new unsigned char[nNeed]);
        pBuffer = pBig.get();
    }
    int nBytes = DecodeLine(pszLine, nLineLen, pBuffer, static_cast<int>(nNeed));
    if (nBytes < 0) return -1;
    for (int iDone = 0; iDone < nBytes;) {
        int nChunk = nBytes - iDone < nMAXWRITE ? nBytes - iDone : nMAXWRITE;
        if (_lwrite(m_hfile, reinterpret_cast<LPCSTR>(pBuffer + iDone), static_cast<UINT>(nChunk)) !=
            static_cast<UINT>(nChunk))
            return -1;
        iDone += nChunk;
    }
    return nBytes;
}
