// ACCELERATORS resources and those compiled in from files (ICON, RT_MANIFEST).
#include <fstream>
#include <sstream>

#include "platform/resformat.h"
#include "rcparsers.h"
#include "win/winmsg.h"

namespace rc {

// key, command [, VIRTKEY | ASCII] [, NOINVERT] [, SHIFT] [, CONTROL] [, ALT]
// where key is "^X" (the control character), "x" (the character) or a number.
bool ParseAccelerators(Lexer& lx, Output& out, const std::string& name, long id, std::string* error) {
    SkipMemoryOptions(lx);
    if (!ExpectBegin(lx, error)) return false;
    platform::resfmt::Writer w;
    while (!AtBlockEnd(lx)) {
        if (lx.AtEnd()) {
            *error = "ACCELERATORS without END";
            return false;
        }
        Token at = lx.Peek();
        long key = 0;
        bool fromString = at.kind == Tok::String;
        if (fromString) {
            std::string s = lx.Next().text;
            if (s.size() == 2 && s[0] == '^') {
                key = std::toupper(static_cast<unsigned char>(s[1])) & 0x1f;
            } else if (s.size() == 1) {
                key = static_cast<unsigned char>(s[0]);
            } else {
                *error = Where(at, "accelerator key \"" + s + "\" is not one character or ^X");
                return false;
            }
        } else if (!lx.Expression(&key, error)) {
            return false;
        }
        long cmd;
        if (!ExpectComma(lx, error) || !lx.Expression(&cmd, error)) return false;
        unsigned flags = 0;
        bool ascii = false;
        while (lx.Accept(",")) {
            if (lx.Accept("VIRTKEY")) flags |= FVIRTKEY;
            else if (lx.Accept("ASCII")) ascii = true;
            else if (lx.Accept("NOINVERT")) flags |= FNOINVERT;
            else if (lx.Accept("SHIFT")) flags |= FSHIFT;
            else if (lx.Accept("CONTROL")) flags |= FCONTROL;
            else if (lx.Accept("ALT")) flags |= FALT;
            else {
                *error = Where(lx.Peek(), "accelerator option expected");
                return false;
            }
        }
        if (ascii && (flags & FVIRTKEY)) {
            *error = Where(at, "an accelerator is either VIRTKEY or ASCII");
            return false;
        }
        // A virtual key named by a letter is the capital letter's code.
        if (fromString && (flags & FVIRTKEY) && key >= 'a' && key <= 'z') key -= 'a' - 'A';
        w.U8(flags);
        w.U8(0);
        w.U16(static_cast<unsigned>(key));
        w.U16(static_cast<unsigned>(cmd));
    }
    Emit(out, 9, "Accel", name, id, w.Bytes());
    return true;
}

namespace {

// NAME TYPE [options] "file": the file (beside the script) compiled in as bytes.
bool ParseFile(Lexer& lx, Output& out, const std::string& name, long id, std::string* error, int type,
               const char* stem) {
    SkipMemoryOptions(lx);
    Token t = lx.Next();
    if (t.kind != Tok::String && t.kind != Tok::Ident) {
        *error = Where(t, std::string(stem) + " file name expected");
        return false;
    }
    std::string path = t.text;
    if (path.empty() || path[0] != '/') {
        size_t slash = t.file.rfind('/');
        if (slash != std::string::npos) path = t.file.substr(0, slash + 1) + path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = Where(t, "cannot open " + std::string(stem) + " file " + path);
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    Emit(out, type, stem, name, id, ss.str());
    return true;
}

}  // namespace

bool ParseIcon(Lexer& lx, Output& out, const std::string& name, long id, std::string* error) {
    return ParseFile(lx, out, name, id, error, 3, "Icon");
}

// NAME 24 "file" (RT_MANIFEST): the application manifest, whose active
// code page GetACP reports.
bool ParseManifest(Lexer& lx, Output& out, const std::string& name, long id, std::string* error) {
    return ParseFile(lx, out, name, id, error, 24, "Manifest");
}

}  // namespace rc
