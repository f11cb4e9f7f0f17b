// The MIME message parser: headers, multipart splitting and the walk over
// the leaves. Every access to the message goes through the part's file map.
#include "cmime.h"

#include <cstring>
#include <memory>

#include "rfc822.h"
#include "wscassert.h"

namespace {

// Multipart parts nested deeper than this fail the parse: each level holds
// an open file while its children are parsed.
const int kMaxDepth = 40;

char* CopyString(LPCSTR psz) {
    if (!psz) return nullptr;
    size_t n = std::strlen(psz);
    char* pszCopy = new char[n + 1];
    std::memcpy(pszCopy, psz, n + 1);
    return pszCopy;
}

char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool EqualNoCase(LPCSTR psz1, LPCSTR psz2, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (Upper(psz1[i]) != Upper(psz2[i])) return false;
        if (!psz1[i]) return true;
    }
    return true;
}

bool EqualNoCase(LPCSTR psz1, LPCSTR psz2) { return EqualNoCase(psz1, psz2, std::strlen(psz1) + 1); }

// GetToken, skipping comments.
LPCSTR GetNonComment(BOOL bMIME, LPCSTR pszText, char* pszBuffer, int nLen, int* piType) {
    do {
        pszText = GetToken(bMIME, pszText, pszBuffer, nLen, piType);
    } while (*piType == TOKEN_COMMENT);
    return pszText;
}

// A token buffer that can hold any token of the header.
struct CTokenBuffer {
    explicit CTokenBuffer(LPCSTR pszHeader) : nLen(static_cast<int>(std::strlen(pszHeader)) + 2), p(new char[nLen]) {}
    int nLen;
    std::unique_ptr<char[]> p;
};

}  // namespace

// ---- CMIMEParamTuple ----

CMIMEParamTuple::CMIMEParamTuple() : m_pszParam(nullptr), m_pszValue(nullptr) {}

CMIMEParamTuple::CMIMEParamTuple(LPCSTR pszParam, LPCSTR pszValue)
    : m_pszParam(CopyString(pszParam)), m_pszValue(CopyString(pszValue)) {}

CMIMEParamTuple::CMIMEParamTuple(const CMIMEParamTuple& tuple)
    : m_pszParam(CopyString(tuple.m_pszParam)), m_pszValue(CopyString(tuple.m_pszValue)) {}

CMIMEParamTuple::~CMIMEParamTuple() {
    delete[] m_pszParam;
    delete[] m_pszValue;
}

CMIMEParamTuple& CMIMEParamTuple::operator=(const CMIMEParamTuple& tuple) {
    if (this != &tuple) {
        Param(tuple.m_pszParam);
        Value(tuple.m_pszValue);
    }
    return *this;
}

void CMIMEParamTuple::Param(LPCSTR pszParam) {
    char* pszCopy = CopyString(pszParam);
    delete[] m_pszParam;
    m_pszParam = pszCopy;
}

void CMIMEParamTuple::Value(LPCSTR pszValue) {
    char* pszCopy = CopyString(pszValue);
    delete[] m_pszValue;
    m_pszValue = pszCopy;
}

// ---- CMIMEParamList ----

int CMIMEParamList::Compare(void*, void*) { return 0; }

void CMIMEParamList::DeleteData(void* pvThing) { delete static_cast<CMIMEParamTuple*>(pvThing); }

CMIMEParamList::~CMIMEParamList() {
    for (CMIMEParamTuple* pTuple = First(); pTuple; pTuple = Next()) delete pTuple;
}

void CMIMEParamList::Add(CMIMEParamTuple* pTuple) { CList::Add(new CMIMEParamTuple(*pTuple)); }

void CMIMEParamList::Insert(CMIMEParamTuple* pTuple) { CList::Insert(new CMIMEParamTuple(*pTuple)); }

// ---- CMIMEBodyPart ----

CMIMEBodyPart::CMIMEBodyPart(CMIMEBodyPart* pParent, LPCSTR pszFilename, LONG lStart, LONG lEnd)
    : m_pszFilename(CopyString(pszFilename)),
      m_filemap(WINDOW_SIZE),
      m_pszType(nullptr),
      m_pszSubType(nullptr),
      m_pParamList(new CMIMEParamList),
      m_pszEncoding(nullptr),
      m_lStart(lStart),
      m_lEnd(lEnd),
      m_lCurrent(lStart),
      m_pParent(pParent),
      m_pFirstChild(nullptr),
      m_pSibling(nullptr) {}

CMIMEBodyPart::~CMIMEBodyPart() {
    Close();
    delete[] m_pszFilename;
    delete[] m_pszType;
    delete[] m_pszSubType;
    delete[] m_pszEncoding;
    delete m_pParamList;
    CMIMEBodyPart* pChild = m_pFirstChild;
    while (pChild) {
        CMIMEBodyPart* pNext = pChild->m_pSibling;
        delete pChild;
        pChild = pNext;
    }
}

BOOL CMIMEBodyPart::Open() {
    if (m_filemap.IsOpen()) return TRUE;
    return m_filemap.Open(m_pszFilename) == 0;
}

int CMIMEBodyPart::Close() { return m_filemap.Close(); }

BOOL CMIMEBodyPart::Parse() {
    if (!m_filemap.IsOpen()) return FALSE;
    if (m_lStart < 0) m_lStart = 0;
    if (m_lEnd < 0) {
        m_lEnd = m_filemap.FileLength();
        if (m_lEnd < 0) return FALSE;
    }
    // A malformed header does not fail the part: the fields it left unset
    // get their defaults, and the rest of the header block still counts.
    ParseHeaders();
    if (EqualNoCase(m_pszType, "multipart")) return ParseMultipart();
    return TRUE;
}

void CMIMEBodyPart::SetString(char*& pszField, LPCSTR pszValue) {
    char* pszCopy = CopyString(pszValue);
    delete[] pszField;
    pszField = pszCopy;
}

int CMIMEBodyPart::Depth() const {
    int iDepth = 0;
    for (const CMIMEBodyPart* p = m_pParent; p; p = p->m_pParent) ++iDepth;
    return iDepth;
}

BOOL CMIMEBodyPart::ParseHeaders() {
    m_lCurrent = m_lStart;
    BOOL bAllParsed = TRUE;
    for (;;) {
        std::unique_ptr<char[]> pszHeader(GetNextHeader());
        if (!pszHeader || pszHeader[0] == '\0') break;
        BOOL bParsed = TRUE;
        if (HeaderCompare(pszHeader.get(), "MIME-Version"))
            bParsed = ParseMIMEVersion(pszHeader.get());
        else if (HeaderCompare(pszHeader.get(), "Content-Type"))
            bParsed = ParseContentType(pszHeader.get());
        else if (HeaderCompare(pszHeader.get(), "Content-Transfer-Encoding"))
            bParsed = ParseContentTransferEncoding(pszHeader.get());
        if (!bParsed) bAllParsed = FALSE;
    }
    // A Content-Type without both type and subtype (missing or unreadable)
    // means plain text.
    if (!m_pszType || !m_pszSubType) {
        SetString(m_pszType, "text");
        SetString(m_pszSubType, "plain");
    }
    if (!m_pszEncoding) SetString(m_pszEncoding, "7bit");
    return bAllParsed;
}

// A header line must end within the part (its CR may be the first byte
// after it: that CR LF also starts the next delimiter), so a part never
// takes headers from the text that follows it.
char* CMIMEBodyPart::GetNextHeader() {
    LONG lStartPos = m_lCurrent;
    if (lStartPos >= m_lEnd) return nullptr;
    LONG lCR = FindCRLF(m_lEnd);
    if (lCR < 0) return nullptr;
    m_lCurrent = lCR + 2;
    // The blank line that ends the block has no continuation.
    while (lCR > lStartPos && m_lCurrent < m_lEnd) {
        int ch = m_filemap.Get(m_lCurrent);
        if (ch != ' ' && ch != '\t') break;
        lCR = FindCRLF(m_lEnd);
        if (lCR < 0) break;
        m_lCurrent = lCR + 2;
    }

    LONG lLength = m_lCurrent - lStartPos;
    std::unique_ptr<char[]> pszHeader(new char[static_cast<size_t>(lLength) + 1]);
    LONG n = 0;
    for (LONG l = lStartPos; l < m_lCurrent; ++l) {
        int ch = m_filemap.Get(l);
        if (ch < 0) return nullptr;
        if (ch == '\r' && l + 1 < m_lCurrent && m_filemap.Get(l + 1) == '\n') {
            pszHeader[n++] = ' ';
            ++l;
        } else {
            pszHeader[n++] = static_cast<char>(ch);
        }
    }
    while (n > 0 && (pszHeader[n - 1] == ' ' || pszHeader[n - 1] == '\t')) --n;
    pszHeader[n] = '\0';
    return pszHeader.release();
}

BOOL CMIMEBodyPart::HeaderCompare(LPCSTR pszHeader, LPCSTR pszHeaderName) {
    LPCSTR pszColon = std::strchr(pszHeader, ':');
    if (!pszColon) return FALSE;
    size_t n = static_cast<size_t>(pszColon - pszHeader);
    while (n > 0 && (pszHeader[n - 1] == ' ' || pszHeader[n - 1] == '\t')) --n;
    return n == std::strlen(pszHeaderName) && EqualNoCase(pszHeader, pszHeaderName, n);
}

BOOL CMIMEBodyPart::ParseMIMEVersion(LPCSTR pszHeader) {
    ASSERT(pszHeader != NULL);
    LPCSTR psz = std::strchr(pszHeader, ':');
    if (!psz) return FALSE;
    ++psz;
    CTokenBuffer token(pszHeader);
    static const struct {
        int iType;
        const char* pszText;
    } aExpected[] = {{TOKEN_ATOM, "1"}, {TOKEN_SPECIAL, "."}, {TOKEN_ATOM, "0"}};
    for (const auto& expected : aExpected) {
        int iType;
        psz = GetNonComment(FALSE, psz, token.p.get(), token.nLen, &iType);
        if (iType != expected.iType || std::strcmp(token.p.get(), expected.pszText) != 0) return FALSE;
    }
    return TRUE;
}

BOOL CMIMEBodyPart::ParseContentType(LPCSTR pszHeader) {
    ASSERT(pszHeader != NULL);
    // Each Content-Type header states type and subtype afresh.
    SetString(m_pszType, nullptr);
    SetString(m_pszSubType, nullptr);
    LPCSTR psz = std::strchr(pszHeader, ':');
    if (!psz) return FALSE;
    ++psz;
    CTokenBuffer token(pszHeader);
    char* pszToken = token.p.get();
    int iType;

    psz = GetNonComment(TRUE, psz, pszToken, token.nLen, &iType);
    if (iType != TOKEN_MIMETOKEN) return FALSE;
    SetString(m_pszType, pszToken);
    psz = GetNonComment(TRUE, psz, pszToken, token.nLen, &iType);
    if (iType != TOKEN_TSPECIAL || std::strcmp(pszToken, "/") != 0) return FALSE;
    psz = GetNonComment(TRUE, psz, pszToken, token.nLen, &iType);
    if (iType != TOKEN_MIMETOKEN) {
        SetString(m_pszType, nullptr);
        return FALSE;
    }
    SetString(m_pszSubType, pszToken);

    for (;;) {
        psz = GetNonComment(TRUE, psz, pszToken, token.nLen, &iType);
        if (iType == TOKEN_END) return TRUE;
        if (iType != TOKEN_TSPECIAL || std::strcmp(pszToken, ";") != 0) return FALSE;
        psz = GetNonComment(TRUE, psz, pszToken, token.nLen, &iType);
        if (iType != TOKEN_MIMETOKEN) return FALSE;
        CMIMEParamTuple tuple;
        tuple.Param(pszToken);
        psz = GetNonComment(TRUE, psz, pszToken, token.nLen, &iType);
        if (iType != TOKEN_TSPECIAL || std::strcmp(pszToken, "=") != 0) return FALSE;
        psz = GetNonComment(TRUE, psz, pszToken, token.nLen, &iType);
        if (iType != TOKEN_MIMETOKEN && iType != TOKEN_QUOTEDSTRING) return FALSE;
        tuple.Value(pszToken);
        m_pParamList->Add(&tuple);
    }
}

BOOL CMIMEBodyPart::ParseContentTransferEncoding(LPCSTR pszHeader) {
    ASSERT(pszHeader != NULL);
    SetString(m_pszEncoding, nullptr);
    LPCSTR psz = std::strchr(pszHeader, ':');
    if (!psz) return FALSE;
    ++psz;
    CTokenBuffer token(pszHeader);
    int iType;
    psz = GetNonComment(TRUE, psz, token.p.get(), token.nLen, &iType);
    if (iType != TOKEN_MIMETOKEN) return FALSE;
    SetString(m_pszEncoding, token.p.get());
    GetNonComment(TRUE, psz, token.p.get(), token.nLen, &iType);
    return iType == TOKEN_END;
}

// Mail as it arrives is not always well formed, and a reader must still
// show it: a multipart body that cannot be split (no boundary parameter,
// no delimiter, a closing delimiter before any part) is shown as one text
// part; a part that is still open where the body ends (truncated mail, no
// closing delimiter) runs to the end of the body. An inner multipart that
// reuses its parent's boundary is split by the parent, so its parts end
// where the parent's delimiters are seen.
BOOL CMIMEBodyPart::ParseMultipart() {
    if (Depth() >= kMaxDepth) return FALSE;
    CMIMEParamTuple* pBoundaryParam = FirstParam();
    while (pBoundaryParam && !EqualNoCase(pBoundaryParam->Param(), "boundary")) pBoundaryParam = NextParam();
    if (!pBoundaryParam || !*pBoundaryParam->Value()) return ShowAsText();
    LPCSTR pszValue = pBoundaryParam->Value();
    std::unique_ptr<char[]> pszBoundary(new char[std::strlen(pszValue) + 5]);
    std::strcpy(pszBoundary.get(), "\r\n--");
    std::strcat(pszBoundary.get(), pszValue);

    // The CR LF of the blank line after the headers also begins a delimiter
    // that follows at once.
    m_lCurrent -= 2;
    if (m_lCurrent < m_lStart) m_lCurrent = m_lStart;

    BOOL bFoundStartBoundary = FALSE;
    LONG lBodyPartStart = 0;
    CMIMEBodyPart* pLastChild = nullptr;
    auto AddChild = [&](LONG lPartEnd) {
        // Two delimiter lines in a row give an empty part.
        if (lPartEnd < lBodyPartStart) lPartEnd = lBodyPartStart;
        CMIMEBodyPart* pChild = new CMIMEBodyPart(this, m_pszFilename, lBodyPartStart, lPartEnd);
        if (pLastChild)
            pLastChild->m_pSibling = pChild;
        else
            m_pFirstChild = pChild;
        pLastChild = pChild;
    };
    for (;;) {
        LONG lBoundaryStart = StringSearch(pszBoundary.get());
        if (lBoundaryStart < 0) {
            // As in a closed part, the last line end goes with the delimiter
            // that should have followed.
            LONG lPartEnd = m_lEnd;
            if (lPartEnd - 2 >= lBodyPartStart && m_filemap.Get(lPartEnd - 2) == '\r' &&
                m_filemap.Get(lPartEnd - 1) == '\n')
                lPartEnd -= 2;
            if (bFoundStartBoundary) AddChild(lPartEnd);
            break;
        }
        BOOL bEndingBoundary = m_lCurrent + 1 < m_lEnd && m_filemap.Get(m_lCurrent) == '-' &&
                               m_filemap.Get(m_lCurrent + 1) == '-';
        // The line after a closing delimiter is never used, so that line
        // need not end, and the epilogue may be missing. A delimiter line
        // that ends the body begins no part.
        LONG lBoundaryEnd = 0;
        if (!bEndingBoundary) {
            LONG lCR = FindCRLF(m_lEnd);
            lBoundaryEnd = lCR < 0 ? m_lEnd : lCR + 2;
            if (lBoundaryEnd >= m_lEnd) bEndingBoundary = TRUE;
        }
        if (!bFoundStartBoundary) {
            if (bEndingBoundary) break;
            bFoundStartBoundary = TRUE;
            lBodyPartStart = lBoundaryEnd;
            continue;
        }
        AddChild(lBoundaryStart);
        lBodyPartStart = lBoundaryEnd;
        if (bEndingBoundary) break;
    }
    if (!m_pFirstChild) return ShowAsText();

    for (CMIMEBodyPart* pChild = m_pFirstChild; pChild; pChild = pChild->m_pSibling) {
        if (!pChild->Open()) return FALSE;
        BOOL bParsed = pChild->Parse();
        pChild->Close();
        if (!bParsed) return FALSE;
    }
    return TRUE;
}

BOOL CMIMEBodyPart::ShowAsText() {
    SetString(m_pszType, "text");
    SetString(m_pszSubType, "plain");
    return TRUE;
}

// The CR of the first CR LF whose LF lies after m_lCurrent and no later
// than lLimit + 1, or -1. Only every second byte needs a look: a byte that
// is neither CR nor LF rules out a pair ending there or just after it.
LONG CMIMEBodyPart::FindCRLF(LONG lLimit) {
    LONG lSearch = m_lCurrent + 1;
    while (lSearch <= lLimit + 1) {
        int ch = m_filemap.Get(lSearch);
        if (ch < 0) return -1;
        if (ch == '\n') {
            if (m_filemap.Get(lSearch - 1) == '\r') return lSearch - 1;
            lSearch += 2;
        } else if (ch == '\r') {
            lSearch += 1;
        } else {
            lSearch += 2;
        }
    }
    return -1;
}

// Finds pszString between m_lCurrent and m_lEnd; on a match m_lCurrent
// moves just past it. The window's bytes are searched in place: memchr
// finds each candidate's first byte, and only a candidate that reaches past
// the window is compared through Get. Every candidate start is tried in
// order, so the first match is the one found.
LONG CMIMEBodyPart::StringSearch(LPCSTR pszString) {
    ASSERT(pszString != NULL);
    LONG nLen = static_cast<LONG>(std::strlen(pszString));
    if (nLen == 0) return m_lCurrent;
    const BYTE* puchPattern = reinterpret_cast<const BYTE*>(pszString);
    LONG lLastStart = m_lEnd - nLen;  // the last start at which a match ends inside the part
    LONG lStart = m_lCurrent;
    while (lStart <= lLastStart) {
        const BYTE* pRun;
        LONG nRun = m_filemap.GetRun(lStart, &pRun);
        if (nRun < 0) return -1;
        if (nRun > lLastStart - lStart + 1 + (nLen - 1)) nRun = lLastStart - lStart + 1 + (nLen - 1);
        // Candidates that lie wholly in the run.
        LONG nWhole = nRun - nLen + 1;
        LONG i = 0;
        while (i < nWhole) {
            const void* pFound = std::memchr(pRun + i, puchPattern[0], static_cast<size_t>(nWhole - i));
            if (!pFound) {
                i = nWhole;
                break;
            }
            i = static_cast<LONG>(static_cast<const BYTE*>(pFound) - pRun);
            if (std::memcmp(pRun + i + 1, puchPattern + 1, static_cast<size_t>(nLen - 1)) == 0) {
                m_lCurrent = lStart + i + nLen;
                return lStart + i;
            }
            ++i;
        }
        // Candidates that begin in the run and end beyond it.
        LONG nCandidates = nRun < lLastStart - lStart + 1 ? nRun : lLastStart - lStart + 1;
        for (; i < nCandidates; ++i) {
            LONG lCandidate = lStart + i;
            LONG k = 0;
            for (; k < nLen; ++k) {
                int ch = m_filemap.Get(lCandidate + k);
                if (ch < 0) return -1;
                if (ch != puchPattern[k]) break;
            }
            if (k == nLen) {
                m_lCurrent = lCandidate + nLen;
                return lCandidate;
            }
        }
        lStart += nCandidates;
    }
    return -1;
}

int CMIMEBodyPart::FirstLine(char* pszLine, int nLen) {
    m_lCurrent = m_lStart;
    return NextLine(pszLine, nLen);
}

int CMIMEBodyPart::NextLine(char* pszLine, int nLen) {
    ASSERT(pszLine != NULL);
    ASSERT(nLen >= 2);
    if (m_lCurrent >= m_lEnd) return -1;
    // Whole runs of the window are copied up to the next LF; a lone LF does
    // not end the line.
    int n = 0;
    while (m_lCurrent < m_lEnd && n < nLen - 1) {
        const BYTE* pRun;
        LONG nRun = m_filemap.GetRun(m_lCurrent, &pRun);
        if (nRun < 0) return -1;
        LONG nMax = nLen - 1 - n;
        if (nMax > m_lEnd - m_lCurrent) nMax = m_lEnd - m_lCurrent;
        if (nRun > nMax) nRun = nMax;
        const void* pLF = std::memchr(pRun, '\n', static_cast<size_t>(nRun));
        LONG nCopy = pLF ? static_cast<LONG>(static_cast<const BYTE*>(pLF) - pRun) + 1 : nRun;
        std::memcpy(pszLine + n, pRun, static_cast<size_t>(nCopy));
        n += static_cast<int>(nCopy);
        m_lCurrent += nCopy;
        if (pLF && n >= 2 && pszLine[n - 2] == '\r') break;
    }
    // A CR LF is never split between two pieces: a piece that ends in the
    // CR of one leaves it to the next, which then holds the whole line end.
    if (n >= 2 && pszLine[n - 1] == '\r' && m_lCurrent < m_lEnd && m_filemap.Get(m_lCurrent) == '\n') {
        --n;
        --m_lCurrent;
    }
    pszLine[n] = '\0';
    return n;
}

// ---- CMIMEMsg ----

CMIMEMsg::CMIMEMsg() : m_pBodyParts(nullptr), m_pCurrentPart(nullptr) {}

CMIMEMsg::~CMIMEMsg() { delete m_pBodyParts; }

BOOL CMIMEMsg::Parse(LPCSTR pszFilename) {
    ASSERT(pszFilename != NULL);
    if (m_pBodyParts) return FALSE;
    m_pBodyParts = new CMIMEBodyPart(nullptr, pszFilename, 0, -1);
    if (!m_pBodyParts->Open()) return FALSE;
    BOOL bParsed = m_pBodyParts->Parse();
    m_pBodyParts->Close();
    return bParsed;
}

CMIMEBodyPart* CMIMEMsg::FirstPart() {
    CMIMEBodyPart* pPart = m_pBodyParts;
    if (!pPart) return nullptr;
    while (pPart->FirstChild()) pPart = pPart->FirstChild();
    m_pCurrentPart = pPart;
    return pPart;
}

CMIMEBodyPart* CMIMEMsg::NextPart() {
    CMIMEBodyPart* pPart = m_pCurrentPart;
    while (pPart && !pPart->Sibling()) pPart = pPart->Parent();
    if (!pPart) return nullptr;
    pPart = pPart->Sibling();
    while (pPart->FirstChild()) pPart = pPart->FirstChild();
    m_pCurrentPart = pPart;
    return pPart;
}
