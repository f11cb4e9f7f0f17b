// A message file as one piece of text for a reader.
#include "msgtext.h"

#include <memory>
#include <vector>
#include <win/textfile.h>

#include "bodypart.h"
#include "cbase64.h"
#include "charset.h"
#include "cmime.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(const char* psz1, const char* psz2) {
    for (; *psz1 && Lower(*psz1) == Lower(*psz2); ++psz1, ++psz2) {
    }
    return Lower(*psz1) == Lower(*psz2);
}

// The message's header fields, each with its continuation lines and their
// line ends, up to the blank line.
std::vector<std::string> HeaderFields(LPCSTR pszFileName) {
    std::vector<std::string> fields;
    TextIFStream in(pszFileName, std::ios::in | std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "\r" || line.empty()) break;
        line += '\n';
        if ((line[0] == ' ' || line[0] == '\t') && !fields.empty()) fields.back() += line;
        else fields.push_back(line);
    }
    return fields;
}

bool FieldNamed(const std::string& field, const char* pszName) {
    size_t iColon = field.find(':');
    return iColon != std::string::npos && SameNoCase(field.substr(0, iColon).c_str(), pszName);
}

void AppendField(const std::string& field, std::string* pstrText) {
    *pstrText += GetACP() == CP_UTF8 ? DecodeHeaderField(field) : field;
}

void EndLine(std::string* pstrText) {
    if (!pstrText->empty() && pstrText->back() != '\n') *pstrText += "\r\n";
}

// A text part's body, decoded; the part's own header lines are left out.
void AppendTextPart(CMIMEBodyPart* pPart, std::string* pstrText) {
    CCharsetConverter converter;
    CHARSETKIND kind = GetACP() == CP_UTF8 ? converter.Open(PartCharset(pPart)) : CS_ASIS;
    CBase64Dec base64;
    CBodyPartReader reader(pPart, &base64);
    const char* psz;
    int n;
    BOOL bHeader;
    while (reader.Next(&psz, &n, &bHeader)) {
        if (bHeader) continue;
        if (kind == CS_CONVERT) converter.Convert(psz, static_cast<size_t>(n), *pstrText);
        else pstrText->append(psz, static_cast<size_t>(n));
    }
    converter.Finish(*pstrText);
}

}  // namespace

LPCSTR PartCharset(CMIMEBodyPart* pPart) {
    for (CMIMEParamTuple* pTuple = pPart->FirstParam(); pTuple; pTuple = pPart->NextParam())
        if (pTuple->Param() && SameNoCase(pTuple->Param(), "charset")) return pTuple->Value() ? pTuple->Value() : "";
    return nullptr;
}

BOOL MessageText(LPCSTR pszFileName, const char* const* apszFields, int nFields, std::string* pstrText) {
    pstrText->clear();
    std::vector<std::string> fields = HeaderFields(pszFileName);
    if (!apszFields) {
        for (const std::string& field : fields) AppendField(field, pstrText);
    } else {
        for (int i = 0; i < nFields; ++i)
            for (const std::string& field : fields)
                if (FieldNamed(field, apszFields[i])) AppendField(field, pstrText);
    }
    EndLine(pstrText);
    *pstrText += "\r\n";

    auto pMessage = std::make_unique<CMIMEMsg>();
    if (!pMessage->Parse(pszFileName)) return FALSE;
    BOOL bFirst = TRUE;
    for (CMIMEBodyPart* pPart = pMessage->FirstPart(); pPart; pPart = pMessage->NextPart()) {
        EndLine(pstrText);
        if (!bFirst) *pstrText += "\r\n";
        bFirst = FALSE;
        if (!pPart->Open()) return FALSE;
        if (SameNoCase(pPart->Type() ? pPart->Type() : "", "text")) {
            AppendTextPart(pPart, pstrText);
        } else {
            *pstrText += std::string("*** NON-TEXT DATA: ") + (pPart->Type() ? pPart->Type() : "") + "/" +
                         (pPart->SubType() ? pPart->SubType() : "") + " ***\r\n";
        }
        pPart->Close();
    }
    return TRUE;
}
