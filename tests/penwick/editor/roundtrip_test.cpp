// The whole road of a message through the real servers of the harness: typed
// into an editor, addressed in the dialog, sent to the SMTP server, stored in
// the recipient's POP3 mailbox, retrieved by the mailbox window and opened in
// the viewer, whose text and saved attachment must be what was sent.
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "drafts.h"
#include "editctl.h"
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
        // Numbered across the program's tests: mail left on the server by
        // one never reaches another.
        static int s_iUsers = 0;
        std::string user = "rt" + std::to_string(++s_iUsers) + "x" + std::to_string(getpid());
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
        return fs::exists(saved) ? ReadFile(saved) : "<not saved>";
    }

    // Types UTF-8 text character by character, as the keyboard (or an
    // input method) gives it; "\n" as Return.
    void TypeCharacters(HWND hwndEdit, const std::string& utf8) {
        long nWant = GetWindowTextLength(hwndEdit);
        for (size_t i = 0; i < utf8.size();) {
            unsigned char c = static_cast<unsigned char>(utf8[i]);
            size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            char32_t ch = n == 1 ? c : c & (0x7F >> n);
            for (size_t k = 1; k < n; ++k) ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            if (ch == '\n') platform::UiPostKey(hwndEdit, VK_RETURN);
            else platform::UiPostCharacter(hwndEdit, ch);
            nWant += ch == '\n' ? 2 : static_cast<long>(n);
            i += n;
        }
        ASSERT_TRUE(Pump([&] { return GetWindowTextLength(hwndEdit) >= nWant; }, 20000)) << Text(hwndEdit);
    }

    // Send chosen in the editor and the dialog confirmed as it was filled
    // in; the send completes.
    void SendAsFilled(HWND hwnd) {
        platform::SeamClear();
        platform::SeamSetOnDialog([](HWND hDlg) { SendMessage(hDlg, WM_COMMAND, IDOK, 0); });
        SendMessage(hwnd, WM_COMMAND, IDM_MAIL_SEND, 0);
        platform::SeamSetOnDialog(nullptr);
        ASSERT_TRUE(Pump([&] { return !IsWindow(hwnd) || !AllBoxes().empty(); }, 120000));
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_TRUE(AllBoxes().empty()) << AllBoxes().front();
    }

    // The stored message in the mailbox window's list, newest last.
    HWND ViewStored(HWND hwndMailbox, int iLine) {
        SendMessage(ListBox(hwndMailbox), LB_SETCURSEL, static_cast<WPARAM>(iLine), 0);
        SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(hwndMailbox), 0);
        Command(IDM_MAIL_VIEW);
        HWND h = GetMDIActiveChild(g_hClient);
        return h != hwndMailbox ? h : nullptr;
    }

    // Retrieve in the mailbox window: the count it reports.
    std::string Retrieve(HWND hwndMailbox) {
        platform::SeamClear();
        SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(hwndMailbox), 0);
        Command(IDM_MAIL_RETRIEVE);
        EXPECT_TRUE(Pump(PopBoxShown, 30000));
        std::vector<std::string> v = Boxes("POP Result");
        platform::SeamClear();
        return v.empty() ? "" : v[0];
    }

    // An answer to the stored message in the viewer; the editor.
    HWND AnswerIn(HWND hwndViewer, UINT id) {
        SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(hwndViewer), 0);
        Command(id);
        HWND h = GetMDIActiveChild(g_hClient);
        return h != hwndViewer ? h : nullptr;
    }

};

// What Python's email package reads in a delivered message (strict: a
// defect fails the reading).
struct Delivered {
    bool ok = false;
    std::map<std::string, std::vector<std::string>> items;
    std::string One(const std::string& kind) const {
        auto it = items.find(kind);
        return it == items.end() || it->second.empty() ? "<none>" : it->second[0];
    }
};

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

Delivered PythonDelivered(const fs::path& path) {
    std::string command = "/usr/bin/python3 " TEST_SOURCE_DIR "/tests/fixtures/answers/threading.py '" + path.string() +
                          "' 2>&1";
    Delivered d;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return d;
    std::string output;
    char szBuffer[4096];
    for (size_t n; (n = fread(szBuffer, 1, sizeof szBuffer, pipe)) > 0;) output.append(szBuffer, n);
    d.ok = pclose(pipe) == 0;
    if (!d.ok) d.items["error"].push_back(output);
    std::istringstream lines(output);
    for (std::string kind, hex; lines >> kind >> hex;) d.items[kind].push_back(FromHex(hex));
    return d;
}

#if !defined(WIN16)
// What Python's email package reads in a message file: its decoded From
// and Subject, and its text parts with LF line ends.
struct PythonReading {
    std::string from, subject;
    std::vector<std::string> texts;
    bool ok = false;
};

std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

PythonReading PythonReads(const fs::path& path) {
    std::string command =
        "/usr/bin/python3 " TEST_SOURCE_DIR "/tests/fixtures/charsets/expected.py '" + path.string() + "'";
    PythonReading r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::string output;
    char szBuffer[4096];
    for (size_t n; (n = fread(szBuffer, 1, sizeof szBuffer, pipe)) > 0;) output.append(szBuffer, n);
    r.ok = pclose(pipe) == 0;
    std::istringstream lines(output);
    for (std::string kind, hex; lines >> kind >> hex;) {
        if (kind == "from") r.from = Unhex(hex);
        else if (kind == "subject") r.subject = Unhex(hex);
        else if (kind == "text") r.texts.push_back(Unhex(hex));
    }
    return r;
}
#endif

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

#if !defined(WIN16)
// Text and subject in several scripts, typed as characters: the viewer
// shows them as typed, and the message as the SMTP server received it is
// MIME that Python's email package reads back to the same text.
TEST_F(RoundTrip, UnicodeTextAndSubjectArriveAsTyped) {
    const std::string text = "D\u00e9j\u00e0 vu, se\u00f1or Gro\u00df\n"
                             "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5\n"
                             "\u6f22\u5b57\u304b\u306a \u4e2d\u6587 \U0001F600 =41 end";
    const std::string subject = "R\u00e9sum\u00e9 \u0391\u03b8\u03ae\u03bd\u03b1 \u6771\u4eac "
                                "\U0001F389 and a long tail so that it takes more than one encoded word";
    std::string user = Begin();
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    TypeCharacters(Edit(hwnd), text);
    ASSERT_EQ(Text(Edit(hwnd)), Crlf(text));
    const size_t nBefore = harness::Shared().Envelopes().size();
    SendAndWait(hwnd, {user + "@localhost", "", subject, ""});

    HWND hwndViewer = RetrieveAndView();
    ASSERT_NE(hwndViewer, nullptr);
    std::string shown = Shown(hwndViewer);
    EXPECT_NE(shown.find("\r\nSubject: " + subject + "\r\n"), std::string::npos) << shown;
    size_t body = shown.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(shown.substr(body + 4), Crlf(text) + "\r\n");

    std::vector<harness::Envelope> envelopes = harness::Shared().Envelopes();
    ASSERT_GT(envelopes.size(), nBefore);
    auto e = std::find_if(envelopes.begin() + static_cast<std::ptrdiff_t>(nBefore), envelopes.end(),
                          [&](const harness::Envelope& env) { return env.recipients == std::vector{user + "@localhost"}; });
    ASSERT_NE(e, envelopes.end());
    EXPECT_TRUE(std::none_of(e->data.begin(), e->data.end(), [](char c) { return c & 0x80; })) << e->data;
    WriteFile(m_dir / "received.eml", e->data);
    PythonReading r = PythonReads(m_dir / "received.eml");
    ASSERT_TRUE(r.ok) << e->data;
    EXPECT_EQ(r.subject, subject);
    EXPECT_EQ(r.from, "Test User <" + user + "@localhost>");
    EXPECT_EQ(r.texts, std::vector<std::string>{text + "\n"}) << e->data;
}
#endif

#if !defined(WIN16)
// The message as the SMTP server receives it, with what differs from one
// sending to the next written as DATE, ID and USER.
std::string Normalized(const std::string& data, const std::string& user) {
    std::istringstream in(data);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Date: ", 0) == 0) line = "Date: DATE\r";
        else if (line.rfind("Message-ID: ", 0) == 0) line = "Message-ID: <ID>\r";
        for (size_t at; (at = line.find(user)) != std::string::npos;) line.replace(at, user.size(), "USER");
        out += line + "\n";
    }
    return out;
}

// A message composed in the editor (its text set as a whole, as the
// Windows build's test under Wine sets it) is sent as
// tests/windows/sent.eml says, which that test holds the Windows build to.
TEST_F(RoundTrip, TheComposedMessageIsSentAsTheWindowsBuildMustSendIt) {
    const std::string text = ReadFile(std::string(TEST_SOURCE_DIR) + "/tests/windows/compose.txt");
    const std::string subject = ReadFile(std::string(TEST_SOURCE_DIR) + "/tests/windows/subject.txt");
    std::string user = Begin();
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    SetWindowText(Edit(hwnd), text.c_str());
    SendAndWait(hwnd, {user + "@localhost", "", subject, ""});
    harness::Envelope e = EnvelopeWith("A line that starts with a dot");
    EXPECT_EQ(Normalized(e.data, user), ReadFile(std::string(TEST_SOURCE_DIR) + "/tests/windows/sent.eml"));
    // Retrieved, as every case here does, so that the mailbox is empty for
    // the next case of this program that has the same user's name.
    EXPECT_NE(RetrieveAndView(), nullptr);
}
#endif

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
        WriteFile(m_dir / "attach.bin", bytes);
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
    // Display names, quoted or not, go to the header; the envelope gets
    // the bare addresses.
    std::string toField;
    for (size_t i = 0; i < to.size(); ++i) {
        std::string entry = i % 3 == 0 ? to[i] : i % 3 == 1 ? "Friend " + std::to_string(i) + " <" + to[i] + ">"
                                                            : "\"Doe, No. " + std::to_string(i) + "\" <" + to[i] + ">";
        toField += (toField.empty() ? "" : ",\r\n") + entry;
    }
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
    EXPECT_NE(header.find("Friend 1 <friend1@example.org>,"), std::string::npos) << header;
    EXPECT_NE(header.find("\"Doe, No. 2\" <friend2@example.org>,"), std::string::npos) << header;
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


// A reply goes to the sender as the message names it, and arrives in its
// thread: In-Reply-To and References as RFC 5322 has them, read back by
// Python's email package from what the SMTP server received, and shown by
// the viewer after the round trip through Dovecot.
TEST_F(RoundTrip, AReplyArrivesInItsThread) {
    std::string user = Begin();
    const std::string original = "Date: Tue, 3 Jun 2025 10:00:00 +0200\r\nFrom: \"Sender, The\" <" + user +
                                 "@localhost>\r\nTo: " + user + "@localhost\r\nSubject: Re: Plans for June\r\n"
                                 "Message-ID: <plans.3@example.org>\r\nIn-Reply-To: <plans.2@example.org>\r\n"
                                 "References: <plans.1@example.org>\r\n <plans.2@example.org>\r\n\r\n"
                                 "Shall we?\r\n-- \r\nThe Sender\r\n";
    ASSERT_TRUE(harness::Shared().Deliver(user, original));
    HWND hwndViewer = RetrieveAndView();
    ASSERT_NE(hwndViewer, nullptr);
    HWND hwnd = AnswerIn(hwndViewer, IDM_MAIL_REPLY);
    ASSERT_NE(hwnd, nullptr);
    const std::string marker = "reply-marker-" + user;
    Type(Edit(hwnd), marker);
    SendAsFilled(hwnd);

    harness::Envelope e = EnvelopeWith(marker);
    EXPECT_EQ(e.recipients, std::vector<std::string>{user + "@localhost"});
    WriteFile(m_dir / "reply.eml", e.data);
    Delivered d = PythonDelivered(m_dir / "reply.eml");
    ASSERT_TRUE(d.ok) << d.One("error") << e.data;
    EXPECT_EQ(d.items["defect"].size(), 0u);
    EXPECT_EQ(d.One("subject"), "Re: Plans for June");
    EXPECT_EQ(d.One("to"), "Sender, The|" + user + "@localhost");
    EXPECT_EQ(d.One("in-reply-to"), "<plans.3@example.org>");
    EXPECT_EQ(d.One("references"), "<plans.1@example.org> <plans.2@example.org> <plans.3@example.org>");
    EXPECT_NE(e.data.find("\r\n\r\nOn Tue, 3 Jun 2025 10:00:00 +0200, Sender, The wrote:\r\n> Shall we?\r\n\r\n" +
                          marker + "\r\n"),
              std::string::npos)
        << e.data;

    HWND hwndMailbox = GetWindow(g_hClient, GW_CHILD);
    while (hwndMailbox && !MailboxData(hwndMailbox)) hwndMailbox = GetWindow(hwndMailbox, GW_HWNDNEXT);
    ASSERT_NE(hwndMailbox, nullptr);
    EXPECT_EQ(Retrieve(hwndMailbox), "1 message retrieved.");
    HWND hwndReply = ViewStored(hwndMailbox, 1);
    ASSERT_NE(hwndReply, nullptr);
    std::string shown = Shown(hwndReply);
    EXPECT_NE(shown.find("\r\nIn-Reply-To: <plans.3@example.org>\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(marker), std::string::npos);
}

// Forward as Attachment sends the stored message whole as message/rfc822
// (7bit): the part the server received is the stored file byte for byte;
// Forward sends the first attachment with its type and name.
TEST_F(RoundTrip, ForwardsArriveWithTheMessageAndItsAttachment) {
    std::string user = Begin();
    std::string original = ReadFile(TEST_SOURCE_DIR "/tests/fixtures/answers/attachment.eml");
    ASSERT_TRUE(harness::Shared().Deliver(user, original));
    HWND hwndViewer = RetrieveAndView();
    ASSERT_NE(hwndViewer, nullptr);
    std::string stored;
    for (const auto& entry : fs::directory_iterator(MessagesDir())) stored = ReadFile(entry.path());
    ASSERT_FALSE(stored.empty());

    struct {
        UINT id;
        std::string marker;
    } cases[] = {{IDM_MAIL_FORWARDATTACHED, "whole-" + user}, {IDM_MAIL_FORWARD, "part-" + user}};
    for (const auto& c : cases) {
        platform::SeamClear();
        HWND hwnd = AnswerIn(hwndViewer, c.id);
        ASSERT_NE(hwnd, nullptr);
        Type(Edit(hwnd), c.marker);
        platform::SeamClear();
        platform::SeamSetOnDialog([&](HWND hDlg) {
            SetDlgItemText(hDlg, IDC_ADDR_TO, ("Friend <" + user + "@localhost>").c_str());
            SendMessage(hDlg, WM_COMMAND, IDOK, 0);
        });
        SendMessage(hwnd, WM_COMMAND, IDM_MAIL_SEND, 0);
        platform::SeamSetOnDialog(nullptr);
        ASSERT_TRUE(Pump([&] { return !IsWindow(hwnd) || !AllBoxes().empty(); }, 120000));
        EXPECT_TRUE(AllBoxes().empty()) << AllBoxes().front();

        harness::Envelope e = EnvelopeWith(c.marker);
        ASSERT_FALSE(e.data.empty());
        WriteFile(m_dir / "forward.eml", e.data);
        Delivered d = PythonDelivered(m_dir / "forward.eml");
        ASSERT_TRUE(d.ok) << d.One("error") << e.data;
        EXPECT_EQ(d.One("subject"), "Fwd: The report");
        EXPECT_EQ(d.One("in-reply-to"), "");
        if (c.id == IDM_MAIL_FORWARDATTACHED) {
            EXPECT_EQ(d.items["part"][0], "multipart/mixed|");
            EXPECT_EQ(d.items["part"][2], "message/rfc822|7bit");
            EXPECT_EQ(d.One("inner"), "<report.4@example.com>");
            EXPECT_NE(e.data.find("Content-Transfer-Encoding: 7bit\r\n\r\n" + stored + "\r\n--"), std::string::npos);
        } else {
            EXPECT_EQ(d.items["part"][2], "application/pdf|base64");
            EXPECT_EQ(d.One("filename"), "report.pdf");
            EXPECT_EQ(d.One("bytes").rfind("%PDF-1.4\n", 0), 0u);
            EXPECT_EQ(d.One("bytes").size(), 9u + 1024u);
        }
    }
}

// A message whose text is 8-bit as it stands is forwarded whole as 8bit,
// announced with BODY=8BITMIME, and arrives byte for byte.
TEST_F(RoundTrip, AnEightBitMessageForwardedWholeArrivesByteForByte) {
    std::string user = Begin();
    const std::string original = "From: =?utf-8?Q?Ren=C3=A9?= <rene@example.fr>\r\nTo: " + user +
                                 "@localhost\r\nSubject: Caf\xc3\xa9\r\nMessage-ID: <eight.1@example.fr>\r\n"
                                 "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                 "Content-Transfer-Encoding: 8bit\r\n\r\nCaf\xc3\xa9 cr\xc3\xa8me, \xe6\xbc\xa2\xe5\xad\x97.\r\n";
    ASSERT_TRUE(harness::Shared().Deliver(user, original));
    HWND hwndViewer = RetrieveAndView();
    ASSERT_NE(hwndViewer, nullptr);
    std::string stored;
    for (const auto& entry : fs::directory_iterator(MessagesDir())) stored = ReadFile(entry.path());
    HWND hwnd = AnswerIn(hwndViewer, IDM_MAIL_FORWARDATTACHED);
    ASSERT_NE(hwnd, nullptr);
    const std::string marker = "eight-" + user;
    Type(Edit(hwnd), marker);
    platform::SeamClear();
    platform::SeamSetOnDialog([&](HWND hDlg) {
        SetDlgItemText(hDlg, IDC_ADDR_TO, (user + "@localhost").c_str());
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    SendMessage(hwnd, WM_COMMAND, IDM_MAIL_SEND, 0);
    platform::SeamSetOnDialog(nullptr);
    ASSERT_TRUE(Pump([&] { return !IsWindow(hwnd) || !AllBoxes().empty(); }, 120000));
    EXPECT_TRUE(AllBoxes().empty()) << AllBoxes().front();
    harness::Envelope e = EnvelopeWith(marker);
    ASSERT_FALSE(e.data.empty());
    EXPECT_NE(e.data.find("\r\nContent-Type: message/rfc822\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + stored +
                          "\r\n--"),
              std::string::npos)
        << e.data;
    WriteFile(m_dir / "eight.eml", e.data);
    Delivered d = PythonDelivered(m_dir / "eight.eml");
    ASSERT_TRUE(d.ok) << d.One("error");
    EXPECT_EQ(d.items["part"][2], "message/rfc822|8bit");
    EXPECT_EQ(d.One("inner"), "<eight.1@example.fr>");
}

// A draft opened, edited and sent goes out with the fields it was saved
// with and what was typed since, and is gone from the drafts folder.
TEST_F(RoundTrip, ADraftOpenedEditedAndSentGoesOutAndIsGone) {
    std::string user = Begin();
    Port refused;
    refused.Close();
    g_ushSMTPPort = refused.Number();
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    Type(Edit(hwnd), "Begun today.");
    const std::string marker = "draft-" + user;
    ASSERT_TRUE(Send(hwnd, {"\"Me, Myself\" <" + user + "@localhost>", "cc-" + user + "@example.org", marker, ""}));
    ASSERT_TRUE(Pump([] { return !AllBoxes().empty(); }));  // refused: the fields stay
    platform::SeamClear();
    platform::SeamPushAnswer({IDYES, ""});
    Command(IDM_FILE_CLOSE);
    ASSERT_FALSE(IsWindow(hwnd));
    ASSERT_EQ(ListDrafts(g_szDraftsDir).size(), 1u);

    g_ushSMTPPort = harness::Shared().SmtpPort();
    platform::SeamSetOnDialog([](HWND hDlg) { SendMessage(hDlg, WM_COMMAND, IDOK, 0); });
    Command(IDM_FILE_OPENDRAFT);
    platform::SeamSetOnDialog(nullptr);
    HWND opened = GetMDIActiveChild(g_hClient);
    ASSERT_TRUE(opened && Data(opened));
    EditSetSel(Edit(opened), 12, 12);
    Type(Edit(opened), " Finished later.");
    SendAsFilled(opened);

    harness::Envelope e = EnvelopeWith(marker);
    EXPECT_EQ(e.recipients, (std::vector<std::string>{user + "@localhost", "cc-" + user + "@example.org"}));
    EXPECT_NE(e.data.find("\r\nTo: \"Me, Myself\" <" + user + "@localhost>\r\n"), std::string::npos) << e.data;
    EXPECT_NE(e.data.find("\r\nSubject: " + marker + "\r\n"), std::string::npos);
    EXPECT_NE(e.data.find("\r\n\r\nBegun today. Finished later.\r\n"), std::string::npos) << e.data;
    EXPECT_TRUE(fs::is_empty(m_dir / "drafts"));
}

}  // namespace
