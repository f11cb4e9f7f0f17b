// Uuencode and uudecode state machines.
#include "cuuendec.h"

#include <algorithm>
#include <cstring>

#include "wscassert.h"

namespace {

const char szBegin[] = "begin ";
const char szBeginText[] = "begin 600 ";
const char szEndText[] = "end";
const char szFilter[] = "All Files (*.*)\0*.*\0";
const char szTitle[] = "UUDECODE To";

// A 6-bit value as a character; 0 is the grave accent, so that no line ends
// in a space that a mail system might strip.
char EncodeChar(int v) { return v == 0 ? '`' : static_cast<char>(32 + v); }
// Both the space and the grave accent read as 0.
int DecodeChar(char c) { return (static_cast<unsigned char>(c) - 32) & 63; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void InitOfn(OPENFILENAME* pofn, HWND hwnd, char* pszFile, DWORD nFile, char* pszTitle, DWORD nTitle,
             DWORD dwFlags) {
    std::memset(pofn, 0, sizeof(*pofn));
    pofn->lStructSize = sizeof(*pofn);
    pofn->hwndOwner = hwnd;
    pofn->lpstrFilter = szFilter;
    pofn->nFilterIndex = 1;
    pofn->lpstrFile = pszFile;
    pofn->nMaxFile = nFile;
    pofn->lpstrFileTitle = pszTitle;
    pofn->nMaxFileTitle = nTitle;
    pofn->lpstrTitle = szTitle;
    pofn->Flags = dwFlags;
}

// Decodes groups of four characters, three bytes each, until nBytes bytes
// are there (at most 63, so uchDecode's 64 bytes hold the last group whole);
// false when the line ends first.
bool DecodeGroups(const char* pszChars, int nBytes, unsigned char* uchDecode) {
    int iCharIndex = 0;
    for (int iByteIndex = 0; iByteIndex < nBytes; iByteIndex += 3, iCharIndex += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
            if (pszChars[iCharIndex + k] == '\0') return false;
            v[k] = DecodeChar(pszChars[iCharIndex + k]);
        }
        uchDecode[iByteIndex] = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
        uchDecode[iByteIndex + 1] = static_cast<unsigned char>(((v[1] << 4) | (v[2] >> 2)) & 0xff);
        uchDecode[iByteIndex + 2] = static_cast<unsigned char>(((v[2] << 6) | v[3]) & 0xff);
    }
    return true;
}

}  // namespace

void BareFileName(char* pszName) {
    const char* pszBase = pszName;
    for (const char* p = pszName; *p; ++p)
        if (*p == '/' || *p == '\\') pszBase = p + 1;
    if (std::strcmp(pszBase, ".") == 0 || std::strcmp(pszBase, "..") == 0) pszBase = "";
    std::memmove(pszName, pszBase, std::strlen(pszBase) + 1);
}

// ---- CUUDEC ----

CUUDEC::CUUDEC(HWND hwnd) : m_state(AWAIT_BEGIN), m_hfile(0), m_iMode(0), m_szFullName(), m_szFileName(), m_uchDecode() {
    InitOfn(&m_ofn, hwnd, m_szFullName, sizeof(m_szFullName), m_szFileName, sizeof(m_szFileName),
            OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN);
}

CUUDEC::~CUUDEC() { CloseFile(); }

void CUUDEC::CloseFile() {
    if (m_hfile != 0) _lclose(m_hfile);
    m_hfile = 0;
}

void CUUDEC::Reset() {
    CloseFile();
    m_state = AWAIT_BEGIN;
}

int CUUDEC::DecodeLine(const char* pszLine) {
    ASSERT(pszLine != NULL);
    switch (m_state) {
    case AWAIT_BEGIN: return AwaitBegin(pszLine);
    case DECODING: return Decode(pszLine);
    case AWAIT_END: return AwaitEnd(pszLine);
    case DONE: break;
    }
    return 2;
}

// "begin <octal mode> <name>"; any other line is skipped.
int CUUDEC::AwaitBegin(const char* pszLine) {
    if (std::strncmp(pszLine, szBegin, sizeof(szBegin) - 1) != 0) return 0;
    const char* p = pszLine + sizeof(szBegin) - 1;
    while (IsSpace(*p)) ++p;
    if (*p < '0' || *p > '7') return 0;
    int iMode = 0;
    for (; *p >= '0' && *p <= '7'; ++p)
        if (iMode < 010000000) iMode = iMode * 8 + (*p - '0');
    while (IsSpace(*p)) ++p;
    if (*p == '\0') return 0;
    size_t n = 0;
    while (p[n] != '\0' && !IsSpace(p[n])) ++n;
    if (n > sizeof(m_szFullName) - 1) n = sizeof(m_szFullName) - 1;
    std::memcpy(m_szFullName, p, n);
    m_szFullName[n] = '\0';
    m_iMode = iMode;
    BareFileName(m_szFullName);
    m_szFileName[0] = '\0';

    if (!GetSaveFileName(&m_ofn)) {
        m_state = DONE;
        return 3;
    }
    HFILE hfile = _lcreat(m_szFullName, 0);
    if (hfile == HFILE_ERROR) {
        m_state = DONE;
        return 1;
    }
    m_hfile = hfile;
    m_state = DECODING;
    return 0;
}

int CUUDEC::Decode(const char* pszLine) {
    // An empty line has no length character: it is malformed, not the
    // zero-length line.
    if (pszLine[0] != '\0') {
        int nBytes = DecodeChar(pszLine[0]);
        if (nBytes == 0) {
            HFILE hfile = m_hfile;
            m_hfile = 0;
            if (_lclose(hfile) == HFILE_ERROR) {
                m_state = DONE;
                return 1;
            }
            m_state = AWAIT_END;
            return 0;
        }
        if (DecodeGroups(pszLine + 1, nBytes, m_uchDecode) &&
            _lwrite(m_hfile, reinterpret_cast<LPCSTR>(m_uchDecode), static_cast<UINT>(nBytes)) ==
                static_cast<UINT>(nBytes))
            return 0;
    }
    CloseFile();
    m_state = DONE;
    return 1;
}

int CUUDEC::AwaitEnd(const char* pszLine) {
    m_state = DONE;
    return std::strcmp(pszLine, szEndText) == 0 ? 2 : 1;
}

// ---- CUUENC ----

CUUENC::CUUENC(HWND hwnd) : m_state(BEGIN), m_hfile(0), m_szFullName(), m_szFileName(), m_uchBuffer() {
    InitOfn(&m_ofn, hwnd, m_szFullName, sizeof(m_szFullName), m_szFileName, sizeof(m_szFileName),
            OFN_HIDEREADONLY);
}

CUUENC::~CUUENC() { CloseFile(); }

void CUUENC::CloseFile() {
    if (m_hfile != 0) _lclose(m_hfile);
    m_hfile = 0;
}

void CUUENC::Reset() {
    CloseFile();
    m_state = BEGIN;
}

int CUUENC::EncodeLine(char* pszLine, int nLength) {
    ASSERT(pszLine != NULL);
    ASSERT(nLength > 0);
    switch (m_state) {
    case BEGIN: return Begin(pszLine, nLength);
    case ENCODING: return Encode(pszLine, nLength);
    case END: return End(pszLine, nLength);
    case DONE: break;
    }
    return 2;
}

int CUUENC::Begin(char* pszLine, int nLength) {
    m_szFullName[0] = '\0';
    m_szFileName[0] = '\0';
    if (!GetOpenFileName(&m_ofn)) {
        m_state = DONE;
        return 3;
    }
    if (m_szFileName[0] == '\0') {
        // A dialog that left the title empty: the name is the path's last part.
        const char* pszBase = std::strrchr(m_szFullName, '/');
        pszBase = pszBase ? pszBase + 1 : m_szFullName;
        size_t n = std::min(std::strlen(pszBase), sizeof m_szFileName - 1);
        std::memcpy(m_szFileName, pszBase, n);
        m_szFileName[n] = '\0';
    }
    size_t nNeed = std::strlen(szBeginText) + std::strlen(m_szFileName) + 1;
    if (static_cast<size_t>(nLength) < nNeed) {
        m_state = DONE;
        return 4;
    }
    HFILE hfile = _lopen(m_szFullName, OF_READ);
    if (hfile == HFILE_ERROR) {
        m_state = DONE;
        return 1;
    }
    m_hfile = hfile;
    std::strcpy(pszLine, szBeginText);
    std::strcat(pszLine, m_szFileName);
    m_state = ENCODING;
    return 0;
}

int CUUENC::Encode(char* pszLine, int nLength) {
    std::memset(m_uchBuffer, 0, sizeof(m_uchBuffer));
    UINT uRead = _lread(m_hfile, m_uchBuffer, sizeof(m_uchBuffer));
    if (uRead == static_cast<UINT>(HFILE_ERROR)) {
        CloseFile();
        m_state = DONE;
        return 1;
    }
    int n = static_cast<int>(uRead);
    int nNeed = 1 + 4 * ((n + 2) / 3) + 1;
    if (nLength < nNeed) {
        HFILE hfile = m_hfile;
        m_hfile = 0;
        m_state = DONE;
        return _lclose(hfile) == HFILE_ERROR ? 1 : 4;
    }

    int iOut = 0;
    pszLine[iOut++] = EncodeChar(n);
    for (int i = 0; i < n; i += 3) {
        const unsigned char* b = m_uchBuffer + i;
        pszLine[iOut++] = EncodeChar(b[0] >> 2);
        pszLine[iOut++] = EncodeChar(((b[0] << 4) | (b[1] >> 4)) & 63);
        pszLine[iOut++] = EncodeChar(((b[1] << 2) | (b[2] >> 6)) & 63);
        pszLine[iOut++] = EncodeChar(b[2] & 63);
    }
    pszLine[iOut] = '\0';
    if (n > 0) return 0;

    HFILE hfile = m_hfile;
    m_hfile = 0;
    if (_lclose(hfile) == HFILE_ERROR) {
        m_state = DONE;
        return 1;
    }
    m_state = END;
    return 0;
}

int CUUENC::End(char* pszLine, int nLength) {
    m_state = DONE;
    if (nLength < 4) return 4;
    std::strcpy(pszLine, szEndText);
    return 2;
}
