// A header field, and a whole message, as a window shows them in UTF-8
// (see charset.h).
#include <cstring>
#include <string>
#include <vector>

#include "charset.h"
#include "charsettext.h"

namespace charsettext {

bool HeaderIs(const std::string& field, const char* pszName) {
    size_t n = std::strlen(pszName);
    if (field.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(field[i]) != Lower(pszName[i])) return false;
    return true;
}

}  // namespace charsettext

using namespace charsettext;

std::string DecodeHeaderField(const std::string& strField) {
    // Unfolded: a line end before a blank goes; the last line end is kept
    // apart.
    std::string body = strField;
    std::string ending;
    if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0) {
        ending = "\r\n";
        body.resize(body.size() - 2);
    }
    if (body.find("=?") == std::string::npos && body.find("*=") == std::string::npos) return strField;
    std::string unfolded;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            ++i;
            continue;
        }
        unfolded += body[i];
    }
    std::string decoded = DecodeHeaderText(unfolded.c_str());
    if (HeaderIs(decoded, "content-type:") || HeaderIs(decoded, "content-disposition:")) {
        size_t colon = decoded.find(':');
        decoded = decoded.substr(0, colon + 1) + DecodeParams(decoded.substr(colon + 1));
    }
    return decoded == unfolded ? strField : decoded + ending;
}

std::string MessageForDisplay(const std::string& strMessage) {
    size_t nEnd = strMessage.find("\r\n\r\n");
    size_t nBody = nEnd == std::string::npos ? strMessage.size() : nEnd + 4;
    std::string out;
    std::string charset;
    // Field by field: a line that does not begin with a blank starts one.
    for (size_t i = 0; i < nBody;) {
        size_t j = i;
        do {
            size_t eol = strMessage.find("\r\n", j);
            j = eol == std::string::npos || eol + 2 > nBody ? nBody : eol + 2;
        } while (j < nBody && (strMessage[j] == ' ' || strMessage[j] == '\t'));
        std::string field = strMessage.substr(i, j - i);
        if (HeaderIs(field, "content-type:")) {
            std::string unfolded;
            for (char c : field)
                if (c != '\r' && c != '\n') unfolded += c;
            std::vector<Param> params;
            if (ParseParams(unfolded, params))
                for (const Param& p : params)
                    if (p.strName == "charset") charset = p.strValue;
        }
        out += DecodeHeaderField(field);
        i = j;
    }
    std::string body = strMessage.substr(nBody);
    if (!ConvertToUTF8(charset.c_str(), body, out)) out += body;
    return out;
}
