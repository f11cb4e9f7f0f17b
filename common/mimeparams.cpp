// Parameter values of RFC 2231 (name*=charset'lang'%xx, and values in
// sections), put together and decoded for display, and the file name a
// part's header gives it.
#include <cstdlib>
#include <string>
#include <vector>

#include "charset.h"
#include "charsettext.h"

namespace charsettext {

namespace {

// The value at text[*pi]: a quoted string (unquoted) or a token.
std::string ParamValue(const std::string& text, size_t* pi) {
    size_t i = *pi;
    std::string v;
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            v += text[i];
        }
        if (i < text.size()) ++i;
    } else {
        while (i < text.size() && text[i] != ';' && !IsBlank(text[i])) v += text[i++];
    }
    *pi = i;
    return v;
}

std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        int v = s[i] == '%' ? HexByte(s, i + 1) : -1;
        if (v >= 0) {
            out += static_cast<char>(v);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

BOOL ParseParams(const std::string& strValue, std::vector<Param>& params) {
    size_t i = strValue.find(';');
    while (i < strValue.size()) {
        while (i < strValue.size() && (strValue[i] == ';' || IsBlank(strValue[i]))) ++i;
        if (i >= strValue.size()) break;
        size_t eq = strValue.find('=', i);
        if (eq == std::string::npos) return FALSE;
        std::string name;
        for (size_t k = i; k < eq; ++k)
            if (!IsBlank(strValue[k])) name += Lower(strValue[k]);
        i = eq + 1;
        while (i < strValue.size() && IsBlank(strValue[i])) ++i;
        std::string value = ParamValue(strValue, &i);
        while (i < strValue.size() && strValue[i] != ';') ++i;
        bool extended = !name.empty() && name.back() == '*';
        if (extended) name.pop_back();
        int section = -1;
        if (size_t star = name.find('*'); star != std::string::npos) {
            section = std::atoi(name.c_str() + star + 1);
            name.resize(star);
        }
        Param* p = nullptr;
        for (Param& q : params)
            if (q.strName == name) p = &q;
        if (p && section <= 0) continue;  // a repeated parameter: the first counts
        if (!p) {
            params.push_back(Param{});
            p = &params.back();
            p->strName = name;
            if (extended) {
                size_t a = value.find('\''), b = a == std::string::npos ? a : value.find('\'', a + 1);
                if (b != std::string::npos) {
                    p->strCharset = value.substr(0, a);
                    value = value.substr(b + 1);
                }
                p->bExtended = true;
            }
        }
        p->strValue += extended ? PercentDecoded(value) : value;
    }
    return TRUE;
}

// The field's value with its parameters rewritten when any of them uses
// the RFC 2231 form (name*=charset'lang'%xx, or sections name*0, name*1*);
// unchanged otherwise.
std::string DecodeParams(const std::string& strValue) {
    size_t semi = strValue.find(';');
    std::vector<Param> params;
    if (semi == std::string::npos || strValue.find("*=", semi) == std::string::npos || !ParseParams(strValue, params))
        return strValue;
    std::string out = strValue.substr(0, semi);
    for (const Param& p : params) {
        std::string shown = p.strValue;
        if (p.bExtended) {
            std::string utf8;
            if (ConvertToUTF8(p.strCharset.c_str(), p.strValue, utf8)) shown = utf8;
        }
        out += "; " + p.strName + "=\"";
        for (char c : shown) {
            if (c == '"' || c == '\\') out += '\\';
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
        out += '"';
    }
    return out;
}

}  // namespace charsettext

using namespace charsettext;

namespace {

// The value of the named parameter of one unfolded field, decoded.
std::string FieldParameter(const std::string& strField, const char* pszName) {
    std::vector<Param> params;
    size_t colon = strField.find(':');
    if (colon == std::string::npos || !ParseParams(strField.substr(colon + 1), params)) return "";
    for (const Param& p : params) {
        if (p.strName != pszName) continue;
        if (p.bExtended) {
            std::string utf8;
            return ConvertToUTF8(p.strCharset.c_str(), p.strValue, utf8) ? utf8 : p.strValue;
        }
        return DecodeHeaderText(p.strValue.c_str());
    }
    return "";
}

}  // namespace

std::string PartFileName(const std::string& strHeaderBlock) {
    std::string fromType;
    // Field by field, unfolded.
    for (size_t i = 0; i < strHeaderBlock.size();) {
        size_t j = i;
        do {
            size_t eol = strHeaderBlock.find("\r\n", j);
            j = eol == std::string::npos ? strHeaderBlock.size() : eol + 2;
        } while (j < strHeaderBlock.size() && (strHeaderBlock[j] == ' ' || strHeaderBlock[j] == '\t'));
        std::string field;
        for (size_t k = i; k < j; ++k)
            if (strHeaderBlock[k] != '\r' && strHeaderBlock[k] != '\n') field += strHeaderBlock[k];
        if (HeaderIs(field, "content-disposition:")) {
            std::string name = FieldParameter(field, "filename");
            if (!name.empty()) return name;
        } else if (HeaderIs(field, "content-type:") && fromType.empty()) {
            fromType = FieldParameter(field, "name");
        }
        i = j;
    }
    return fromType;
}
