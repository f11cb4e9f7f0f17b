// The user's signature (see signature.h).
#include "signature.h"

#include "cptext.h"
#include "win/textfile.h"

namespace {

// More than a signature: a file chosen by mistake.
const size_t kMaxSignature = 16 * 1024;

}  // namespace

BOOL ReadSignature(LPCSTR pszPath, std::string* pstrSignature) {
    // Cleared first, so every FALSE return leaves an empty signature.
    pstrSignature->clear();
    TextIFStream in(pszPath, std::ios::in | std::ios::binary);
    if (!in.is_open()) return FALSE;
    // One byte above the limit: if that byte gets filled, the file is too large.
    std::string str(kMaxSignature + 1, '\0');
    in.read(&str[0], static_cast<std::streamsize>(str.size()));
    // A file shorter than the buffer sets the fail bit as well as the end bit, so only bad() means
    // a read error.
    if (in.bad() || static_cast<size_t>(in.gcount()) > kMaxSignature) return FALSE;
    str.resize(static_cast<size_t>(in.gcount()));
    std::string text;
    for (size_t i = 0; i < str.size(); ++i) {
        char c = str[i];
        if (c == '\r' || c == '\n') {
            text += "\r\n";
            // The LF of a CR LF pair is skipped, so the pair gives one line end; a lone CR or LF
            // gives one too.
            if (c == '\r' && i + 1 < str.size() && str[i + 1] == '\n') ++i;
        } else if (c != '\0') {
            text += c;
        }
    }
    text = UTF8ToCodePage(text);
    // WithSignature adds its own "-- " line, so one here would appear twice.
    if (text.rfind("-- \r\n", 0) == 0) text.erase(0, 5);
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    *pstrSignature = text;
    return TRUE;
}

// "Hi" with the caret at 0 gives "Hi", an empty line, "-- " and the signature; with the caret at
// 2, the text's end, one more empty line comes before them. A negative iCaret turns into a huge
// size_t and counts as the end.
std::string WithSignature(const std::string& strText, long iCaret, const std::string& strSignature) {
    std::string out = strText;
    if (!out.empty() && (out.size() < 2 || out.substr(out.size() - 2) != "\r\n")) out += "\r\n";
    // The caret's line stays a line of its own, above the empty line.
    if (static_cast<size_t>(iCaret) >= strText.size()) out += "\r\n";
    return out + "\r\n-- \r\n" + strSignature;
}
