// The resource compiler's lexer and preprocessor.
#include "rclex.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace rc {

bool IEquals(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Drops /* */ and // comments, keeping strings and line numbers intact.
std::string StripComments(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    bool inString = false;
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < in.size()) {
                out += in[++i];
            } else if (c == '"') {
                if (i + 1 < in.size() && in[i + 1] == '"') out += in[++i];
                else inString = false;
            } else if (c == '\n') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
            while (i < in.size() && in[i] != '\n') ++i;
            if (i < in.size()) out += '\n';
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
            i += 2;
            while (i + 1 < in.size() && !(in[i] == '*' && in[i + 1] == '/')) {
                if (in[i] == '\n') out += '\n';
                ++i;
            }
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Lexer::FindInclude(const std::string& name, const std::string& fromFile) const {
    std::vector<std::string> dirs;
    size_t slash = fromFile.rfind('/');
    dirs.push_back(slash == std::string::npos ? "." : fromFile.substr(0, slash));
    dirs.insert(dirs.end(), m_includeDirs.begin(), m_includeDirs.end());
    for (const std::string& d : dirs) {
        std::string p = d + "/" + name;
        if (std::ifstream(p).good()) return p;
    }
    return "";
}

bool Lexer::Load(const std::string& path, std::string* error) { return LoadFile(path, 0, error); }

bool Lexer::LoadFile(const std::string& path, int depth, std::string* error) {
    if (depth > 16) {
        *error = path + ": includes nested too deeply";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return Tokenize(StripComments(ss.str()), path, depth, error);
}

bool Lexer::Tokenize(const std::string& text, const std::string& file, int depth, std::string* error) {
    // Headers (.h) contribute only their #defines.
    bool headerOnly = file.size() > 2 && (file.compare(file.size() - 2, 2, ".h") == 0);
    std::vector<bool> active{true};  // #if nesting
    int line = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string raw = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++line;
        std::string t = Trim(raw);
        if (!t.empty() && t[0] == '#') {
            std::istringstream ds(t.substr(1));
            std::string dir;
            ds >> dir;
            std::string rest;
            std::getline(ds, rest);
            rest = Trim(rest);
            bool on = active.back();
            if (dir == "ifdef" || dir == "ifndef") {
                bool def = m_defines.count(rest) > 0;
                active.push_back(on && (dir == "ifdef" ? def : !def));
            } else if (dir == "if") {
                active.push_back(on && rest != "0");
            } else if (dir == "else") {
                if (active.size() < 2) { *error = file + ":" + std::to_string(line) + ": #else without #if"; return false; }
                bool parent = active[active.size() - 2];
                active.back() = parent && !active.back();
            } else if (dir == "endif") {
                if (active.size() < 2) { *error = file + ":" + std::to_string(line) + ": #endif without #if"; return false; }
                active.pop_back();
            } else if (!on) {
                // skipped
            } else if (dir == "define") {
                std::istringstream rs(rest);
                std::string name;
                rs >> name;
                std::string value;
                std::getline(rs, value);
                m_defines[name] = Trim(value);
            } else if (dir == "undef") {
                m_defines.erase(rest);
            } else if (dir == "include") {
                std::string name = rest;
                if (name.size() >= 2 && (name[0] == '"' || name[0] == '<')) name = name.substr(1, name.size() - 2);
                std::string found = FindInclude(name, file);
                if (found.empty()) {
                    // System headers of the platform (windows.h ...) carry nothing for scripts.
                    if (rest[0] == '<' || name == "windows.h" || name == "winsock.h") continue;
                    *error = file + ":" + std::to_string(line) + ": cannot find include " + name;
                    return false;
                }
                if (!LoadFile(found, depth + 1, error)) return false;
            }
            // #pragma and the rest are ignored.
            continue;
        }
        if (!active.back() || headerOnly) continue;

        for (size_t i = 0; i < raw.size();) {
            char c = raw[i];
            if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
            Token tok;
            tok.file = file;
            tok.line = line;
            if (c == '"') {
                tok.kind = Tok::String;
                ++i;
                bool closed = false;
                while (i < raw.size()) {
                    char d = raw[i];
                    if (d == '"') {
                        if (i + 1 < raw.size() && raw[i + 1] == '"') { tok.text += '"'; i += 2; continue; }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (d == '\\' && i + 1 < raw.size()) {
                        char e = raw[i + 1];
                        i += 2;
                        switch (e) {
                        case 'n': tok.text += '\n'; break;
                        case 't': tok.text += '\t'; break;
                        case 'r': tok.text += '\r'; break;
                        case 'a': tok.text += '\b'; break;  // "\a" right-aligns menu text; kept as a marker
                        case '\\': tok.text += '\\'; break;
                        case '"': tok.text += '"'; break;
                        case 'x': {
                            int v = 0, n = 0;
                            while (n < 2 && i < raw.size() && HexDigit(raw[i]) >= 0) v = v * 16 + HexDigit(raw[i++]), ++n;
                            tok.text += static_cast<char>(v);
                            break;
                        }
                        default:
                            if (e >= '0' && e <= '7') {
                                int v = e - '0', n = 1;
                                while (n < 3 && i < raw.size() && raw[i] >= '0' && raw[i] <= '7') v = v * 8 + (raw[i++] - '0'), ++n;
                                tok.text += static_cast<char>(v);
                            } else {
                                tok.text += e;
                            }
                        }
                        continue;
                    }
                    tok.text += d;
                    ++i;
                }
                if (!closed) {
                    *error = file + ":" + std::to_string(line) + ": unterminated string";
                    return false;
                }
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                tok.kind = Tok::Number;
                size_t start = i;
                while (i < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[i])))) ++i;
                tok.text = raw.substr(start, i - start);
                std::string digits = tok.text;
                while (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l' || digits.back() == 'U' || digits.back() == 'u')) digits.pop_back();
                tok.value = std::strtol(digits.c_str(), nullptr, 0);
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                tok.kind = Tok::Ident;
                size_t start = i;
                while (i < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[i])) || raw[i] == '_')) ++i;
                tok.text = raw.substr(start, i - start);
            } else {
                tok.kind = Tok::Punct;
                tok.text = std::string(1, c);
                ++i;
            }
            m_tokens.push_back(tok);
        }
    }
    (void)depth;
    return true;
}

const Token& Lexer::Peek(size_t ahead) const {
    static const Token end;
    return m_pos + ahead < m_tokens.size() ? m_tokens[m_pos + ahead] : end;
}

Token Lexer::Next() {
    Token t = Peek();
    if (m_pos < m_tokens.size()) ++m_pos;
    return t;
}

bool Lexer::Accept(const std::string& s) {
    const Token& t = Peek();
    if ((t.kind == Tok::Ident && IEquals(t.text, s)) || (t.kind == Tok::Punct && t.text == s)) {
        ++m_pos;
        return true;
    }
    return false;
}

bool Lexer::Primary(long* value, std::string* error) {
    Token t = Next();
    if (t.kind == Tok::Number) {
        *value = t.value;
        return true;
    }
    if (t.kind == Tok::Punct && t.text == "(") {
        if (!Expression(value, error)) return false;
        if (!Accept(")")) {
            *error = t.file + ":" + std::to_string(t.line) + ": ')' expected";
            return false;
        }
        return true;
    }
    if (t.kind == Tok::Punct && (t.text == "-" || t.text == "~")) {
        long v;
        if (!Primary(&v, error)) return false;
        *value = t.text == "-" ? -v : ~v;
        return true;
    }
    if (t.kind == Tok::Ident && IEquals(t.text, "NOT")) {
        long v;
        if (!Primary(&v, error)) return false;
        *value = ~v;
        return true;
    }
    if (t.kind == Tok::Ident) {
        auto it = m_defines.find(t.text);
        if (it != m_defines.end()) {
            // Evaluate the definition with a lexer of its own.
            Lexer sub(m_includeDirs);
            sub.m_defines = m_defines;
            sub.m_defines.erase(t.text);  // no self-recursion
            std::string e2;
            if (!sub.Tokenize(it->second, t.file, 0, &e2)) { *error = e2; return false; }
            if (sub.m_tokens.empty()) { *value = 0; return true; }
            return sub.Expression(value, error);
        }
        *error = t.file + ":" + std::to_string(t.line) + ": unknown name " + t.text;
        return false;
    }
    *error = t.file + ":" + std::to_string(t.line) + ": number expected";
    return false;
}

bool Lexer::Expression(long* value, std::string* error) {
    if (!Primary(value, error)) return false;
    for (;;) {
        const Token& t = Peek();
        if (t.kind != Tok::Punct || (t.text != "|" && t.text != "+" && t.text != "-" && t.text != "&")) return true;
        std::string op = Next().text;
        bool clear = op == "|" && Accept("NOT");  // "| NOT X" removes the bits of X
        long rhs;
        if (!Primary(&rhs, error)) return false;
        if (clear) {
            *value &= ~rhs;
            continue;
        }
        if (op == "|") *value |= rhs;
        else if (op == "+") *value += rhs;
        else if (op == "-") *value -= rhs;
        else *value &= rhs;
    }
}

}  // namespace rc
