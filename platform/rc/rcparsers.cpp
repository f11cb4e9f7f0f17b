// The table of resource-type parsers (types not listed are skipped with a
// warning) and the pieces of syntax they share.
#include "rcparsers.h"

namespace rc {

std::map<std::string, ResourceParser> ResourceParsers() {
    return {
        {"MENU", ParseMenu},
        {"DIALOG", ParseDialog},
        {"DIALOGEX", ParseDialogEx},
        {"ACCELERATORS", ParseAccelerators},
        {"ICON", ParseIcon},
        {"24", ParseManifest},
        {"RT_MANIFEST", ParseManifest},
    };
}

void Emit(Output& out, int type, const std::string& stem, const std::string& name, long id, const std::string& bytes) {
    std::string sym = out.NewSymbol(stem);
    out.data += "const char " + sym + "[] = " + CLiteral(bytes) + ";\n";
    out.entries.push_back(std::to_string(type) + ", " + EntryName(name, id) + ", " + sym + ", " +
                          std::to_string(bytes.size()));
}

std::string Where(const Token& t, const std::string& what) { return t.file + ":" + std::to_string(t.line) + ": " + what; }

bool ParseStyle(Lexer& lx, long defaults, long* style, std::string* error) {
    long s = defaults;
    do {
        bool clear = lx.Accept("NOT");
        long v;
        if (!lx.Term(&v, error)) return false;
        if (clear) s &= ~v;
        else s |= v;
    } while (lx.Accept("|"));
    *style = s;
    return true;
}

void SkipMemoryOptions(Lexer& lx) {
    static const char* kOptions[] = {"DISCARDABLE", "MOVEABLE", "FIXED", "PRELOAD", "LOADONCALL", "PURE", "IMPURE", "SHARED", "NONSHARED"};
    for (bool again = true; again;) {
        again = false;
        for (const char* o : kOptions)
            if (lx.Accept(o)) again = true;
    }
}

bool ExpectBegin(Lexer& lx, std::string* error) {
    if (lx.Accept("BEGIN") || lx.Accept("{")) return true;
    *error = Where(lx.Peek(), "BEGIN expected");
    return false;
}

bool AtBlockEnd(Lexer& lx) { return lx.Accept("END") || lx.Accept("}"); }

bool ExpectComma(Lexer& lx, std::string* error) {
    if (lx.Accept(",")) return true;
    *error = Where(lx.Peek(), "',' expected");
    return false;
}

bool ExpectString(Lexer& lx, std::string* text, std::string* error) {
    Token t = lx.Next();
    if (t.kind != Tok::String) {
        *error = Where(t, "string expected");
        return false;
    }
    *text = t.text;
    return true;
}

}  // namespace rc
