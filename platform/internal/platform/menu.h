// Menus and accelerator tables as the layer keeps them: a tree of items
// behind each HMENU, read by the UI half to draw menu bars and pop-ups.
// Internal to the layer; programs use the menu calls of win/winuser.h.
#pragma once
#include <string>
#include <vector>

#include "windows.h"

namespace platform {

struct MenuItem {
    UINT flags = 0;        // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED
    UINT id = 0;           // the command (0 for pop-ups and separators)
    std::string text;      // "&"-marked, an accelerator text after "\t"
    HMENU popup = nullptr; // the pop-up's own menu
};

struct MenuRecord {
    std::vector<MenuItem> items;
};

MenuRecord* FindMenuRecord(HMENU hmenu);

struct AccelTable {
    std::vector<ACCEL> entries;
};

AccelTable* FindAccelTable(HACCEL haccel);

// Extra key state that the UI half packs into the lParam of WM_KEYDOWN,
// WM_CHAR and their system forms, above the 32 bits that the platform
// defines: the character (bits 32-39), the modifiers held (40-42) and a
// sequence number of the toolkit's key event (48-63).
constexpr int kKeyCharShift = 32;
constexpr int kKeyShiftBit = 40;
constexpr int kKeyControlBit = 41;
constexpr int kKeyAltBit = 42;
constexpr int kKeySeqShift = 48;

inline bool KeyHeld(LPARAM lParam, int bit) { return ((static_cast<uint64_t>(lParam) >> bit) & 1) != 0; }

}  // namespace platform
