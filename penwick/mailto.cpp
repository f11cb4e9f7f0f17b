// Parsing of mailto: addresses for a new message.
#include "mailto.h"

#include <cctype>
#include <cstring>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' not followed by two hex digits is kept as it stands.
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        int hi = i + 2 < s.size() && s[i] == '%' ? HexValue(s[i + 1]) : -1;
        int lo = hi >= 0 ? HexValue(s[i + 2]) : -1;
        if (lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Adds the comma-separated addresses of one encoded list; blanks go, as the
// addressing dialog drops them too.
void AddAddresses(const std::string& encoded, std::string* pstrList) {
    size_t start = 0;
    while (start <= encoded.size()) {
        size_t comma = encoded.find(',', start);
        if (comma == std::string::npos) comma = encoded.size();
        std::string addr;
        bool bControl = false;
        for (char c : PercentDecode(encoded.substr(start, comma - start))) {
            if (c == ' ') continue;
            if (IsControl(static_cast<unsigned char>(c))) bControl = true;
            addr += c;
        }
        if (!addr.empty() && !bControl) {
            if (!pstrList->empty()) *pstrList += ", ";
            *pstrList += addr;
        }
        start = comma + 1;
    }
}

// One line: every run of blanks, line breaks and control characters is one
// space, none at either end.
std::string OneLine(const std::string& s) {
    std::string out;
    bool bSpace = false;
    for (char c : s) {
        if (c == ' ' || IsControl(static_cast<unsigned char>(c))) {
            bSpace = !out.empty();
            continue;
        }
        if (bSpace) out += ' ';
        bSpace = false;
        out += c;
    }
    return out;
}

// CR LF, a lone LF and a lone CR each end a line; a NUL, which would end
// the text early, is left out.
std::string EditText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (c != '\0') {
            out += c;
        }
    }
    return out;
}

}  // namespace

BOOL ParseMailtoURL(LPCSTR pszURL, MAILTOINFO* pmi) {
    *pmi = MAILTOINFO{};
    if (!pszURL || Lower(std::string(pszURL, strnlen(pszURL, 7))) != "mailto:") return FALSE;
    std::string rest = pszURL + 7;
    rest = rest.substr(0, rest.find('#'));  // a fragment is no part of the message
    size_t query = rest.find('?');
    AddAddresses(rest.substr(0, query), &pmi->strTo);
    if (query == std::string::npos) return TRUE;

    bool bSubject = false, bBody = false;
    std::string fields = rest.substr(query + 1);
    size_t start = 0;
    while (start <= fields.size()) {
        size_t amp = fields.find('&', start);
        if (amp == std::string::npos) amp = fields.size();
        std::string field = fields.substr(start, amp - start);
        start = amp + 1;
        size_t eq = field.find('=');
        if (eq == std::string::npos) continue;
        std::string name = Lower(PercentDecode(field.substr(0, eq)));
        std::string value = field.substr(eq + 1);
        if (name == "to") {
            AddAddresses(value, &pmi->strTo);
        } else if (name == "cc") {
            AddAddresses(value, &pmi->strCc);
        } else if (name == "subject" && !bSubject) {
            pmi->strSubject = OneLine(PercentDecode(value));
            bSubject = true;
        } else if (name == "body" && !bBody) {
            pmi->strBody = EditText(PercentDecode(value));
            bBody = true;
        }
    }
    return TRUE;
}

BOOL ParseMailtoCommandLine(LPCSTR lpCmdLine, MAILTOINFO* pmi) {
    std::string line = lpCmdLine ? lpCmdLine : "";
    size_t first = line.find_first_not_of(" \t");
    size_t last = line.find_last_not_of(" \t");
    line = first == std::string::npos ? "" : line.substr(first, last - first + 1);
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
        std::string word;
        for (size_t i = 1; i + 1 < line.size(); ++i) {
            if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == '"') ++i;
            word += line[i];
        }
        line = word;
    }
    return ParseMailtoURL(line.c_str(), pmi);
}
