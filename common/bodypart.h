// A body part's lines as a reader shows and saves them (the mail viewer, the
// news program's article window): the part's own header lines as stored,
// then its body decoded by its transfer encoding.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

class CBase64Dec;
class CMIMEBodyPart;

class CBodyPartReader {
public:
    // Reads the open part pPart; base64 goes through pBase64Dec, which the
    // caller makes for this one run. A reader that only counts gives the
    // length of each base64 piece of the body and no text (*ppsz NULL): the
    // size of an attachment without the work of decoding it.
    CBodyPartReader(CMIMEBodyPart* pPart, CBase64Dec* pBase64Dec, BOOL bCountOnly = FALSE);
    ~CBodyPartReader();
    CBodyPartReader(const CBodyPartReader&) = delete;
    CBodyPartReader& operator=(const CBodyPartReader&) = delete;

    // The next piece of text in *ppsz (*pn bytes; NUL-terminated) and
    // whether it belongs to the header block, the blank line that ends it
    // included; FALSE at the end of the part.
    BOOL Next(const char** ppsz, int* pn, BOOL* pbHeader);

private:
    int DecodeBody(int nRaw, const char** ppsz);
    int DecodeQuotedPrintable(int nRaw);
    BOOL Finish(const char** ppsz, int* pn);

    CMIMEBodyPart* m_pPart;
    CBase64Dec* m_pBase64Dec;
    std::unique_ptr<char[]> m_szRawBuffer;
    std::unique_ptr<char[]> m_szDecodedBuffer;
    std::unique_ptr<char[]> m_szQPBuffer;
    BOOL m_bStarted = FALSE;
    BOOL m_bDone = FALSE;
    BOOL m_bInBody = FALSE;
    BOOL m_bAtLineStart = TRUE;  // the last piece ended its line
    int m_iEncoding = 0;
    BOOL m_bCountOnly;
    char m_szCarry[3] = {};  // the start of an escape cut off by a piece's end
    int m_nCarry = 0;
};

// The body of the open part pPart as one string, its transfer encoding
// undone (the header block left out); when pstrHeader is given, the
// header block goes there as stored.
std::string ReadPartBody(CMIMEBodyPart* pPart, std::string* pstrHeader = nullptr);
// The header block of the open part pPart as stored, its body not read.
std::string ReadPartHeader(CMIMEBodyPart* pPart);
