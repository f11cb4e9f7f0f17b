// Subjects, quotes and threading headers of answers (see replytext.h).
#include "replytext.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(const std::string& s, size_t i) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i;
}

// The length of a prefix such as "Re:", "RE :" or "Re[2]:" at i, written
// with one of the words given; 0 when there is none.
size_t PrefixAt(const std::string& s, size_t i, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        size_t j = i, k = 0;
        while (k < w.size() && j < s.size() && Lower(s[j]) == w[k]) ++j, ++k;
        if (k < w.size()) continue;
        if (j < s.size() && s[j] == '[') {
            size_t close = s.find(']', j);
            if (close == std::string::npos || close == j + 1) continue;
            bool bDigits = true;
            for (size_t d = j + 1; d < close; ++d) bDigits = bDigits && s[d] >= '0' && s[d] <= '9';
            if (!bDigits) continue;
            j = close + 1;
        }
        j = SkipBlanks(s, j);
        if (j < s.size() && s[j] == ':') return j + 1 - i;
    }
    return 0;
}

std::string WithOnePrefix(const std::string& strSubject, const std::string& strPrefix,
                          const std::vector<std::string>& words) {
    size_t i = SkipBlanks(strSubject, 0);
    for (size_t n; (n = PrefixAt(strSubject, i, words)) > 0;) i = SkipBlanks(strSubject, i + n);
    return strPrefix + strSubject.substr(i);
}

// The lines of a text; CR LF, a lone LF or a lone CR ends one. A text that
// ends with a line end has no empty line after it.
std::vector<std::string> Lines(const std::string& strText) {
    std::vector<std::string> v;
    std::string line;
    for (size_t i = 0; i < strText.size(); ++i) {
        char c = strText[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n') ++i;
        v.push_back(line);
        line.clear();
    }
    if (!line.empty()) v.push_back(line);
    return v;
}

std::vector<std::string> LinesWithoutSignature(const std::string& strText) {
    std::vector<std::string> v = Lines(strText);
    for (size_t i = v.size(); i-- > 0;)
        if (v[i] == "-- ") {
            v.resize(i);
            break;
        }
    return v;
}

}  // namespace

std::string ReplySubject(const std::string& strSubject) { return WithOnePrefix(strSubject, "Re: ", {"re"}); }

std::string ForwardSubject(const std::string& strSubject) {
    return WithOnePrefix(strSubject, "Fwd: ", {"fwd", "fw"});
}

std::string WithoutSignature(const std::string& strText) {
    std::string out;
    for (const std::string& line : LinesWithoutSignature(strText)) out += line + "\r\n";
    return out;
}

std::string QuoteText(const std::string& strText) {
    std::vector<std::string> v = LinesWithoutSignature(strText);
    while (!v.empty() && v.back().find_first_not_of(" \t") == std::string::npos) v.pop_back();
    std::string out;
    for (const std::string& line : v) {
        if (line.empty()) out += ">";
        else if (line[0] == '>') out += ">" + line;
        else out += "> " + line;
        out += "\r\n";
    }
    return out;
}

std::string AttributionLine(const std::string& strDate, const std::string& strName) {
    if (strDate.empty()) return strName + " wrote:";
    return "On " + strDate + ", " + strName + " wrote:";
}

std::vector<std::string> MessageIds(const std::string& strValue) {
    std::vector<std::string> v;
    for (size_t i = strValue.find('<'); i != std::string::npos; i = strValue.find('<', i + 1)) {
        size_t close = strValue.find_first_of("<> \t\r\n", i + 1);
        if (close == std::string::npos) break;
        if (strValue[close] == '>' && close > i + 1) v.push_back(strValue.substr(i, close - i + 1));
    }
    return v;
}

std::vector<std::string> ReplyReferences(const std::string& strReferences, const std::string& strInReplyTo,
                                         const std::string& strMessageId, size_t nMax) {
    std::vector<std::string> ids = MessageIds(strReferences);
    if (ids.empty()) {
        std::vector<std::string> parent = MessageIds(strInReplyTo);
        if (parent.size() == 1) ids = parent;
    }
    std::vector<std::string> self = MessageIds(strMessageId);
    if (!self.empty()) ids.push_back(self[0]);

    size_t nTotal = 0;
    for (const std::string& id : ids) nTotal += id.size() + 1;
    if (ids.empty() || nTotal - 1 <= nMax) return ids;
    // The first names the thread; the last are the nearest ancestors.
    std::vector<std::string> tail;
    size_t nUsed = ids[0].size() > nMax ? 0 : ids[0].size();
    for (size_t i = ids.size(); i-- > 1 && nUsed + 1 + ids[i].size() <= nMax;) {
        tail.insert(tail.begin(), ids[i]);
        nUsed += 1 + ids[i].size();
    }
    std::vector<std::string> kept;
    if (ids[0].size() <= nMax) kept.push_back(ids[0]);
    kept.insert(kept.end(), tail.begin(), tail.end());
    return kept;
}

std::string FoldedIdHeader(const std::string& strName, const std::vector<std::string>& ids) {
    if (ids.empty()) return "";
    const size_t kMaxLine = 78;
    std::string out, line = strName + ": " + ids[0];
    for (size_t i = 1; i < ids.size(); ++i) {
        if (line.size() + 1 + ids[i].size() <= kMaxLine) {
            line += " " + ids[i];
            continue;
        }
        out += line + "\n";
        line = " " + ids[i];
    }
    return out + line;
}
