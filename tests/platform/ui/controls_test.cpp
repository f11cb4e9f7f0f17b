// The list box and edit controls: their messages, text in the code page, limits and the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <string>
#include <vector>

#include "uitest.h"

namespace {

// Drives list box and edit controls through window messages and compares the answers with the Qt
// widgets, the clipboard and the notifications sent. Controls are children of one parent window,
// whose procedure adds each WM_COMMAND to this list; the fixture empties it before a test, and
// tests empty it again before a step whose notifications matter. The two builds pack message
// parameters differently and use different code pages, one byte per character for WIN16 and UTF-8
// otherwise, so helpers and some expected values depend on WIN16.
std::vector<std::pair<int, int>> g_notes;  // (control id, code)

LRESULT ParentProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
#if defined(WIN16)
        // In 16-bit messages wParam is the whole id, and the code shares lParam with the control's
        // handle.
        g_notes.emplace_back(static_cast<int>(wParam), HIWORD(lParam));
#else
        // A 32-bit handle fills lParam, so the id and the code share wParam, low and high word.
        g_notes.emplace_back(LOWORD(wParam), HIWORD(wParam));
#endif
        return 0;
    }
    return DefWindowProc(h, msg, wParam, lParam);
}

class Controls : public UiTest {
protected:
    void SetUp() override {
        WNDCLASS wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = platform::AppInstance();
        wc.lpszClassName = "CTLPARENT";
        RegisterClass(&wc);
        parent = CreateWindow("CTLPARENT", "Controls", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                              platform::AppInstance(), nullptr);
        ASSERT_NE(parent, nullptr);
        ShowWindow(parent, SW_SHOW);
        g_notes.clear();
    }
    HWND Make(const char* cls, DWORD style, int id) {
        return CreateWindow(cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 100, parent,
                            reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), platform::AppInstance(), nullptr);
    }
    std::string Text(HWND h) {
        std::string s(static_cast<size_t>(GetWindowTextLength(h)) + 1, '\0');
        s.resize(static_cast<size_t>(GetWindowText(h, s.data(), static_cast<int>(s.size()))));
        return s;
    }
    bool Noted(int id, int code) {
        for (auto& n : g_notes)
            if (n.first == id && n.second == code) return true;
        return false;
    }
    static LPARAM Str(const char* s) { return reinterpret_cast<LPARAM>(s); }
    static LPARAM Sel(int a, int b) {
#if defined(WIN16)
        return MAKELPARAM(a, b);
#else
        (void)a;
        return b;
#endif
    }
    static WPARAM SelW(int a) {
#if defined(WIN16)
        (void)a;
        return 0;
#else
        return static_cast<WPARAM>(a);
#endif
    }
    // Opens the widget's own right-button menu and chooses the item whose
    // text begins so.
    static void ChooseFromMenu(HWND h, const char* item) {
        QWidget* w = platform::UiWidget(h);
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(w, &ev);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text().startsWith(QLatin1String(item))) a->trigger();
        menu->close();
        Settle();
    }
    HWND parent = nullptr;
};

// The 128 bytes in rising order. In UTF-8 no lead byte among them is followed by a continuation
// byte, so each one is invalid by itself, which makes this the hardest text to carry through
// unchanged.
std::string AllHighBytes() {
    std::string s;
    for (int b = 0x80; b <= 0xff; ++b) s += static_cast<char>(b);
    return s;
}

TEST_F(Controls, ListBoxMessages) {
    HWND lb = Make("LISTBOX", LBS_NOTIFY | LBS_SORT | WS_VSCROLL, 7);
    ASSERT_NE(lb, nullptr);
    struct Case { UINT msg; WPARAM w; LPARAM l; LRESULT want; };
    // The rows run in order on one list, so each answer depends on the rows above it. After the
    // three additions the list is Apple, banana, pear: index 2 has length 4 and index 3 is past
    // the end. Selecting index 5 fails and also clears the selection made before.
    const Case cases[] = {
        {LB_GETCURSEL, 0, 0, LB_ERR},
        {LB_ADDSTRING, 0, Str("pear"), 0},
        {LB_ADDSTRING, 0, Str("Apple"), 0},
        {LB_ADDSTRING, 0, Str("banana"), 1},  // sorted without regard to case
        {LB_GETCOUNT, 0, 0, 3},
        {LB_GETTEXTLEN, 2, 0, 4},
        {LB_GETTEXTLEN, 3, 0, LB_ERR},
        {LB_SETCURSEL, 1, 0, 1},
        {LB_GETCURSEL, 0, 0, 1},
        {LB_SETCURSEL, 5, 0, LB_ERR},
        {LB_GETCURSEL, 0, 0, LB_ERR},
        {LB_RESETCONTENT, 0, 0, 0},
        {LB_GETCOUNT, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessage(lb, c.msg, c.w, c.l), c.want) << "message " << std::hex << c.msg << " " << c.w;
        // Matches the row that adds "banana", the last addition, when "Apple" must already have
        // moved to the top.
        if (c.msg == LB_ADDSTRING && c.want == 1) {
            char buf[16];
            EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 5);
            EXPECT_STREQ(buf, "Apple");
        }
    }
    EXPECT_FALSE(Noted(7, LBN_SELCHANGE)) << "selection by message is not notified";

    // Every byte 0x80-0xFF comes back as it went in.
    std::string high = AllHighBytes();
    // The list was emptied by the last row, so this string is item 0.
    SendMessage(lb, LB_ADDSTRING, 0, Str(high.c_str()));
    std::string back(200, '\0');
    back.resize(static_cast<size_t>(SendMessage(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(back.data()))));
    EXPECT_EQ(back, high);

    // A double click is LBN_DBLCLK to the parent.
    auto* w = qobject_cast<QListWidget*>(platform::UiWidget(lb));
    ASSERT_NE(w, nullptr);
    // Emitting the widget's signal stands in for a mouse double click, so the test does not depend
    // on where the item is drawn.
    emit w->itemDoubleClicked(w->item(0));
    EXPECT_TRUE(Noted(7, LBN_DBLCLK));
}

// A line wider than the list box is cut at its edge, as the fixed-width
// summary lines are (their columns end in blanks): no ellipsis is drawn
// there to suggest text that is not.
TEST_F(Controls, ListBoxLinesWiderThanTheBoxAreCutNotEllipsized) {
    HWND lb = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(8), platform::AppInstance(), nullptr);
    ASSERT_NE(lb, nullptr);
    SendMessage(lb, WM_SETFONT, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(GetStockObject(SYSTEM_FIXED_FONT))),
                FALSE);
    // 305 characters are wider than the 200 pixels given below even at one pixel each, so the line
    // has to be cut.
    const std::string line = "short" + std::string(300, ' ');
    SendMessage(lb, LB_ADDSTRING, 0, Str(line.c_str()));
    MoveWindow(lb, 0, 0, 200, 100, TRUE);
    Settle();
    auto* w = qobject_cast<QListWidget*>(platform::UiWidget(lb));
    ASSERT_NE(w, nullptr);
    QImage shot = w->viewport()->grab().toImage();
    // The item's rectangle can reach past what is visible. Limiting it to the picture keeps the
    // pixel reads below inside the image.
    const QRect first = w->visualItemRect(w->item(0)).intersected(shot.rect());
    // The strip examined starts 40 pixels from the right edge. With more than 100 pixels of width
    // it lies wholly to the right of the middle column it is compared with.
    ASSERT_GT(first.width(), 100);
    // The right end of the line, as far as the box shows it, holds only
    // blanks: each row there looks as it does in the blank middle of the line
    // (the item's frame at its very edge left out).
    const int middle = first.center().x();
    // Counts differing pixels. Each is compared with one in its own row, so shading that changes
    // from row to row is not taken for text.
    int inked = 0;
    for (int x = first.right() - 40; x <= first.right() - 4; ++x)
        for (int y = first.top(); y <= first.bottom(); ++y)
            if (shot.pixel(x, y) != shot.pixel(middle, y)) inked++;
    EXPECT_EQ(inked, 0) << "something is drawn at the end of a line of blanks";
}

TEST_F(Controls, MultiLineEditMessages) {
    HWND e = Make("EDIT", ES_MULTILINE | WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL, 3);
    ASSERT_NE(e, nullptr);
    SetWindowText(e, "first\r\nsecond line\r\n\r\nlast");
    EXPECT_EQ(Text(e), "first\r\nsecond line\r\n\r\nlast") << "line ends are CR LF in the API";
    struct Case { UINT msg; WPARAM w; LPARAM l; LRESULT want; };
    const Case cases[] = {
        {WM_GETTEXTLENGTH, 0, 0, 26},
        {EM_GETLINECOUNT, 0, 0, 4},
        {EM_LINEINDEX, 0, 0, 0},
        {EM_LINEINDEX, 1, 0, 7},
        {EM_LINEINDEX, 2, 0, 20},
        {EM_LINEINDEX, 3, 0, 22},
        {EM_LINEINDEX, 4, 0, -1},
        {EM_LINELENGTH, 7, 0, 11},
        {EM_LINELENGTH, 18, 0, 11},
        {EM_LINELENGTH, 20, 0, 0},
        {EM_LINELENGTH, 22, 0, 4},
        {EM_LINEFROMCHAR, 24, 0, 3},
        {EM_LINEFROMCHAR, 6, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(e, c.msg, c.w, c.l), c.want) << "message " << std::hex << c.msg << " " << std::dec << c.w;

    char line[32];
    // EM_GETLINE reads the buffer's size from its first two bytes, so they must be set before the
    // call. The text comes back without a NUL, and the returned count marks its end.
    WORD size = sizeof line;
    std::memcpy(line, &size, sizeof size);
    LRESULT n = SendMessage(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line));
    EXPECT_EQ(std::string(line, static_cast<size_t>(n)), "second line");

    // Select "second" and replace it: offsets count CR LF as two.
    SendMessage(e, EM_SETSEL, SelW(7), Sel(7, 13));
    // The answer packs the selection into one value, start in the low word and end in the high
    // word.
    LRESULT sel = SendMessage(e, EM_GETSEL, 0, 0);
    EXPECT_EQ(LOWORD(sel), 7);
    EXPECT_EQ(HIWORD(sel), 13);
    // Drops what setting the text may have noted, so that the EN_CHANGE found below comes from the
    // replacement.
    g_notes.clear();
    SendMessage(e, EM_REPLACESEL, 0, Str("2nd\r\nbroken"));
    EXPECT_EQ(Text(e), "first\r\n2nd\r\nbroken line\r\n\r\nlast");
    EXPECT_TRUE(Noted(3, EN_CHANGE));
    // The selection began at 7 and the new text is 3 + 2 + 6 = 11 bytes with its CR LF, so the
    // caret stands at 18.
    EXPECT_EQ(LOWORD(SendMessage(e, EM_GETSEL, 0, 0)), 18) << "the caret follows the inserted text";

    // All text selected and replaced by nothing; then bytes 0x80-0xFF round trip.
    SendMessage(e, EM_SETSEL, SelW(0), Sel(0, -1));
    SendMessage(e, EM_REPLACESEL, 0, Str(""));
    EXPECT_EQ(GetWindowTextLength(e), 0);
    std::string high = AllHighBytes() + "\r\n" + AllHighBytes();
    SetWindowText(e, high.c_str());
    EXPECT_EQ(Text(e), high);
    SendMessage(e, EM_SETREADONLY, TRUE, 0);
    // The message must also change the window's style, where a program can look for the read-only
    // bit.
    EXPECT_TRUE(GetWindowLong(e, GWL_STYLE) & ES_READONLY);
}

// EM_REPLACESEL's wParam says whether the replacement can be undone: one
// that cannot leaves nothing to undo (and the control keeps no history of
// a long text shown piece by piece); one that can is undone by WM_UNDO.
TEST_F(Controls, AReplacementThatCannotBeUndoneLeavesNothingToUndo) {
    HWND e = Make("EDIT", ES_MULTILINE, 30);
    SendMessage(e, EM_REPLACESEL, TRUE, Str("typed"));
    EXPECT_TRUE(SendMessage(e, EM_CANUNDO, 0, 0));
    SendMessage(e, EM_REPLACESEL, FALSE, Str(" shown\r\nmore"));
    EXPECT_EQ(Text(e), "typed shown\r\nmore");
    EXPECT_FALSE(SendMessage(e, EM_CANUNDO, 0, 0));
    SendMessage(e, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "typed shown\r\nmore");
    SendMessage(e, EM_REPLACESEL, TRUE, Str("!"));
    EXPECT_TRUE(SendMessage(e, EM_CANUNDO, 0, 0));
    SendMessage(e, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "typed shown\r\nmore");
}

TEST_F(Controls, OneLineAndPasswordEdits) {
    HWND e = Make("EDIT", ES_AUTOHSCROLL | WS_BORDER, 4);
    HWND p = Make("EDIT", ES_PASSWORD, 5);
    std::string high = AllHighBytes();
    SetWindowText(e, high.c_str());
    EXPECT_EQ(Text(e), high);
    EXPECT_TRUE(Noted(4, EN_CHANGE));
    SetWindowText(p, "secret");
    EXPECT_EQ(Text(p), "secret") << "the program reads the real text";
    // Everything is selected, so the copy has something to take and fails to do so because of the
    // password style alone.
    SendMessage(p, EM_SETSEL, SelW(0), Sel(0, -1));
    // A known text on the clipboard shows that the refused copy neither replaces nor empties it.
    QApplication::clipboard()->setText("before");
    SendMessage(p, WM_COPY, 0, 0);
    EXPECT_EQ(QApplication::clipboard()->text(), QString("before")) << "a password is not copied out";
}

// Bytes that are not UTF-8 leave the program as the replacement marks they
// show as, nothing more, however the text is copied; pasted into a control
// they come back as the same bytes. (The 16-bit personality's text is one
// byte per character: the bytes go out as those characters.)
TEST_F(Controls, CopiedTextGoesOutAsShownAndComesBackWithEveryByte) {
    const std::string bytes = "caf\xe9 \xff\xfe end";
#if defined(WIN16)
    const QString shown = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
#else
    const QString shown = QString::fromUtf8("caf\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd end");
#endif
    struct Case {
        const char* what;
        DWORD style;
        bool key;  // Ctrl+C through the program's loop, else WM_COPY
        bool cut;
        bool menu = false;  // the widget's own menu, to copy and to paste
    } cases[] = {
        {"one line, its menu", 0, false, false, true},
        {"multi-line, WM_COPY", ES_MULTILINE, false, false}, {"multi-line, Ctrl+C", ES_MULTILINE, true, false},
        {"multi-line, WM_CUT", ES_MULTILINE, false, true},   {"one line, WM_COPY", 0, false, false},
        {"one line, Ctrl+C", 0, true, false},                {"one line, WM_CUT", 0, false, true},
    };
    int id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND from = Make("EDIT", c.style, id++), to = Make("EDIT", c.style, id++);
        SetWindowText(from, bytes.c_str());
        SendMessage(from, EM_SETSEL, SelW(0), Sel(0, -1));
        QApplication::clipboard()->clear();
        if (c.menu) {
            ChooseFromMenu(from, "&Copy");
        } else if (c.key) {
            SetFocus(from);
            platform::UiPostKey(from, 'C', false, true);
            ASSERT_TRUE(RunLoop([] { return !QApplication::clipboard()->text().isEmpty(); }));
        } else {
            SendMessage(from, c.cut ? WM_CUT : WM_COPY, 0, 0);
        }
        EXPECT_EQ(QApplication::clipboard()->text(), shown);
        EXPECT_EQ(Text(from), c.cut ? "" : bytes);
        if (c.menu)
            ChooseFromMenu(to, "&Paste");
        else
            SendMessage(to, WM_PASTE, 0, 0);
        EXPECT_EQ(Text(to), bytes);
        DestroyWindow(from);
        DestroyWindow(to);
    }
}

TEST_F(Controls, TextBeyondTheControlsRoomIsRefusedWithEnErrspace) {
    HWND e = Make("EDIT", ES_MULTILINE, 6);
    SendMessage(e, EM_LIMITTEXT, 0, 0);  // all it can hold
    SetWindowText(e, "kept");
    g_notes.clear();
    std::string big(70000, 'x');
    BOOL set = SetWindowText(e, big.c_str());
#if defined(WIN16)
    EXPECT_FALSE(set) << "64 KB is all a 16-bit edit control holds";
    EXPECT_TRUE(Noted(6, EN_ERRSPACE));
    EXPECT_EQ(Text(e), "kept");
    std::string fits(65535 - 4, 'y');
    SendMessage(e, EM_SETSEL, 4, MAKELPARAM(4, 4));
    SendMessage(e, EM_REPLACESEL, 0, Str(fits.c_str()));
    EXPECT_EQ(GetWindowTextLength(e), 65535);
    g_notes.clear();
    SendMessage(e, EM_REPLACESEL, 0, Str("z"));
    EXPECT_TRUE(Noted(6, EN_ERRSPACE));
    EXPECT_EQ(GetWindowTextLength(e), 65535);
#else
    EXPECT_TRUE(set);
    EXPECT_FALSE(Noted(6, EN_ERRSPACE));
    EXPECT_EQ(GetWindowTextLength(e), 70000);
    SendMessage(e, EM_SETSEL, SelW(70000), Sel(70000, 70000));
    SendMessage(e, EM_REPLACESEL, 0, Str(big.c_str()));
    EXPECT_EQ(GetWindowTextLength(e), 140000);
    EXPECT_FALSE(Noted(6, EN_MAXTEXT));
#endif
}

// Until EM_LIMITTEXT says otherwise the control takes 32,767 characters from
// EM_REPLACESEL, pasting and typing; what goes beyond is cut, between
// characters, and EN_MAXTEXT says so. WM_SETTEXT is not held to the limit.
TEST_F(Controls, TheDefaultLimitCutsInsertionsWithEnMaxtext) {
    std::string big(40000, 'x');
#if defined(WIN16)
    const std::string e_acute = "\xe9";
#else
    const std::string e_acute = "\xc3\xa9";
#endif
    struct Case {
        const char* what;
        long limit;  // -1: the default one
        std::string text;
        std::string kept;
        bool cut;
    } cases[] = {
        {"a long text, default limit", -1, big, std::string(32767, 'x'), true},
        {"one that fits", -1, "short", "short", false},
        {"EM_LIMITTEXT 0 lifts the limit", 0, big, big, false},
        {"a line end is not split", 4, "ab\r\ncd", "ab\r\n", true},
        {"nor is a character", static_cast<long>(e_acute.size()), "a" + e_acute + "b", "a", true},
    };
    int id = 20;
    for (const Case& c : cases) {
        HWND e = Make("EDIT", ES_MULTILINE, ++id);
        if (c.limit >= 0) SendMessage(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
        g_notes.clear();
        SendMessage(e, EM_REPLACESEL, 0, Str(c.text.c_str()));
        EXPECT_EQ(Text(e), c.kept) << c.what;
        EXPECT_EQ(Noted(id, EN_MAXTEXT), c.cut) << c.what;
        EXPECT_FALSE(Noted(id, EN_ERRSPACE)) << c.what;
    }
    HWND e = Make("EDIT", ES_MULTILINE, 30);
    EXPECT_EQ(SendMessage(e, EM_GETLIMITTEXT, 0, 0), 32767);
    EXPECT_TRUE(SetWindowText(e, big.c_str()));
    EXPECT_EQ(GetWindowTextLength(e), 40000) << "WM_SETTEXT is not held to the limit";
    // Pasting takes what fits.
    HWND small = Make("EDIT", ES_MULTILINE, 8);
    SendMessage(small, EM_LIMITTEXT, 5, 0);
    QApplication::clipboard()->setText("123456");
    g_notes.clear();
    SendMessage(small, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(small), "12345");
    EXPECT_TRUE(Noted(8, EN_MAXTEXT));
}

TEST_F(Controls, CutAndPasteBetweenTwoEditsThroughTheClipboard) {
    HWND a = Make("EDIT", ES_MULTILINE, 1);
    HWND b = Make("EDIT", ES_MULTILINE, 2);
    std::string text = "caf\xe9\r\nna\xefve";
    SetWindowText(a, ("<" + text + ">").c_str());
    // The text is 4 + 2 + 5 = 11 bytes, so 1 to 12 selects what stands between the angle brackets.
    SendMessage(a, EM_SETSEL, SelW(1), Sel(1, static_cast<int>(text.size()) + 1));
    SendMessage(a, WM_CUT, 0, 0);
    EXPECT_EQ(Text(a), "<>");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    SetWindowText(b, "[]");
    // An empty selection at 1 puts the caret between the brackets, and the paste goes in there.
    SendMessage(b, EM_SETSEL, SelW(1), Sel(1, 1));
    SendMessage(b, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(b), "[" + text + "]");
    SendMessage(b, EM_SETSEL, SelW(0), Sel(0, 1));
    // WM_CLEAR deletes the selected "[" without putting it on the clipboard.
    SendMessage(b, WM_CLEAR, 0, 0);
    EXPECT_EQ(Text(b), text + "]");
    // A read-only edit gives text away but takes none.
    SendMessage(a, EM_SETREADONLY, TRUE, 0);
    // The clipboard still holds the text cut earlier, so an unchanged control shows a refusal and
    // not an empty paste.
    SendMessage(a, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(a), "<>");
}

// The older clipboard keys: Shift+Delete cuts, Ctrl+Insert copies,
// Shift+Insert pastes, through the program's loop.
TEST_F(Controls, ShiftDeleteCutsAndShiftInsertPastes) {
    for (DWORD style : {DWORD(ES_MULTILINE), DWORD(0)}) {
        HWND e = Make("EDIT", style, 20);
        SetWindowText(e, "keep cut");
        SetFocus(e);
        SendMessage(e, EM_SETSEL, SelW(4), Sel(4, 8));
        platform::UiPostKey(e, VK_DELETE, true);
        ASSERT_TRUE(RunLoop([&] { return Text(e) == "keep"; })) << Text(e);
        platform::UiPostKey(e, VK_HOME);
        platform::UiPostKey(e, VK_INSERT, true);
        ASSERT_TRUE(RunLoop([&] { return Text(e) == " cutkeep"; })) << Text(e);
        SendMessage(e, EM_SETSEL, SelW(4), Sel(4, 8));
        platform::UiPostKey(e, VK_INSERT, false, true);
        platform::UiPostKey(e, VK_END);
        platform::UiPostKey(e, VK_INSERT, true);
        ASSERT_TRUE(RunLoop([&] { return Text(e) == " cutkeepkeep"; })) << Text(e);
        DestroyWindow(e);
    }
}

// A list line is read without its padding, its columns apart.
TEST_F(Controls, ListLinesAreReadWithoutTheirPadding) {
    HWND lb = Make("LISTBOX", 0, 21);
    struct {
        const char* line;
        const char* read;
    } const cases[] = {
        {"01-Mar-24  Ann Lee             Lunch on Friday      ", "01-Mar-24, Ann Lee, Lunch on Friday"},
        {"  lead and trail  ", "lead and trail"},
        {"one two", "one two"},
        {"", ""},
    };
    auto* list = qobject_cast<QListWidget*>(platform::UiWidget(lb));
    ASSERT_NE(list, nullptr);
    for (const auto& c : cases) {
        SendMessage(lb, LB_RESETCONTENT, 0, 0);
        SendMessage(lb, LB_ADDSTRING, 0, Str(c.line));
        EXPECT_EQ(list->item(0)->data(Qt::AccessibleTextRole).toString().toStdString(), c.read) << c.line;
        EXPECT_EQ(list->item(0)->text().toStdString(), c.line) << "the line is shown as it is";
    }
}

#if !defined(WIN16)
// In a fixed-pitch font a list's columns line up for any script: a wide
// character takes two cells, a combining mark none, whatever glyph a
// fallback font draws for it.
TEST_F(Controls, ListColumnsLineUpForAnyScript) {
    HWND lb = Make("LISTBOX", 0, 23);
    MoveWindow(lb, 0, 0, 380, 200, TRUE);
    SendMessage(lb, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), 0);
    const char* lines[] = {
        "abcdefgh  |",
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe4\xb8\xad  |",       // four CJK characters
        "e\xcc\x81" "e\xcc\x81" "abcdef  |",                          // two e with a combining acute
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80" "abcd  |",                 // two pictographs
        "\xe2\x98\x95\xe2\x98\x95" "abcd  |",                         // two more, from an older block
        "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac  |",  // Greek
    };
    for (const char* line : lines) SendMessage(lb, LB_ADDSTRING, 0, Str(line));
    Settle();
    auto* list = qobject_cast<QListWidget*>(platform::UiWidget(lb));
    ASSERT_NE(list, nullptr);
    QImage image = list->viewport()->grab().toImage();
    std::vector<int> bars;
    for (int row = 0; row < list->count(); ++row) {
        QRect r = list->visualItemRect(list->item(row));
        int bar = -1;
        for (int x = r.right(); x >= r.left() && bar < 0; --x)
            for (int y = r.top(); y <= r.bottom() && bar < 0; ++y)
                if (qGray(image.pixel(x, y)) < 128) bar = x;
        bars.push_back(bar);
    }
    for (size_t i = 1; i < bars.size(); ++i) EXPECT_EQ(bars[i], bars[0]) << lines[i];
}
#endif

#if defined(WIN16)
// The 16-bit edit holds what its code page holds: a character beyond it is
// refused as it is typed, and a paste that holds one is refused whole.
TEST_F(Controls, CharactersBeyondTheCodePageAreRefused) {
    for (DWORD style : {DWORD(ES_MULTILINE), DWORD(0)}) {
        HWND e = Make("EDIT", style, 22);
        SetFocus(e);
        for (char32_t c : std::u32string(U"G\u00fc\u03a9\u65e5e")) platform::UiPostCharacter(e, c);
        ASSERT_TRUE(RunLoop([&] { return Text(e).size() >= 3; }));
        Settle();
        EXPECT_EQ(Text(e), "G\xfc" "e") << "Omega and the CJK character were refused";
        QApplication::clipboard()->setText(QString::fromUtf8("Gr\u00fc\u00dfe \u65e5\u672c"));
        SendMessage(e, WM_PASTE, 0, 0);
        EXPECT_EQ(Text(e), "G\xfc" "e");
        QApplication::clipboard()->setText(QString::fromUtf8("Gr\u00fc\u00dfe"));
        SendMessage(e, WM_PASTE, 0, 0);
        EXPECT_EQ(Text(e), "G\xfc" "eGr\xfc\xdf" "e");
        DestroyWindow(e);
    }
}
#endif

TEST_F(Controls, TypedKeysReachTheEditThroughTheLoop) {
    HWND e = Make("EDIT", ES_MULTILINE, 9);
    SetFocus(e);
    platform::UiPostChar(e, 'h');
    platform::UiPostChar(e, 0xe9);
    // Return adds a line break, Backspace takes away the "x" typed after it, and Left steps back
    // over the break, so the "i" lands on the first line.
    platform::UiPostKey(e, VK_RETURN);
    platform::UiPostChar(e, 'x');
    platform::UiPostKey(e, VK_BACK);
    platform::UiPostKey(e, VK_LEFT);
    platform::UiPostChar(e, 'i');
#if defined(WIN16)
    const std::string e_acute = "\xe9";
#else
    // The typed character 0xe9 is stored in UTF-8, where it takes two bytes.
    const std::string e_acute = "\xc3\xa9";
#endif
    ASSERT_TRUE(RunLoop([&] { return Text(e).size() >= 4 + e_acute.size(); }));
    // The length waited for is also reached while the "x" is still in the text, so the remaining
    // keys have to be handled before the comparison.
    Settle();
    EXPECT_EQ(Text(e), "h" + e_acute + "i\r\n") << "the left arrow moved the caret before the line break";
}

// What a control shows for bytes, and that the bytes come back unchanged
// from every kind of control and from a window title. The 32-bit code page
// is UTF-8: a byte outside a well-formed sequence shows as a replacement
// mark (U+FFFD and a selector that keeps the byte); the 16-bit one shows
// byte b as U+00bb.
TEST_F(Controls, TextIsInThePersonalitysCodePageAndEveryByteRoundTrips) {
    const QString mark = QString(QChar(0xfffd));
    // Gives the text shown for one invalid byte: the mark and then U+E0100 plus the byte's
    // distance from 0x80. Byte 0xe9 gives U+E0169, so each byte has a selector of its own and can
    // be recovered.
    auto escaped = [&](unsigned b) {
        char32_t selector = 0xe0100 + (b - 0x80);
        return mark + QString::fromUcs4(&selector, 1);
    };
    // Invalid sequences are shown byte by byte, so a sequence cut after two bytes gives two marks.
    // In the case with a real mark, the last four bytes are U+E0100 in valid UTF-8, yet they are
    // shown escaped; shown plainly, the pair would look the same as the escape for byte 0x80. The
    // last case has no expected text, so the 32-bit build checks just its bytes.
    struct Case {
        const char* name;
        std::string bytes;
        QString shown;  // in the 32-bit code page
    } cases[] = {
        {"several scripts", "Gr\xc3\xbc\xc3\x9f \xce\xb1\xce\xb2 \xd0\x96 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
         QString::fromUcs4(U"Gr\u00fc\u00df \u03b1\u03b2 \u0416 \u65e5\u672c \U0001F600")},
        {"a Latin-1 byte", "caf\xe9!", "caf" + escaped(0xe9) + "!"},
        {"a sequence cut short", "x\xe6\x97", "x" + escaped(0xe6) + escaped(0x97)},
        {"overlong, surrogate, beyond U+10FFFF", "\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80",
         escaped(0xc0) + escaped(0xaf) + escaped(0xed) + escaped(0xa0) + escaped(0x80) + escaped(0xf4) +
             escaped(0x90) + escaped(0x80) + escaped(0x80)},
        {"a real mark and selector stay apart", "\xef\xbf\xbd\xf3\xa0\x84\x80",
         mark + escaped(0xf3) + escaped(0xa0) + escaped(0x84) + escaped(0x80)},
        {"every byte from 0x80", AllHighBytes(), QString()},
    };
    HWND multi = Make("EDIT", ES_MULTILINE, 10);
    HWND single = Make("EDIT", ES_AUTOHSCROLL, 11);
    HWND lb = Make("LISTBOX", 0, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown = c.shown;
#if defined(WIN16)
        // Latin-1 maps each byte to the character of the same number, which is the 16-bit rule,
        // and it also gives the last case a text to compare.
        shown = QString::fromLatin1(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()));
#endif
        SetWindowText(multi, c.bytes.c_str());
        SetWindowText(single, c.bytes.c_str());
        // Empties the list so that the string of this case is item 0.
        SendMessage(lb, LB_RESETCONTENT, 0, 0);
        SendMessage(lb, LB_ADDSTRING, 0, Str(c.bytes.c_str()));
        SetWindowText(parent, c.bytes.c_str());

        EXPECT_EQ(Text(multi), c.bytes);
        EXPECT_EQ(Text(single), c.bytes);
        // Lengths count the program's bytes, not the characters shown: "caf\xe9!" is 5, although
        // its 32-bit form on screen is longer.
        EXPECT_EQ(GetWindowTextLength(multi), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(GetWindowTextLength(single), static_cast<int>(c.bytes.size()));
        // Fatal on a mismatch, because the buffer below is sized from the expected length and
        // LB_GETTEXT writes as much as the item holds.
        ASSERT_EQ(SendMessage(lb, LB_GETTEXTLEN, 0, 0), static_cast<LRESULT>(c.bytes.size()));
        std::string item(c.bytes.size() + 1, '\0');
        item.resize(static_cast<size_t>(SendMessage(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item.data()))));
        EXPECT_EQ(item, c.bytes);
        EXPECT_EQ(Text(parent), c.bytes);
        if (!shown.isEmpty()) {
            // The raw text keeps a no-break space as it is, where the plain text would turn it
            // into a blank and byte 0xa0 would seem changed.
            EXPECT_EQ(qobject_cast<QPlainTextEdit*>(platform::UiWidget(multi))->document()->toRawText(), shown);
            EXPECT_EQ(qobject_cast<QLineEdit*>(platform::UiWidget(single))->text(), shown);
            EXPECT_EQ(qobject_cast<QListWidget*>(platform::UiWidget(lb))->item(0)->text(), shown);
            EXPECT_EQ(platform::UiWidget(parent)->windowTitle(), shown);
        }
    }
}

// Offsets, lengths and lines count bytes, so that a program's buffers fit
// what it asks for; a selection made by offsets is whole characters.
TEST_F(Controls, OffsetsCountBytesOfTheCodePage) {
    HWND e = Make("EDIT", ES_MULTILINE, 13);
    // "αβγ" CR LF "x日本y" in UTF-8: 6 + 2 + 8 bytes (16-bit: one per byte).
    std::string text = "\xce\xb1\xce\xb2\xce\xb3\r\nx\xe6\x97\xa5\xe6\x9c\xacy";
    SetWindowText(e, text.c_str());
    struct Case { UINT msg; WPARAM w; LRESULT want; } cases[] = {
        {WM_GETTEXTLENGTH, 0, 16}, {EM_LINEINDEX, 1, 8}, {EM_LINELENGTH, 0, 6},
        {EM_LINELENGTH, 9, 8},     {EM_LINEFROMCHAR, 9, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(SendMessage(e, c.msg, c.w, 0), c.want) << std::hex << c.msg;
    char line[32];
    WORD size = sizeof line;
    std::memcpy(line, &size, sizeof size);
    EXPECT_EQ(std::string(line, static_cast<size_t>(SendMessage(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)))),
              "x\xe6\x97\xa5\xe6\x9c\xacy");

    // Select the two CJK characters by their bytes and replace them.
    SendMessage(e, EM_SETSEL, SelW(9), Sel(9, 15));
    // "x" is at 8, the two characters take 9 to 11 and 12 to 14, and "y" is at 15. Both offsets
    // fall between characters, so they come back unchanged.
    LRESULT sel = SendMessage(e, EM_GETSEL, 0, 0);
    EXPECT_EQ(LOWORD(sel), 9);
    EXPECT_EQ(HIWORD(sel), 15);
    SendMessage(e, WM_COPY, 0, 0);
#if defined(WIN16)
    // One character per byte here, so the clipboard gets six Latin-1 characters instead of two.
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1("\xe6\x97\xa5\xe6\x9c\xac"));
#else
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"));
#endif
    SendMessage(e, EM_REPLACESEL, 0, Str("\xc3\xa9"));
    EXPECT_EQ(Text(e), "\xce\xb1\xce\xb2\xce\xb3\r\nx\xc3\xa9y");
    // The two new bytes begin at 9, which puts the caret at 11.
    EXPECT_EQ(LOWORD(SendMessage(e, EM_GETSEL, 0, 0)), 11) << "the caret follows the inserted bytes";
    // Lines after an edit are counted anew.
    SendMessage(e, EM_SETSEL, SelW(0), Sel(0, 2));
    SendMessage(e, EM_REPLACESEL, 0, Str("a\r\n"));
    EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 2, 0), 9);
    EXPECT_EQ(GetWindowTextLength(e), 13);
}

#if !defined(WIN16)
// The keyboard gives any character; the program reads it in UTF-8, and an
// invalid byte that was in the text before stays as it was.
TEST_F(Controls, AnyTypedCharacterArrivesInUtf8) {
    HWND e = Make("EDIT", ES_MULTILINE, 14);
    SetWindowText(e, "\xff");
    // Puts the caret behind the invalid byte. This test is built for 32 bits alone, so the offsets
    // are passed without SelW and Sel.
    SendMessage(e, EM_SETSEL, 1, 1);
    SetFocus(e);
    // Whole characters are posted, including one beyond U+FFFF. They add 2, 3 and 4 bytes to the
    // one already there, so the wait ends at 10.
    for (char32_t c : std::u32string(U"\u03a9\u4e2d\U0001F600")) platform::UiPostCharacter(e, c);
    const std::string want = "\xff\xce\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";
    ASSERT_TRUE(RunLoop([&] { return Text(e).size() >= want.size(); }));
    EXPECT_EQ(Text(e), want);
}
#endif

}  // namespace
