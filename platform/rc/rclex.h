// The resource compiler's lexer: tokens of a .rc script after the small
// preprocessor (#include, #define, #ifdef/#ifndef/#if 0/#else/#endif).
#pragma once
#include <map>
#include <string>
#include <vector>

namespace rc {

enum class Tok { End, Ident, Number, String, Punct };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, punctuation, or the decoded string bytes
    long value = 0;    // numbers
    std::string file;
    int line = 0;
};

class Lexer {
public:
    explicit Lexer(std::vector<std::string> includeDirs) : m_includeDirs(std::move(includeDirs)) {}
    // Reads the file and everything it includes into the token stream.
    bool Load(const std::string& path, std::string* error);

    const Token& Peek(size_t ahead = 0) const;
    Token Next();
    bool Accept(const std::string& identOrPunct);  // case-insensitive for identifiers
    bool AtEnd() const { return Peek().kind == Tok::End; }

    // An expression of numbers, #defined names, ( ), |, +, -, ~ and NOT.
    bool Expression(long* value, std::string* error);
    // One operand of an expression (a number, a name, a parenthesised expression, -x, ~x).
    bool Term(long* value, std::string* error) { return Primary(value, error); }
    const std::map<std::string, std::string>& Defines() const { return m_defines; }

private:
    bool LoadFile(const std::string& path, int depth, std::string* error);
    bool Tokenize(const std::string& text, const std::string& file, int depth, std::string* error);
    bool Primary(long* value, std::string* error);
    std::string FindInclude(const std::string& name, const std::string& fromFile) const;

    std::vector<std::string> m_includeDirs;
    std::map<std::string, std::string> m_defines;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

bool IEquals(const std::string& a, const std::string& b);

}  // namespace rc
