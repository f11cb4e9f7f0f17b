// The whole road of a message through the real servers of the harness: typed
// into an editor, addressed in the dialog, sent to the SMTP server, stored in
// the recipient's POP3 mailbox, retrieved by the mailbox window and opened in
// the viewer, whose text and saved attachment must be what was sent.
#include <random>

#include "editorfixture.h"
#include "penwickr.h"
#include "servers.h"

namespace {

using namespace editortest;

const int kServers = (harness::UseServers(harness::Servers::POP3 | harness::Servers::SMTP), 0);

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

class RoundTrip : public Editor {
protected:
    std::string NewUser() {
        std::string user = "rt" + std::to_string(++m_iUsers) + "x" + std::to_string(getpid());
        EXPECT_TRUE(harness::Shared().AddMailbox(user, "pw-" + user));
        return user;
    }

    // A fresh program, mail store and mailbox for each message.
    std::string Begin() {
        Stop();
        fs::remove_all(MessagesDir());
        fs::remove(MailboxFile());
        platform::SeamClear();
        std::string user = NewUser();
        StartWith(harness::Shared().SmtpPort(), harness::Shared().Pop3Port(), user);
        return user;
    }

    // The send confirmed and completed: a sent message closes its window
    // and says nothing.
    void SendAndWait(HWND hwnd, const Addressing& a) {
        ASSERT_TRUE(Send(hwnd, a));
        ASSERT_TRUE(Pump([&] { return !IsWindow(hwnd) || !AllBoxes().empty(); }, 120000));
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_TRUE(AllBoxes().empty()) << AllBoxes().front();
        EXPECT_TRUE(TempDirEmpty());
    }

    // The envelope whose message holds the marker.
    static harness::Envelope EnvelopeWith(const std::string& marker) {
        for (const auto& e : harness::Shared().Envelopes())
            if (e.data.find(marker) != std::string::npos) return e;
        return {};
    }

    // Retrieve, then the one message in a viewer; the viewer's window.
    HWND RetrieveAndView() {
        HWND hwndMailbox = OpenMailbox();
        EXPECT_NE(hwndMailbox, nullptr);
        if (!hwndMailbox) return nullptr;
        Command(IDM_MAIL_RETRIEVE);
        EXPECT_TRUE(Pump(PopBoxShown, 30000));
        EXPECT_EQ(Boxes("POP Result"), std::vector<std::string>{"1 message retrieved."});
        SendMessage(ListBox(hwndMailbox), LB_SETCURSEL, 0, 0);
        Command(IDM_MAIL_VIEW);
        HWND hwndViewer = GetMDIActiveChild(g_hClient);
        return hwndViewer != hwndMailbox ? hwndViewer : nullptr;
    }

    static std::string Shown(HWND hwndViewer) { return Text(GetDlgItem(hwndViewer, 1)); }

    // The viewer's next part is the attachment: saved where the test says.
    std::string SaveAttachment(HWND hwndViewer) {
        fs::path saved = m_dir / "saved.bin";
        fs::remove(saved);
        platform::SeamPushAnswer({IDYES, ""});
        platform::SeamPushAnswer({1, saved.string()});
        SendMessage(hwndViewer, WM_COMMAND, IDM_MAIL_NEXTPART, 0);
        return fs::exists(saved) ? ReadBytes(saved) : "<not saved>";
    }

    int m_iUsers = 0;
};

// Typed text, plain or with accented letters, with and without a subject
// of 8-bit bytes: the viewer shows what was typed.
TEST_F(RoundTrip, TypedTextArrivesAsTyped) {
    struct {
        std::string text, subject, subjectShown, charset;
    } cases[] = {
        {"Hello Bob,\nSee you at noon.\n.\n-- Ann", "Lunch", "Subject: Lunch", "us-ascii"},
        {"Gr\xfc\xdf" "e aus K\xf6ln,\n\xe0 bient\xf4t!  =41", Eight("Caf\xe9 cr\xe8me"),
#if defined(WIN16)
         // The 16-bit viewer shows the header as it came.
         "Subject: =?iso-8859-1?Q?Caf=E9_cr=E8me?=",
#else
         "Subject: " + Eight("Caf\xe9 cr\xe8me"),
#endif
         kEightBitCharset},
    };
    for (const auto& c : cases) {
        std::string user = Begin();
        HWND hwnd = NewEditor();
        ASSERT_NE(hwnd, nullptr);
        Type(Edit(hwnd), c.text);
        ASSERT_EQ(Text(Edit(hwnd)), Crlf(Eight(c.text)));
        SendAndWait(hwnd, {user + "@localhost", "", c.subject, ""});
        HWND hwndViewer = RetrieveAndView();
        ASSERT_NE(hwndViewer, nullptr);
        std::string shown = Shown(hwndViewer);
        EXPECT_NE(shown.find("\r\n" + c.subjectShown + "\r\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("charset=" + c.charset), std::string::npos) << shown;
        size_t body = shown.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos);
        EXPECT_EQ(shown.substr(body + 4), Crlf(Eight(c.text)) + "\r\n");
        EXPECT_TRUE(std::none_of(platform::SeamShown().begin(), platform::SeamShown().end(),
                                 [](const auto& b) { return b.caption == "Warning"; }));
    }
}

// A line far past the edit control's fetch limit and the length SMTP
// allows is sent whole.
TEST_F(RoundTrip, LongLineArrivesWhole) {
    std::string user = Begin();
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    std::string line;
    for (int i = 0; line.size() < 2500; ++i) line += "part" + std::to_string(i) + " ";
    SetText(Edit(hwnd), "before\r\n" + line + "\r\nafter");
    SendAndWait(hwnd, {user + "@localhost", "", "long", ""});
    HWND hwndViewer = RetrieveAndView();
    ASSERT_NE(hwndViewer, nullptr);
    std::string shown = Shown(hwndViewer);
    EXPECT_NE(shown.find("\r\n\r\nbefore\r\n" + line + "\r\nafter\r\n"), std::string::npos) << shown.substr(0, 2000);
}

// The attachment saved from the viewer is the attached file byte for byte.
TEST_F(RoundTrip, AttachmentComesBackByteForByte) {
    for (size_t size : {size_t(0), size_t(102), size_t(103), size_t(10u << 20)}) {
        std::string user = Begin();
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size) + 1);
        WriteBytes(m_dir / "attach.bin", bytes);
        HWND hwnd = NewEditor();
        ASSERT_NE(hwnd, nullptr);
        Type(Edit(hwnd), "See the file.");
        SendAndWait(hwnd, {user + "@localhost", "", "file", (m_dir / "attach.bin").string()});
        HWND hwndViewer = RetrieveAndView();
        ASSERT_NE(hwndViewer, nullptr);
        EXPECT_NE(Shown(hwndViewer).find("\r\n\r\nSee the file.\r\n"), std::string::npos) << Shown(hwndViewer);
        std::string saved = SaveAttachment(hwndViewer);
        EXPECT_EQ(saved.size(), bytes.size());
        EXPECT_TRUE(saved == bytes) << size;
    }
}

// To and Cc both count: the envelope names every recipient, To first; a
// long To header is folded within 72 characters.
TEST_F(RoundTrip, EveryRecipientIsInTheEnvelopeToFirst) {
    std::string user = Begin();
    std::vector<std::string> to;
    for (int i = 0; i < 11; ++i) to.push_back("friend" + std::to_string(i) + "@example.org");
    to.push_back(user + "@localhost");
    std::string toField;
    for (const auto& a : to) toField += (toField.empty() ? "" : ",\r\n") + a;
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    const std::string marker = "marker-" + user;
    Type(Edit(hwnd), marker);
    SendAndWait(hwnd, {toField, "cc1@example.org, cc2@example.org", "many", ""});

    harness::Envelope e = EnvelopeWith(marker);
    std::vector<std::string> want = to;
    want.push_back("cc1@example.org");
    want.push_back("cc2@example.org");
    EXPECT_EQ(e.recipients, want);
    EXPECT_EQ(e.sender, user + "@localhost");

    HWND hwndViewer = RetrieveAndView();
    ASSERT_NE(hwndViewer, nullptr);
    std::string shown = Shown(hwndViewer);
    size_t at = shown.find("\r\nTo: ");
    size_t end = shown.find("\r\nCc: ");
    ASSERT_TRUE(at != std::string::npos && end != std::string::npos) << shown;
    std::string header = shown.substr(at + 2, end - at - 2);
    std::vector<std::string> lines;
    for (size_t from = 0; from <= header.size();) {
        size_t next = header.find("\r\n", from);
        if (next == std::string::npos) next = header.size();
        lines.push_back(header.substr(from, next - from));
        from = next + 2;
    }
    ASSERT_GE(lines.size(), 3u) << header;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 72u) << lines[i];
        if (i > 0) {
            EXPECT_EQ(lines[i].rfind("    ", 0), 0u) << lines[i];
        }
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].back(), ',') << lines[i];
        }
    }
    EXPECT_NE(shown.find("\r\nCc: cc1@example.org, cc2@example.org\r\n"), std::string::npos);
}

// Several editors send at once; one that completes in the background
// leaves Send grayed for the active editor that still sends.
TEST_F(RoundTrip, EditorsSendAtOnce) {
    std::string user = Begin();
    Port silent;
    g_ushSMTPPort = silent.Number();
    HWND waiting = NewEditor();
    ASSERT_NE(waiting, nullptr);
    SetText(Edit(waiting), "never answered");
    ASSERT_TRUE(Send(waiting, {"a@example.org", "", "", ""}));
    g_ushSMTPPort = harness::Shared().SmtpPort();

    std::vector<HWND> senders;
    for (int i = 0; i < 3; ++i) {
        HWND hwnd = NewEditor();
        ASSERT_NE(hwnd, nullptr);
        SetText(Edit(hwnd), "message " + std::to_string(i) + " of " + user);
        ASSERT_TRUE(Send(hwnd, {user + "@localhost", "", "", ""}));
        senders.push_back(hwnd);
    }
    for (HWND h : senders) EXPECT_TRUE(Data(h)->bSending);
    SendMessage(g_hClient, WM_MDIACTIVATE, reinterpret_cast<UINT_PTR>(waiting), 0);
    ASSERT_TRUE(Pump([&] { return std::none_of(senders.begin(), senders.end(), IsWindow); }, 60000));
    EXPECT_TRUE(AllBoxes().empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(EnvelopeWith("message " + std::to_string(i) + " of " + user).data.empty()) << i;
    EXPECT_EQ(GetMDIActiveChild(g_hClient), waiting);
    EXPECT_TRUE(Data(waiting)->bSending);
    EXPECT_TRUE(Grayed(g_hEditorMenu, IDM_MAIL_SEND));
}

}  // namespace
