// DIALOG and DIALOGEX resources: the header statements (STYLE, EXSTYLE,
// CAPTION, FONT, MENU, CLASS) and the control statements.
#include <cstring>

#include "platform/resformat.h"
#include "rcparsers.h"
#include "win/winmsg.h"

namespace rc {
namespace {

struct Control {
    long style = 0, exStyle = 0, x = 0, y = 0, cx = 0, cy = 0, id = 0;
    std::string cls, text;
};

// Statements of the form KEYWORD ["text",] id, x, y, cx, cy [, style [, exstyle]].
struct Kind {
    const char* keyword;
    const char* cls;
    bool hasText;
    long defaults;  // besides WS_CHILD | WS_VISIBLE
};

const Kind kKinds[] = {
    {"LTEXT", "STATIC", true, SS_LEFT | WS_GROUP},
    {"RTEXT", "STATIC", true, SS_RIGHT | WS_GROUP},
    {"CTEXT", "STATIC", true, SS_CENTER | WS_GROUP},
    {"EDITTEXT", "EDIT", false, ES_LEFT | WS_BORDER | WS_TABSTOP},
    {"PUSHBUTTON", "BUTTON", true, BS_PUSHBUTTON | WS_TABSTOP},
    {"DEFPUSHBUTTON", "BUTTON", true, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"GROUPBOX", "BUTTON", true, BS_GROUPBOX},
    {"LISTBOX", "LISTBOX", false, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
    {"CHECKBOX", "BUTTON", true, BS_CHECKBOX | WS_TABSTOP},
    {"AUTOCHECKBOX", "BUTTON", true, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"RADIOBUTTON", "BUTTON", true, BS_RADIOBUTTON},
    {"AUTORADIOBUTTON", "BUTTON", true, BS_AUTORADIOBUTTON},
};

bool Numbers(Lexer& lx, long* const* out, int n, std::string* error) {
    for (int i = 0; i < n; ++i) {
        if (i > 0 && !ExpectComma(lx, error)) return false;
        if (!lx.Expression(out[i], error)) return false;
    }
    return true;
}

// ["text" or a number,] the text of a CONTROL or a kind with text.
bool Text(Lexer& lx, std::string* text, std::string* error) {
    if (lx.Peek().kind == Tok::String) return ExpectString(lx, text, error);
    long v;  // an icon named by number: kept as "#n"
    if (!lx.Expression(&v, error)) return false;
    *text = "#" + std::to_string(v);
    return true;
}

bool ParseControl(Lexer& lx, Control* c, std::string* error) {
    Token kw = lx.Next();
    if (IEquals(kw.text, "CONTROL")) {
        // CONTROL "text", id, class, style, x, y, cx, cy [, exstyle]
        if (!Text(lx, &c->text, error) || !ExpectComma(lx, error) || !lx.Expression(&c->id, error) ||
            !ExpectComma(lx, error))
            return false;
        Token cls = lx.Next();
        if (cls.kind != Tok::String && cls.kind != Tok::Ident) {
            *error = Where(cls, "control class expected");
            return false;
        }
        c->cls = cls.text;
        if (!ExpectComma(lx, error) || !ParseStyle(lx, WS_CHILD | WS_VISIBLE, &c->style, error) ||
            !ExpectComma(lx, error))
            return false;
        long* box[] = {&c->x, &c->y, &c->cx, &c->cy};
        if (!Numbers(lx, box, 4, error)) return false;
        if (lx.Accept(",") && !ParseStyle(lx, 0, &c->exStyle, error)) return false;
        return true;
    }
    for (const Kind& k : kKinds) {
        if (!IEquals(kw.text, k.keyword)) continue;
        c->cls = k.cls;
        if (k.hasText && (!Text(lx, &c->text, error) || !ExpectComma(lx, error))) return false;
        long* nums[] = {&c->id, &c->x, &c->y, &c->cx, &c->cy};
        if (!Numbers(lx, nums, 5, error)) return false;
        c->style = WS_CHILD | WS_VISIBLE | k.defaults;
        if (lx.Accept(",") && !ParseStyle(lx, c->style, &c->style, error)) return false;
        if (lx.Accept(",") && !ParseStyle(lx, 0, &c->exStyle, error)) return false;
        return true;
    }
    *error = Where(kw, "unknown dialog statement " + kw.text);
    return false;
}

bool Parse(Lexer& lx, Output& out, const std::string& name, long id, bool ex, std::string* error) {
    SkipMemoryOptions(lx);
    long x, y, cx, cy;
    long* box[] = {&x, &y, &cx, &cy};
    if (!Numbers(lx, box, 4, error)) return false;
    long help;
    if (ex && lx.Accept(",") && !lx.Expression(&help, error)) return false;

    long style = WS_POPUP | WS_BORDER | WS_SYSMENU, exStyle = 0, pointSize = 0;
    bool styled = false;
    std::string caption, face;
    for (;;) {
        if (lx.Accept("STYLE")) {
            if (!ParseStyle(lx, 0, &style, error)) return false;
            styled = true;
        } else if (lx.Accept("EXSTYLE")) {
            if (!ParseStyle(lx, 0, &exStyle, error)) return false;
        } else if (lx.Accept("CAPTION")) {
            if (!ExpectString(lx, &caption, error)) return false;
            if (!styled) style |= WS_CAPTION;
        } else if (lx.Accept("FONT")) {
            if (!lx.Expression(&pointSize, error) || !ExpectComma(lx, error) || !ExpectString(lx, &face, error))
                return false;
            long ignored;  // DIALOGEX: weight, italic, character set
            while (lx.Accept(","))
                if (!lx.Expression(&ignored, error)) return false;
        } else if (lx.Accept("MENU") || lx.Accept("CLASS")) {
            lx.Next();  // the programs' dialogs have neither; accepted and ignored
        } else if (lx.Accept("CHARACTERISTICS") || lx.Accept("VERSION")) {
            long ignored;
            if (!lx.Expression(&ignored, error)) return false;
        } else if (lx.Accept("LANGUAGE")) {
            long ignored;
            if (!lx.Expression(&ignored, error) || !ExpectComma(lx, error) || !lx.Expression(&ignored, error))
                return false;
        } else {
            break;
        }
    }
    if (pointSize) style |= DS_SETFONT;
    if (!ExpectBegin(lx, error)) return false;
    std::vector<Control> controls;
    while (!AtBlockEnd(lx)) {
        if (lx.AtEnd()) {
            *error = "DIALOG without END";
            return false;
        }
        Control c;
        if (!ParseControl(lx, &c, error)) return false;
        controls.push_back(c);
    }

    platform::resfmt::Writer w;
    w.U32(static_cast<uint32_t>(style));
    w.U32(static_cast<uint32_t>(exStyle));
    for (long v : {x, y, cx, cy}) w.U16(static_cast<unsigned>(v));
    w.U16(static_cast<unsigned>(pointSize));
    w.U16(static_cast<unsigned>(controls.size()));
    w.Str(caption);
    w.Str(face);
    for (const Control& c : controls) {
        w.U32(static_cast<uint32_t>(c.style));
        w.U32(static_cast<uint32_t>(c.exStyle));
        for (long v : {c.x, c.y, c.cx, c.cy}) w.U16(static_cast<unsigned>(v));
        w.U32(static_cast<uint32_t>(c.id));
        w.Str(c.cls);
        w.Str(c.text);
    }
    Emit(out, 5, "Dialog", name, id, w.Bytes());
    return true;
}

}  // namespace

bool ParseDialog(Lexer& lx, Output& out, const std::string& name, long id, std::string* error) {
    return Parse(lx, out, name, id, false, error);
}

bool ParseDialogEx(Lexer& lx, Output& out, const std::string& name, long id, std::string* error) {
    return Parse(lx, out, name, id, true, error);
}

}  // namespace rc
