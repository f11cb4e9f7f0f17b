// The news program used by keys alone: a group opened from the menu and
// its dialog, an article opened from the list, its text copied, the
// windows closed and the program left, every step a key.
#include <QClipboard>

#include "keyboard.h"
#include "scriptserver.h"
#include "talebinfixture.h"

namespace {

using namespace talebintest;

std::string Head(int n, const std::string& subject) {
    return "221 " + std::to_string(n) + " <" + std::to_string(n) + "@x> head\r\nFrom: f" + std::to_string(n) +
           "@example.org\r\nSubject: " + subject + "\r\nDate: Fri, 1 Mar 2024 10:00:00 +0000\r\n.\r\n";
}

class Keyboard : public TalebinTest {};

TEST_F(Keyboard, EveryPathOfTheNewsProgramByKeysAlone) {
    ScriptServer group({{"", "200 news ready\r\n"},
                        {"CAPABILITIES", "500 What?\r\n"},
                        {"GROUP g", "211 2 1 2 g\r\n"},
                        {"XOVER 1-2", "500 What?\r\n"},
                        {"HEAD", Head(1, "one")},
                        {"NEXT", "223 2 <2@x> next\r\n"},
                        {"HEAD", Head(2, "two")},
                        {"NEXT", "421 no next article\r\n"},
                        {"QUIT", "205 bye\r\n"}});
    Start(group.Port());
    const keyboard::Dispatch loop = TranslateAndDispatch;
    keyboard::Begin(loop, g_hFrame);

    // File > Open Group, the group's name, Enter.
    platform::SeamSetOnDialog([&](HWND dlg) {
        keyboard::Await(loop, dlg);
        keyboard::Type(loop, "g");
        keyboard::Press(loop, Qt::Key_Return);
    });
    keyboard::Menu(loop, 'f', 'o');
    platform::SeamSetOnDialog(nullptr);
    HWND hwndGroup = GetMDIActiveChild(g_hClient);
    ASSERT_NE(hwndGroup, nullptr);
    ASSERT_TRUE(PumpGroup(hwndGroup));
    keyboard::Await(loop, g_hFrame);
    ASSERT_EQ(Lines(hwndGroup).size(), 2u) << group.Mismatch();

    // Down to the second article, Enter opens it.
    ScriptServer article({{"", "200 news ready\r\n"},
                          {"CAPABILITIES", "500 What?\r\n"},
                          {"GROUP g", "211 2 1 2 g\r\n"},
                          {"ARTICLE 2", "220 2 <2@x> article\r\nSubject: two\r\n\r\nThe second.\r\n.\r\n"},
                          {"QUIT", "205 bye\r\n"}});
    g_ushNNTPPort = article.Port();
    keyboard::Press(loop, Qt::Key_Down);
    keyboard::Press(loop, Qt::Key_Return);
    HWND hwndArticle = GetMDIActiveChild(g_hClient);
    ASSERT_NE(hwndArticle, hwndGroup);
    ASSERT_TRUE(PumpArticle(hwndArticle));
    EXPECT_NE(EditText(hwndArticle).find("The second."), std::string::npos) << article.Mismatch();

    // The text selected by keys and copied.
    keyboard::Press(loop, Qt::Key_End, Qt::ControlModifier);
    keyboard::Press(loop, Qt::Key_Up, Qt::ShiftModifier);
    keyboard::Press(loop, Qt::Key_C, Qt::ControlModifier);
    EXPECT_NE(QApplication::clipboard()->text().indexOf("The second."), -1);

    // Ctrl+F4 closes the article, Ctrl+F6 goes on, File > Exit ends.
    keyboard::Press(loop, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(IsWindow(hwndArticle));
    EXPECT_EQ(GetMDIActiveChild(g_hClient), hwndGroup);
    keyboard::Menu(loop, 'f', 'x');
    EXPECT_FALSE(IsWindow(g_hFrame));
    EXPECT_EQ(BoxCount(), 0u);
}

}  // namespace
