// MENU resources: POPUP, MENUITEM and MENUITEM SEPARATOR with their options.
#include "platform/resformat.h"
#include "rcparsers.h"
#include "win/winmsg.h"

namespace rc {
namespace {

struct Item {
    unsigned flags = 0;
    long id = 0;
    std::string text;
    std::vector<Item> children;
};

bool ParseLevel(Lexer& lx, std::vector<Item>* items, int depth, std::string* error) {
    if (depth > 16) {
        *error = Where(lx.Peek(), "menus nested too deeply");
        return false;
    }
    if (!ExpectBegin(lx, error)) return false;
    for (;;) {
        if (AtBlockEnd(lx)) return true;
        if (lx.AtEnd()) {
            *error = "MENU without END";
            return false;
        }
        Item it;
        Token kw = lx.Next();
        if (IEquals(kw.text, "MENUITEM")) {
            if (lx.Accept("SEPARATOR")) {
                it.flags = MF_SEPARATOR;
                items->push_back(it);
                continue;
            }
            if (!ExpectString(lx, &it.text, error) || !ExpectComma(lx, error) || !lx.Expression(&it.id, error))
                return false;
        } else if (IEquals(kw.text, "POPUP")) {
            it.flags = MF_POPUP;
            if (!ExpectString(lx, &it.text, error)) return false;
        } else {
            *error = Where(kw, "MENUITEM or POPUP expected");
            return false;
        }
        // Options, with or without commas between them.
        for (;;) {
            lx.Accept(",");
            if (lx.Accept("GRAYED")) it.flags |= MF_GRAYED;
            else if (lx.Accept("INACTIVE")) it.flags |= MF_DISABLED;
            else if (lx.Accept("CHECKED")) it.flags |= MF_CHECKED;
            else if (lx.Accept("MENUBREAK")) it.flags |= MF_MENUBREAK;
            else if (lx.Accept("MENUBARBREAK")) it.flags |= MF_MENUBARBREAK;
            else if (lx.Accept("HELP")) it.flags |= MF_HELP;
            else break;
        }
        if ((it.flags & MF_POPUP) && !ParseLevel(lx, &it.children, depth + 1, error)) return false;
        items->push_back(std::move(it));
    }
}

void Write(const std::vector<Item>& items, platform::resfmt::Writer& w) {
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        bool last = i + 1 == items.size();
        w.U16(it.flags | (last ? platform::resfmt::kMenuEnd : 0));
        if (!(it.flags & MF_POPUP)) w.U16(static_cast<unsigned>(it.id));
        w.Str(it.text);
        if (it.flags & MF_POPUP) {
            if (it.children.empty()) {
                // An empty pop-up still needs a level: one inert separator.
                w.U16(MF_SEPARATOR | platform::resfmt::kMenuEnd);
                w.U16(0);
                w.Str("");
            } else {
                Write(it.children, w);
            }
        }
    }
}

}  // namespace

bool ParseMenu(Lexer& lx, Output& out, const std::string& name, long id, std::string* error) {
    SkipMemoryOptions(lx);
    std::vector<Item> items;
    if (!ParseLevel(lx, &items, 0, error)) return false;
    platform::resfmt::Writer w;
    Write(items, w);
    Emit(out, 4, "Menu", name, id, w.Bytes());
    return true;
}

}  // namespace rc
