// Subjects and display names as encoded words, addresses with their names.
#include "hdrencode.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "qpencode.h"

namespace {

// The longest line sent as it stands: the protocols allow 998 characters,
// and a line that starts with a dot goes out with one more.
const size_t kMax7BitLine = 997;
// An encoded word of the subject has at most 75 characters, on a header
// line of at most 76.
const size_t kMaxEncodedWord = 75;
const size_t kMaxEncodedLine = 76;

bool IsQSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c != 0 && std::strchr("!*+-/", c));
}

// One character of the subject in the "Q" encoding: a byte, or in UTF-8
// the whole sequence, which must not be split between two words.
std::string QEncodedCharacter(const std::string& strSubject, size_t* pi, bool bUTF8) {
    std::string strUnits;
    do {
        unsigned char c = static_cast<unsigned char>(strSubject[*pi]);
        char szUnit[4] = {static_cast<char>(c == ' ' ? '_' : c), '\0', '\0', '\0'};
        if (c != ' ' && !IsQSafe(c)) QuoteCharacter(c, szUnit);
        strUnits += szUnit;
        ++*pi;
    } while (bUTF8 && *pi < strSubject.size() && (static_cast<unsigned char>(strSubject[*pi]) & 0xC0) == 0x80);
    return strUnits;
}

// The subject as encoded words, one per header line.
void OutputEncodedSubject(const std::string& strSubject, const char* pszCharset, std::ostream& os) {
    const std::string strOpen = std::string("=?") + pszCharset + "?Q?";
    const size_t nFrame = strOpen.size() + 2;
    const bool bUTF8 = std::strcmp(pszCharset, "utf-8") == 0;
    const char* pszPrefix = "Subject: ";
    std::string strWord;
    auto flush = [&] {
        os << pszPrefix << strOpen << strWord << "?=\n";
        pszPrefix = " ";
        strWord.clear();
    };
    for (size_t i = 0; i < strSubject.size();) {
        std::string strUnits = QEncodedCharacter(strSubject, &i, bUTF8);
        size_t nRoom = std::min(kMaxEncodedWord, kMaxEncodedLine - std::strlen(pszPrefix)) - nFrame;
        if (!strWord.empty() && strWord.size() + strUnits.size() > nRoom) flush();
        strWord += strUnits;
    }
    flush();
}

}  // namespace

std::string OneLine(const char* psz) {
    std::string str;
    for (const char* p = psz; *p; ++p) {
        if (*p == '\r' && p[1] == '\n') continue;
        str += *p == '\r' || *p == '\n' ? ' ' : *p;
    }
    return str;
}

bool IsEightBit(const std::string& str) {
    for (char c : str)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

const char* TextCharset(BOOL bEightBit) {
    if (!bEightBit) return "us-ascii";
    return GetACP() == CP_UTF8 ? "utf-8" : "iso-8859-1";
}

void OutputSubject(const char* pszSubject, std::ostream& os) {
    std::string strSubject = OneLine(pszSubject);
    if (strSubject.empty()) return;
    // Bytes from 0x80 up would lose their eighth bit on the way, and a line
    // too long for the protocol would fail the send: both go as encoded
    // words.
    bool bEightBit = IsEightBit(strSubject);
    if (bEightBit || strSubject.size() + std::strlen("Subject: ") > kMax7BitLine)
        OutputEncodedSubject(strSubject, TextCharset(bEightBit), os);
    else
        os << "Subject: " << strSubject << '\n';
}

std::string EncodedPhrase(const char* pszName) {
    std::string strName = pszName;
    if (!IsEightBit(strName)) return strName;
    // The quotes of a quoted name are not part of it; an encoded word is
    // never quoted.
    if (strName.size() >= 2 && strName.front() == '"' && strName.back() == '"')
        strName = strName.substr(1, strName.size() - 2);
    const char* pszCharset = TextCharset(TRUE);
    const std::string strOpen = std::string("=?") + pszCharset + "?Q?";
    const size_t nRoom = kMaxEncodedWord - strOpen.size() - 2;
    const bool bUTF8 = std::strcmp(pszCharset, "utf-8") == 0;
    std::string strPhrase, strWord;
    auto flush = [&] {
        strPhrase += (strPhrase.empty() ? "" : " ") + strOpen + strWord + "?=";
        strWord.clear();
    };
    for (size_t i = 0; i < strName.size();) {
        std::string strUnits = QEncodedCharacter(strName, &i, bUTF8);
        if (!strWord.empty() && strWord.size() + strUnits.size() > nRoom) flush();
        strWord += strUnits;
    }
    flush();
    return strPhrase;
}

std::string HeaderAddress(const MAILADDRESS& ma) {
    if (!IsEightBit(ma.strName)) return FormatAddress(ma);
    return EncodedPhrase(ma.strName.c_str()) + " <" + ma.strAddress + ">";
}
