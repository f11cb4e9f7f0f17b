// Building the articles the news program posts.
#include "artbuild.h"

#include <bcrypt.h>

#include <cctype>
#include <cstring>
#include <ostream>

#include "hdrencode.h"
#include "mailaddr.h"
#include "qpencode.h"
#include "rfc822.h"

namespace {

// A header line and a text line as they go: under the protocol's 998
// octets, and a text line that begins with a dot goes with one more.
const size_t kMaxHeaderLine = 997;
const size_t kMaxTextLine = 997;
const size_t kFoldAt = 78;

bool IsComponentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '_';
}

bool IsBreak(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text's lines without their line ends; a last line without an end
// is a line, an end at the very end makes none.
std::vector<std::string> TextLines(const std::string& strText) {
    std::vector<std::string> v;
    size_t i = 0;
    while (i < strText.size()) {
        size_t j = strText.find('\n', i);
        if (j == std::string::npos) j = strText.size();
        size_t n = j - i;
        if (n > 0 && strText[i + n - 1] == '\r') --n;
        v.push_back(strText.substr(i, n));
        i = j + 1;
    }
    if (v.empty()) v.push_back("");
    return v;
}

// The random part of an identifier: 120 bits in 24 letters and digits of
// base 32, which no two articles share.
BOOL RandomPart(std::string* pstr) {
    unsigned char ab[15];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, ab, sizeof ab, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return FALSE;
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz234567";
    pstr->clear();
    unsigned uBits = 0, uValue = 0;
    for (unsigned char b : ab) {
        uValue = (uValue << 8) | b;
        for (uBits += 8; uBits >= 5; uBits -= 5) *pstr += kDigits[(uValue >> (uBits - 5)) & 31];
    }
    return TRUE;
}

void WriteField(const char* pszName, const std::string& strValue, std::ostream& os) {
    if (!strValue.empty()) os << FoldHeader(std::string(pszName) + ": " + strValue) << '\n';
}

// The text as quoted-printable lines, each with soft breaks within 76.
void WriteQPText(const std::vector<std::string>& vLines, std::ostream& os) {
    char szOut[500];
    for (const std::string& strLine : vLines) {
        const char* p = strLine.c_str();
        do {
            p += ConvertToQP(szOut, sizeof szOut, p);
            os << szOut << '\n';
        } while (*p != '\0');
    }
}

}  // namespace

BOOL IsNewsgroupName(const std::string& strName) {
    if (strName.empty() || strName.front() == '.' || strName.back() == '.') return FALSE;
    for (size_t i = 0; i < strName.size(); ++i) {
        char c = strName[i];
        if (c == '.' ? strName[i + 1] == '.' : !IsComponentChar(c)) return FALSE;
    }
    return TRUE;
}

GROUPLISTRESULT ParseNewsgroups(const std::string& strText, BOOL bPoster, std::vector<std::string>* pvGroups,
                                std::string* pstrEntry) {
    pvGroups->clear();
    for (size_t i = 0; i < strText.size();) {
        if (IsBreak(strText[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < strText.size() && !IsBreak(strText[j])) ++j;
        std::string strName = strText.substr(i, j - i);
        i = j;
        // Names are compared without regard to case only by people: the
        // server's are lower case, and so is what is posted.
        for (char& c : strName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!IsNewsgroupName(strName) && !(bPoster && strName == "poster")) {
            *pstrEntry = strText.substr(i - strName.size(), strName.size());
            return GL_BADNAME;
        }
        bool bKnown = false;
        for (const std::string& s : *pvGroups) bKnown = bKnown || s == strName;
        if (!bKnown) pvGroups->push_back(strName);
    }
    if (pvGroups->empty()) return GL_EMPTY;
    // "poster" is the whole list or nothing.
    if (pvGroups->size() > 1)
        for (const std::string& s : *pvGroups)
            if (s == "poster") {
                *pstrEntry = s;
                return GL_BADNAME;
            }
    if (std::strlen("Followup-To: ") + JoinNewsgroups(*pvGroups).size() > kMaxHeaderLine) return GL_TOOLONG;
    return GL_OK;
}

std::string JoinNewsgroups(const std::vector<std::string>& vGroups) {
    std::string str;
    for (const std::string& s : vGroups) str += (str.empty() ? "" : ",") + s;
    return str;
}

std::string NewArticleID(const std::string& strAddress) {
    size_t iAt = strAddress.rfind('@');
    if (iAt == std::string::npos || iAt + 1 >= strAddress.size()) return "";
    std::string strDomain = strAddress.substr(iAt + 1);
    for (char c : strDomain)
        if (c <= ' ' || c >= 0x7F || std::strchr("<>()[]\\,;:\"@", c)) return "";
    std::string strRandom;
    if (!RandomPart(&strRandom)) return "";
    return "<" + strRandom + "@" + strDomain + ">";
}

std::string FoldHeader(const std::string& strLine) {
    std::string strOut, strCurrent;
    size_t i = 0;
    while (i < strLine.size()) {
        // The next word with the blank before it (the field's name first).
        size_t j = strLine.find(' ', i + 1);
        if (j == std::string::npos) j = strLine.size();
        std::string strWord = strLine.substr(i, j - i);
        i = j;
        // The name keeps its first word on its line; a line is never blank.
        bool bFirstWord = strOut.empty() && strCurrent.find(' ') == std::string::npos;
        if (!bFirstWord && !strCurrent.empty() && strWord.size() > 1 && strCurrent.size() + strWord.size() > kFoldAt) {
            strOut += strCurrent + "\n";
            strCurrent.clear();
        }
        strCurrent += strWord;
    }
    return strOut + strCurrent;
}

void WriteArticle(const NEWSARTICLE& na, std::ostream& os) {
    char szDate[40];
    GetCurrentRFC822Date(szDate);
    MAILADDRESS ma{na.strFromName, na.strFromAddress};
    WriteField("From", HeaderAddress(ma), os);
    WriteField("Newsgroups", na.strNewsgroups, os);
    OutputSubject(na.strSubject.c_str(), os);
    os << "Date: " << szDate << '\n';
    WriteField("Message-ID", na.strMessageID, os);
    WriteField("References", na.strReferences, os);
    WriteField("Followup-To", na.strFollowupTo, os);
    WriteField("Control", na.strControl, os);
    WriteField("Cancel-Lock", na.strCancelLock, os);
    WriteField("Cancel-Key", na.strCancelKey, os);
    WriteField("User-Agent", na.strUserAgent, os);
    // Bytes from 0x80 up choose the 8-bit charset, and they and a line too
    // long to go as it stands choose quoted-printable.
    std::vector<std::string> vLines = TextLines(na.strText);
    BOOL bEightBit = FALSE, bLong = FALSE;
    for (const std::string& s : vLines) {
        bEightBit = bEightBit || IsEightBit(s);
        bLong = bLong || s.size() > kMaxTextLine;
    }
    os << "MIME-Version: 1.0\n";
    os << "Content-Type: text/plain; charset=" << TextCharset(bEightBit) << '\n';
    os << "Content-Transfer-Encoding: " << (bEightBit || bLong ? "quoted-printable" : "7bit") << "\n\n";
    if (bEightBit || bLong) {
        WriteQPText(vLines, os);
        return;
    }
    for (const std::string& s : vLines) os << s << '\n';
}

BOOL IsDuplicateRefusal(const char* pszReply) {
    if (std::strncmp(pszReply, "441", 3) != 0) return FALSE;
    std::string strLower = pszReply;
    for (char& c : strLower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return strLower.find("duplicate") != std::string::npos;
}
