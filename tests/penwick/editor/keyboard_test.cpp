// The mail program used by keys alone, through the harness's real SMTP and
// POP3 servers: a message composed and addressed, with an attachment, and
// sent; the mailbox opened and the mail retrieved; the message opened and
// its attachment saved; every window closed and the program left. The
// answers to message boxes and the file chosen come through the seam, as a
// person's would; everything else is a key.
#include "keyboard.h"  // the toolkit's headers before the window system's

#include "editorfixture.h"
#include "penwickr.h"
#include "servers.h"

namespace {

using namespace editortest;

const int kServers = (harness::UseServers(harness::Servers::POP3 | harness::Servers::SMTP), 0);

class Keyboard : public Editor {};

TEST_F(Keyboard, EveryPathOfTheMailProgramByKeysAlone) {
    std::string user = "kb" + std::to_string(getpid());
    ASSERT_TRUE(harness::Shared().AddMailbox(user, "pw-" + user));
    StartWith(harness::Shared().SmtpPort(), harness::Shared().Pop3Port(), user);
    const keyboard::Dispatch loop = TranslateAndDispatch;
    keyboard::Begin(loop, g_hFrame);
    const std::string attachment = "attached bytes\r\n\x01\x02\x03";
    const fs::path attached = m_dir / "attach.bin";
    WriteFile(attached, attachment);

    // File > New Message, the text, Mail > Send; in the dialog the address,
    // Tab, Tab, the subject, Tab, the attachment's path, Enter.
    keyboard::Menu(loop, 'f', 'n');
    HWND hwndEditor = GetMDIActiveChild(g_hClient);
    ASSERT_NE(hwndEditor, nullptr);
    keyboard::Type(loop, "Typed by keys.");
    bool addressed = false;
    platform::SeamSetOnDialog([&](HWND dlg) {
        keyboard::Await(loop, dlg);
        keyboard::Type(loop, (user + "@localhost").c_str());
        keyboard::Press(loop, Qt::Key_Tab);
        keyboard::Press(loop, Qt::Key_Tab);
        keyboard::Type(loop, "Keys");
        keyboard::Press(loop, Qt::Key_Tab);
        keyboard::Type(loop, attached.c_str());
        keyboard::Press(loop, Qt::Key_Return);
        addressed = !IsWindowVisible(dlg);
    });
    keyboard::Menu(loop, 'm', 's');
    platform::SeamSetOnDialog(nullptr);
    ASSERT_TRUE(addressed);
    ASSERT_TRUE(Pump([&] { return !IsWindow(hwndEditor) || !AllBoxes().empty(); }, 60000));
    EXPECT_TRUE(AllBoxes().empty()) << AllBoxes().front();
    keyboard::Await(loop, g_hFrame);

    // File > Open Mailbox; Mail's first item, Retrieve, by Enter.
    keyboard::Menu(loop, 'f', 'o');
    HWND hwndMailbox = GetMDIActiveChild(g_hClient);
    ASSERT_NE(hwndMailbox, nullptr);
    keyboard::Press(loop, Qt::Key_M, Qt::AltModifier);
    keyboard::Press(loop, Qt::Key_Return);
    ASSERT_TRUE(Pump(PopBoxShown, 30000));
    EXPECT_EQ(Boxes("POP Result"), std::vector<std::string>{"1 message retrieved."});
    keyboard::Await(loop, g_hFrame);

    // The first line, Mail > View Message.
    keyboard::Press(loop, Qt::Key_Home);
    keyboard::Menu(loop, 'm', 'v');
    HWND hwndViewer = GetMDIActiveChild(g_hClient);
    ASSERT_NE(hwndViewer, hwndMailbox);

    // Mail's second item, Next Body Part: the attachment, saved.
    const fs::path saved = m_dir / "saved.bin";
    platform::SeamPushAnswer({IDYES, ""});
    platform::SeamPushAnswer({1, saved.string()});
    keyboard::Press(loop, Qt::Key_M, Qt::AltModifier);
    keyboard::Press(loop, Qt::Key_Down);
    keyboard::Press(loop, Qt::Key_Return);
    ASSERT_TRUE(Pump([&] { return fs::exists(saved); }, 10000));
    EXPECT_EQ(ReadFile(saved), attachment);
    keyboard::Await(loop, g_hFrame);

    // Window > Close All, then File > Exit.
    keyboard::Menu(loop, 'w', 'a');
    EXPECT_EQ(GetWindow(g_hClient, GW_CHILD), nullptr);
    keyboard::Menu(loop, 'f', 'x');
    EXPECT_FALSE(IsWindow(g_hFrame));
}

// Tab and Shift+Tab in Configure: from the first stop, Tab visits every
// stop once in the template's order (a radio group once, on its checked
// button) and comes back; from any control, Tab and Shift+Tab go to the
// next and the previous stop of that round, a radio button's whole group
// counting as where it stands.
TEST_F(Keyboard, ConfigureByTabAndShiftTab) {
    StartWith(25);
    const keyboard::Dispatch loop = TranslateAndDispatch;
    keyboard::Begin(loop, g_hFrame);
    platform::SeamSetOnDialog([&](HWND dlg) {
        keyboard::Await(loop, dlg);
        const std::vector<HWND> kids = platform::FindWindowRecord(dlg)->children;
        auto indexOf = [&](HWND h) { return std::find(kids.begin(), kids.end(), h) - kids.begin(); };
        auto style = [](HWND h) { return GetWindowLong(h, GWL_STYLE); };
        auto isRadio = [&](HWND h) {
            char cls[16] = "";
            GetClassName(h, cls, sizeof cls);
            return strcasecmp(cls, "BUTTON") == 0 && (style(h) & 0xf) == BS_AUTORADIOBUTTON;
        };
        // A radio button's group: the run from a WS_GROUP control to the next.
        auto groupOf = [&](long i) {
            long first = i, last = i;
            if (!isRadio(kids[static_cast<size_t>(i)])) return std::pair<long, long>{i, i};
            while (first > 0 && !(style(kids[static_cast<size_t>(first)]) & WS_GROUP)) --first;
            while (last + 1 < static_cast<long>(kids.size()) && !(style(kids[static_cast<size_t>(last + 1)]) & WS_GROUP))
                ++last;
            return std::pair<long, long>{first, last};
        };
        auto key = [&](HWND from, bool back) {
            SetFocus(from);
            QTest::keyClick(keyboard::Target(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                            back ? Qt::ShiftModifier : Qt::NoModifier);
            keyboard::Run(loop, [&] { return GetFocus() != from; }, 1000);
            return GetFocus();
        };

        HWND first = GetFocus();
        std::vector<HWND> round{first};
        for (HWND at = first; round.size() <= kids.size();) {
            at = key(at, false);
            if (at == first) break;
            round.push_back(at);
        }
        ASSERT_EQ(key(first, false), round.size() > 1 ? round[1] : first);
        // In order, every stop once, a group once on its checked button.
        size_t stops = 0;
        for (size_t i = 0; i < kids.size(); ++i) {
            LONG st = style(kids[i]);
            if (!(st & WS_TABSTOP) || !IsWindowVisible(kids[i]) || !IsWindowEnabled(kids[i])) continue;
            ++stops;
        }
        EXPECT_EQ(round.size(), stops) << "every stop once";
        for (size_t i = 1; i < round.size(); ++i) EXPECT_LT(indexOf(round[i - 1]), indexOf(round[i])) << i;
        for (HWND h : round) {
            if (isRadio(h)) {
                EXPECT_EQ(SendMessage(h, BM_GETCHECK, 0, 0), BST_CHECKED) << GetDlgCtrlID(h);
            }
        }

        // From every control, the neighbours in the round.
        for (size_t i = 0; i < kids.size(); ++i) {
            HWND c = kids[i];
            char cls[16] = "";
            GetClassName(c, cls, sizeof cls);
            if (strcasecmp(cls, "STATIC") == 0 || ((style(c) & 0xf) == BS_GROUPBOX && strcasecmp(cls, "BUTTON") == 0))
                continue;
            auto [gFirst, gLast] = groupOf(static_cast<long>(i));
            HWND next = round.front(), prev = round.back();
            for (HWND r : round)
                if (indexOf(r) > gLast) {
                    next = r;
                    break;
                }
            for (HWND r : round)
                if (indexOf(r) < gFirst) prev = r;
            EXPECT_EQ(key(c, false), next) << "Tab from " << GetDlgCtrlID(c);
            EXPECT_EQ(key(c, true), prev) << "Shift+Tab from " << GetDlgCtrlID(c);
        }
        keyboard::Press(loop, Qt::Key_Escape);
    });
    keyboard::Menu(loop, 'm', 'c');
    platform::SeamSetOnDialog(nullptr);
}

}  // namespace
