// The reading of one body part. The part hands out its lines in
// pieces of the line buffer, so what a line means is decided per line, not
// per piece: only a piece that begins a line can be the blank line that
// ends the headers, a quoted-printable escape or soft line break cut by a
// piece's end is joined with the rest of it, and a base64 body whose last
// quantum came without padding still gives its last bytes.
#include "bodypart.h"

#include <cstring>

#include "cbase64.h"
#include "cmime.h"
#include "qpdecode.h"

namespace {

// Raw line buffer of the reader; the decoded text of a piece may be two
// bytes longer (an escape carried from the piece before).
const int kLineBuffer = 1000;
const int kDecodedBuffer = kLineBuffer + 3;

enum { ENC_OTHER, ENC_BASE64, ENC_QP };

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNoCase(const char* psz1, const char* psz2) {
    for (; *psz1 && Upper(*psz1) == Upper(*psz2); ++psz1, ++psz2) {
    }
    return Upper(*psz1) == Upper(*psz2);
}

bool IsHexDigit(char c) { return ConvertHexDigit(c) >= 0; }

bool EndsLine(const char* psz, int n) { return n >= 2 && psz[n - 2] == '\r' && psz[n - 1] == '\n'; }

}  // namespace

CBodyPartReader::CBodyPartReader(CMIMEBodyPart* pPart, CBase64Dec* pBase64Dec, BOOL bCountOnly)
    : m_pPart(pPart),
      m_pBase64Dec(pBase64Dec),
      m_szRawBuffer(new char[kLineBuffer]),
      m_szDecodedBuffer(new char[kDecodedBuffer]),
      m_szQPBuffer(new char[kDecodedBuffer]),
      m_bCountOnly(bCountOnly) {
    const char* pszEncoding = pPart->Encoding() ? pPart->Encoding() : "";
    if (SameNoCase(pszEncoding, "base64")) m_iEncoding = ENC_BASE64;
    else if (SameNoCase(pszEncoding, "quoted-printable")) m_iEncoding = ENC_QP;
}

CBodyPartReader::~CBodyPartReader() = default;

BOOL CBodyPartReader::Next(const char** ppsz, int* pn, BOOL* pbHeader) {
    if (m_bDone) return FALSE;
    char* szRaw = m_szRawBuffer.get();
    int nRaw = m_bStarted ? m_pPart->NextLine(szRaw, kLineBuffer) : m_pPart->FirstLine(szRaw, kLineBuffer);
    m_bStarted = TRUE;
    if (nRaw < 0) {
        m_bDone = TRUE;
        *pbHeader = FALSE;
        return m_bInBody && Finish(ppsz, pn);
    }
    BOOL bLineStart = m_bAtLineStart;
    m_bAtLineStart = EndsLine(szRaw, nRaw);
    if (!m_bInBody) {
        m_bInBody = bLineStart && nRaw == 2 && m_bAtLineStart;
        *ppsz = szRaw;
        *pn = nRaw;
        *pbHeader = TRUE;
        return TRUE;
    }
    *pn = DecodeBody(nRaw, ppsz);
    *pbHeader = FALSE;
    return TRUE;
}

int CBodyPartReader::DecodeBody(int nRaw, const char** ppsz) {
    char* szDecoded = m_szDecodedBuffer.get();
    *ppsz = szDecoded;
    switch (m_iEncoding) {
    case ENC_BASE64: {
        if (m_bCountOnly) {
            *ppsz = nullptr;
            return m_pBase64Dec->CountLine(m_szRawBuffer.get(), nRaw);
        }
        int n = m_pBase64Dec->DecodeLine(m_szRawBuffer.get(), nRaw, reinterpret_cast<unsigned char*>(szDecoded),
                                         kLineBuffer);
        if (n < 0) n = 0;  // an overflow shows nothing
        szDecoded[n] = '\0';
        return n;
    }
    case ENC_QP: return DecodeQuotedPrintable(nRaw);
    default: *ppsz = m_szRawBuffer.get(); return nRaw;
    }
}

// The carried start of an escape goes in front of the piece; an escape cut
// off at the piece's end ("=" or "=" and one hex digit) waits for the next
// piece of the same line. A soft line break cut after its "=" then reads
// as "=" CR LF, as it stands in the file.
int CBodyPartReader::DecodeQuotedPrintable(int nRaw) {
    char* szInput = m_szQPBuffer.get();
    const char* szRaw = m_szRawBuffer.get();
    int nText = static_cast<int>(strnlen(szRaw, static_cast<size_t>(nRaw)));
    std::memcpy(szInput, m_szCarry, static_cast<size_t>(m_nCarry));
    std::memcpy(szInput + m_nCarry, szRaw, static_cast<size_t>(nText));
    int nInput = m_nCarry + nText;
    m_nCarry = 0;
    if (!m_bAtLineStart && nText == nRaw) {
        if (nInput >= 1 && szInput[nInput - 1] == '=') m_nCarry = 1;
        else if (nInput >= 2 && szInput[nInput - 2] == '=' && IsHexDigit(szInput[nInput - 1])) m_nCarry = 2;
        nInput -= m_nCarry;
        std::memcpy(m_szCarry, szInput + nInput, static_cast<size_t>(m_nCarry));
    }
    szInput[nInput] = '\0';
    return ConvertQPToText(szInput, m_szDecodedBuffer.get(), kDecodedBuffer);
}

// What the body still holds when the part ends: a base64 quantum without
// its padding, or the start of an escape that the text cut off.
BOOL CBodyPartReader::Finish(const char** ppsz, int* pn) {
    char* szDecoded = m_szDecodedBuffer.get();
    int n = 0;
    if (m_iEncoding == ENC_BASE64) {
        n = m_pBase64Dec->DecodeTail(reinterpret_cast<unsigned char*>(szDecoded), kLineBuffer);
        if (n < 0) n = 0;
    } else if (m_iEncoding == ENC_QP && m_nCarry > 0) {
        char szInput[3];
        std::memcpy(szInput, m_szCarry, static_cast<size_t>(m_nCarry));
        szInput[m_nCarry] = '\0';
        m_nCarry = 0;
        n = ConvertQPToText(szInput, szDecoded, kDecodedBuffer);
    }
    szDecoded[n] = '\0';
    *ppsz = szDecoded;
    *pn = n;
    return n > 0;
}

std::string ReadPartBody(CMIMEBodyPart* pPart, std::string* pstrHeader) {
    CBase64Dec decoder;
    CBodyPartReader reader(pPart, &decoder);
    std::string body;
    const char* psz;
    int n;
    BOOL bHeader;
    while (reader.Next(&psz, &n, &bHeader)) {
        if (!bHeader) body.append(psz, static_cast<size_t>(n));
        else if (pstrHeader) pstrHeader->append(psz, static_cast<size_t>(n));
    }
    return body;
}

std::string ReadPartHeader(CMIMEBodyPart* pPart) {
    CBase64Dec decoder;
    CBodyPartReader reader(pPart, &decoder);
    std::string header;
    const char* psz;
    int n;
    BOOL bHeader;
    while (reader.Next(&psz, &n, &bHeader) && bHeader) header.append(psz, static_cast<size_t>(n));
    return header;
}
