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

}  // namespace
