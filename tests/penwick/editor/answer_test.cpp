// Answering stored messages through the mailbox and viewer windows: Reply,
// Reply to All, Forward and Forward as Attachment over a table of messages
// shaped as mail arrives (plain ASCII, ISO-8859-1 quoted-printable, UTF-8
// base64, encoded subject and sender, a multipart with attachments, no
// Message-ID, a Reply-To, a "Re: Re:" subject, a signature): the editor
// each opens, the addressing dialog it shows, and the message file the
// send writes.
#include <regex>

#include "cbase64.h"
#include "editctl.h"
#include "editorfixture.h"
#include "mailanswer.h"
#include "penwickr.h"
#include "utility.h"

namespace {

using namespace editortest;

const std::string kFixtures = TEST_SOURCE_DIR "/tests/fixtures/answers/";

std::string Fixture(const std::string& name) { return ReadFile(kFixtures + name); }

class Answers : public Editor {
protected:
    // The program on a silent SMTP server (a send waits there, and its
    // message file can be read), the mailbox holding the fixtures.
    void StartWithFixtures(const std::vector<std::string>& names) {
        fs::create_directories(MessagesDir());
        std::string records;
        long t = 1700000000;
        for (const std::string& n : names) {
            fs::copy_file(kFixtures + n, MessagesDir() / n, fs::copy_options::overwrite_existing);
            records += Record(n, "sender", n, t++);
        }
        WriteFile(MailboxFile(), records);
        StartWith(m_port.Number(), 110, "user");
        m_hwndMailbox = OpenMailbox();
        ASSERT_NE(m_hwndMailbox, nullptr);
        m_names = names;
    }

    // The line of a stored message selected in the mailbox window.
    void Select(const std::string& name) {
        auto it = std::find(m_names.begin(), m_names.end(), name);
        SendMessage(ListBox(m_hwndMailbox), LB_SETCURSEL, static_cast<WPARAM>(it - m_names.begin()), 0);
    }

    HWND View(const std::string& name) {
        Select(name);
        SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(m_hwndMailbox), 0);
        Command(IDM_MAIL_VIEW);
        HWND h = GetMDIActiveChild(g_hClient);
        return h != m_hwndMailbox ? h : nullptr;
    }

    // The command in the window (the mailbox window acts on its selection);
    // the editor it opened, or null.
    HWND Answer(HWND hwndFrom, UINT id) {
        HWND before = GetMDIActiveChild(g_hClient);
        SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(hwndFrom), 0);
        Command(id);  // through the frame, as the menu and the keys send it
        HWND h = GetMDIActiveChild(g_hClient);
        return h != before && h != hwndFrom ? h : nullptr;
    }

    // What the addressing dialog shows when Send is chosen (To, Cc,
    // Subject, Attachment); with bSend it is confirmed as it stands and the
    // message file the send writes is returned in *pstrFile.
    // A forward is given its To first.
    std::vector<std::string> Dialog(HWND hwnd, bool bSend = false, std::string* pstrFile = nullptr,
                                    const std::string& to = "") {
        std::vector<std::string> seen;
        platform::SeamSetOnDialog([&](HWND hDlg) {
            for (int id : {IDC_ADDR_TO, IDC_ADDR_CC, IDC_ADDR_SUBJECT, IDC_ADDR_ATTACHMENT})
                seen.push_back(Text(GetDlgItem(hDlg, id)));
            if (!to.empty()) SetDlgItemText(hDlg, IDC_ADDR_TO, to.c_str());
            SendMessage(hDlg, WM_COMMAND, bSend ? IDOK : IDCANCEL, 0);
        });
        SendMessage(hwnd, WM_COMMAND, IDM_MAIL_SEND, 0);
        platform::SeamSetOnDialog(nullptr);
        if (bSend && pstrFile) {
            EXPECT_TRUE(Data(hwnd)->bSending) << (AllBoxes().empty() ? "" : AllBoxes().back());
            if (Data(hwnd)->pszTempFile) *pstrFile = ReadFile(Data(hwnd)->pszTempFile);
        }
        return seen;
    }

    // Closes an editor and drops its text.
    void Discard(HWND hwnd) {
        if (!IsWindow(hwnd)) return;
        if (Data(hwnd)->bSending) platform::SeamPushAnswer({IDYES, ""});
        if (DraftUnsaved(Edit(hwnd), Data(hwnd)->ds)) platform::SeamPushAnswer({IDNO, ""});
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(hwnd)) << ::testing::PrintToString(AllBoxes());
    }

    // The header lines of a message file (unfolded lines kept as written).
    static std::string Header(const std::string& file) { return file.substr(0, file.find("\r\n\r\n") + 2); }
    static bool HasLine(const std::string& text, const std::string& line) {
        return ("\r\n" + text).find("\r\n" + line + "\r\n") != std::string::npos;
    }

    Port m_port;
    HWND m_hwndMailbox = nullptr;
    std::vector<std::string> m_names;
};

const std::vector<std::string> kAll = {"plain.eml",  "latin1-qp.eml",   "utf8-b64.eml", "attachment.eml",
                                       "no-id.eml",  "reply-to.eml",    "rere.eml",     "signature.eml"};

// Reply and Reply to All over the table, from the viewer and from the
// mailbox window by turns: the addressing (Reply-To before From; the
// user's own address and duplicates left out of Cc, compared without
// regard to case), the subject with "Re: " once, the threading headers,
// the attribution and the quote, and what the send writes of them.
TEST_F(Answers, RepliesAddressQuoteAndThreadAsTheMessageSays) {
    StartWithFixtures(kAll);
    const std::string eUml = Eight("\xf6"), uUml = Eight("\xfc"), eAc = Eight("\xe9");
    struct {
        std::string file;
        std::string to, ccAll, subject, inReplyTo, references;
        std::string attribution, quote;
        std::string toHeader, subjectHeader;  // as the message file has them
    } cases[] = {
        {"plain.eml", "Ann Smith <ann@example.org>", "Bob <bob@example.org>, carol@example.org", "Re: Lunch on Friday",
         "<lunch.1@example.org>", "<lunch.1@example.org>", "On Tue, 3 Jun 2025 10:00:00 +0200, Ann Smith wrote:",
         "> Hello all,\r\n>\r\n> Shall we meet at noon?\r\n>> an old line\r\n> Ann\r\n",
         "To: Ann Smith <ann@example.org>", "Subject: Re: Lunch on Friday"},
        {"latin1-qp.eml", "J" + eUml + "rg M" + uUml + "ller <joerg@example.de>", "", Eight("Re: Gr\xfc\xdf" "e"),
         "<gruesse.2@example.de>", "<gruesse.2@example.de>",
         "On Wed, 4 Jun 2025 09:30:00 +0000, J" + eUml + "rg M" + uUml + "ller wrote:",
         Eight("> Gr\xfc\xdf" "e aus K\xf6ln,\r\n> \xe7" "a va tr\xe8s bien.\r\n"),
         std::string("To: =?") + kEightBitCharset + "?Q?J" + (GetACP() == CP_UTF8 ? "=C3=B6" : "=F6") + "rg_M" +
             (GetACP() == CP_UTF8 ? "=C3=BC" : "=FC") + "ller?= <joerg@example.de>",
         std::string("Subject: =?") + kEightBitCharset + "?Q?Re=3A_Gr" +
             (GetACP() == CP_UTF8 ? "=C3=BC=C3=9F" : "=FC=DF") + "e?="},
        {"utf8-b64.eml", "Ren" + eAc + " Dupr" + eAc + " <rene@example.fr>", "", "Re: Caf" + eAc + " cr" + Eight("\xe8") + "me",
         "<cafe.3@example.fr>", "<cafe.3@example.fr>", "",
         Eight("> Caf\xe9 cr\xe8me et th\xe9,\r\n> \xe0 bient\xf4t !\r\n"), "", ""},
        {"attachment.eml", "Office <office@example.com>", "", "Re: The report", "<report.4@example.com>",
         "<report.4@example.com>", "", "> The report is attached.\r\n", "To: Office <office@example.com>", ""},
        {"no-id.eml", "old.client@example.net", "", "Re: No identifier here", "", "",
         "On Sat, 7 Jun 2025 12:00:00 +0000, old.client@example.net wrote:",
         "> A message from a client that sets no Message-ID.\r\n", "To: old.client@example.net", ""},
        {"reply-to.eml", "Discussion <talk@lists.example.org>", "", "Re: [talk] Weekly digest",
         "<digest.6@lists.example.org>", "<digest.6@lists.example.org>", "", "", "", ""},
        {"rere.eml", "\"Doe, Jane\" <jane@example.org>", "bob@example.org", "Re: Plans", "<plans.7@example.org>",
         "<plans.1@example.org> <plans.6@example.org> <plans.7@example.org>",
         "On Mon, 9 Jun 2025 16:45:00 +0100, Doe, Jane wrote:", "> Agreed.\r\n>\r\n>> Earlier text\r\n>>> Older text\r\n",
         "To: \"Doe, Jane\" <jane@example.org>", "Subject: Re: Plans"},
        {"signature.eml", "Ann Smith <ann@example.org>", "", "Re: Tickets", "<tickets.8@example.org>",
         "<tickets.8@example.org>", "", "> I have two tickets.\r\n", "", ""},
    };
    int iTurn = 0;
    for (const auto& c : cases) {
        HWND hwndViewer = View(c.file);
        ASSERT_NE(hwndViewer, nullptr) << c.file;
        for (UINT id : {IDM_MAIL_REPLY, IDM_MAIL_REPLYALL}) {
            bool bAll = id == IDM_MAIL_REPLYALL;
            if (iTurn++ % 2) Select(c.file);
            HWND from = iTurn % 2 ? hwndViewer : m_hwndMailbox;
            platform::SeamClear();
            HWND hwnd = Answer(from, id);
            ASSERT_NE(hwnd, nullptr) << c.file << " " << id;
            EXPECT_TRUE(AllBoxes().empty()) << AllBoxes().front();
            const EDITORFIELDS& f = Data(hwnd)->fields;
            EXPECT_EQ(f.strInReplyTo, c.inReplyTo) << c.file;
            EXPECT_EQ(f.strReferences, c.references) << c.file;
            EXPECT_EQ(Title(hwnd), c.subject);
            std::string text = Text(Edit(hwnd));
            std::string attribution = text.substr(0, text.find("\r\n"));
            if (!c.attribution.empty()) {
                EXPECT_EQ(attribution, c.attribution) << c.file;
            }
            EXPECT_EQ(attribution.rfind(" wrote:"), attribution.size() - 7) << attribution;
            if (!c.quote.empty()) {
                EXPECT_EQ(text.substr(attribution.size() + 2), c.quote + "\r\n") << c.file;
            }
            // Typing begins below the quote; nothing typed yet asks nothing.
            EXPECT_EQ(EditCaret(Edit(hwnd)), static_cast<long>(text.size()));
            EXPECT_FALSE(DraftUnsaved(Edit(hwnd), Data(hwnd)->ds));

            std::vector<std::string> want{c.to, bAll ? c.ccAll : "", c.subject, ""};
            EXPECT_EQ(Dialog(hwnd), want) << c.file;
            std::string file;
            EXPECT_EQ(Dialog(hwnd, true, &file), want);
            std::string header = Header(file);
            if (!c.toHeader.empty()) {
                EXPECT_TRUE(HasLine(header, c.toHeader)) << header;
            }
            if (!c.subjectHeader.empty()) {
                EXPECT_TRUE(HasLine(header, c.subjectHeader)) << header;
            }
            EXPECT_EQ(HasLine(header, "In-Reply-To: " + c.inReplyTo), !c.inReplyTo.empty()) << header;
            EXPECT_EQ(HasLine(header, "References: " + c.references), !c.references.empty()) << header;
            if (bAll && !c.ccAll.empty()) {
                EXPECT_TRUE(HasLine(header, "Cc: " + c.ccAll)) << header;
            }
            // A text in ASCII goes as it stands.
            std::string quoted = c.attribution + "\r\n" + c.quote;
            bool bAscii = std::none_of(quoted.begin(), quoted.end(), [](char ch) { return ch & 0x80; });
            if (bAscii && !c.attribution.empty() && !c.quote.empty()) {
                EXPECT_NE(file.find("\r\n\r\n" + quoted + "\r\n"), std::string::npos) << file;
            }
            Discard(hwnd);
        }
        SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwndViewer), 0);
    }
}

// Forward: "Fwd: " once, the forwarded block with the original's header
// fields and its text unquoted; the first attachment goes with the editor
// (its bytes, type and name), the others are named; Forward as
// Attachment takes the message whole as message/rfc822, byte for byte.
TEST_F(Answers, ForwardsTakeTheTextAndTheAttachments) {
    StartWithFixtures(kAll);
    // The first attachment of attachment.eml, decoded.
    std::string original = Fixture("attachment.eml");
    size_t at = original.find("filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n");
    std::string pdf;
    {
        CBase64Dec dec;
        std::string lines = original.substr(original.find("\r\n\r\n", at) + 4);
        lines = lines.substr(0, lines.find("--outer"));
        for (size_t i = 0; i < lines.size();) {
            size_t end = lines.find("\r\n", i);
            std::string line = lines.substr(i, end - i);
            unsigned char out[200];
            int n = dec.DecodeLine(line.c_str(), static_cast<int>(line.size()), out, sizeof out);
            pdf.append(reinterpret_cast<char*>(out), static_cast<size_t>(n > 0 ? n : 0));
            i = end + 2;
        }
    }
    ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);

    struct {
        std::string file, subject;
        std::vector<std::string> block;  // the forwarded block's lines
        std::string text;                // what follows it
    } cases[] = {
        {"plain.eml", "Fwd: Lunch on Friday",
         {"-------- Forwarded message --------", "From: Ann Smith <ann@example.org>", "Date: Tue, 3 Jun 2025 10:00:00 +0200",
          "Subject: Lunch on Friday", "To: Test User <user@localhost>, Bob <bob@example.org>",
          "Cc: carol@example.org, \"Smith, Ann\" <ANN@example.org>"},
         "Hello all,\r\n\r\nShall we meet at noon?\r\n> an old line\r\nAnn\r\n"},
        {"rere.eml", "Fwd: Re: Re: Plans", {"-------- Forwarded message --------", "From: \"Doe, Jane\" <jane@example.org>"},
         "Agreed.\r\n\r\n> Earlier text\r\n>> Older text\r\n"},
        {"signature.eml", "Fwd: Tickets", {"-------- Forwarded message --------"},
         "I have two tickets.\r\n\r\n-- \r\nAnn Smith\r\nExample Ltd.\r\n"},
        {"attachment.eml", "Fwd: The report", {"-------- Forwarded message --------", "From: Office <office@example.com>"},
         "The report is attached.\r\n"},
    };
    for (const auto& c : cases) {
        HWND hwndViewer = View(c.file);
        ASSERT_NE(hwndViewer, nullptr);
        platform::SeamClear();
        HWND hwnd = Answer(hwndViewer, IDM_MAIL_FORWARD);
        ASSERT_NE(hwnd, nullptr) << c.file;
        std::string text = Text(Edit(hwnd));
        std::string block;
        for (const std::string& line : c.block) block += line + "\r\n";
        EXPECT_EQ(text.rfind("\r\n\r\n" + block, 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - c.text.size()), c.text) << text;
        EXPECT_EQ(EditCaret(Edit(hwnd)), 0);
        const EDITORFIELDS& f = Data(hwnd)->fields;
        EXPECT_EQ(f.strSubject, c.subject);
        EXPECT_EQ(f.strInReplyTo, "");
        if (c.file == "attachment.eml") {
            EXPECT_EQ(fs::path(f.strAttachment).filename(), "report.pdf");
            EXPECT_EQ(fs::path(f.strAttachment).parent_path().parent_path(), m_dir / "drafts");
            EXPECT_EQ(ReadFile(f.strAttachment), pdf);
            EXPECT_EQ(f.strAttachmentType, "application/pdf; name=\"report.pdf\"");
            EXPECT_EQ(AllBoxes(), std::vector<std::string>{
                                      "Forward|A forward takes one attachment: \"report.pdf\" goes with it (Send shows "
                                      "it under Attachment); left out: \"chart.png\".  Forward as Attachment sends the "
                                      "whole message with all of them."});
            std::string file;
            EXPECT_EQ(Dialog(hwnd, true, &file, "friend@example.org")[3], f.strAttachment);
            EXPECT_NE(file.find("\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Disposition: "
                                "attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"),
                      std::string::npos)
                << file;
            std::string attachment = f.strAttachment;
            Discard(hwnd);
            // Dropped with the editor: nothing of it stays in the drafts.
            EXPECT_FALSE(fs::exists(attachment));
        } else {
            EXPECT_EQ(f.strAttachment, "");
            EXPECT_TRUE(AllBoxes().empty());
            std::string file;
            Dialog(hwnd, true, &file, "friend@example.org");
            EXPECT_TRUE(HasLine(Header(file), "Subject: " + c.subject)) << file;
            EXPECT_NE(file.find("\r\n\r\n\r\n\r\n" + block), std::string::npos) << file;
            Discard(hwnd);
        }

        // The message whole, as it is stored.
        platform::SeamClear();
        hwnd = Answer(c.file == "rere.eml" ? m_hwndMailbox : hwndViewer, IDM_MAIL_FORWARDATTACHED);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_TRUE(AllBoxes().empty());
        EXPECT_EQ(Data(hwnd)->fields.strSubject, c.subject);
        EXPECT_EQ(Data(hwnd)->fields.strAttachmentType, "message/rfc822");
        EXPECT_EQ(ReadFile(Data(hwnd)->fields.strAttachment), Fixture(c.file));
        std::string file;
        Dialog(hwnd, true, &file, "friend@example.org");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(file, m, std::regex("boundary=\"([^\"]+)\"")));
        const std::string part = "\r\n--" + m[1].str() +
                                 "\r\nContent-Type: message/rfc822\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" +
                                 Fixture(c.file) + "\r\n--" + m[1].str() + "--\r\n";
        EXPECT_NE(file.find(part), std::string::npos) << file;
        Discard(hwnd);
        SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwndViewer), 0);
    }
    EXPECT_TRUE(fs::is_empty(m_dir / "drafts"));
}

// The signature file of Configure ends new messages, replies and
// forwards below "-- ", under the place where typing begins; one that
// cannot be read is said once and the message has none.
TEST_F(Answers, TheSignatureEndsEveryNewText) {
    StartWithFixtures({"plain.eml"});
    WriteFile(m_dir / "sig.txt", "-- \nAnn Other\nExample Ltd.\n\n");
    delete[] g_pszSignatureFile;
    g_pszSignatureFile = DuplicateString((m_dir / "sig.txt").c_str());
    const std::string sig = "-- \r\nAnn Other\r\nExample Ltd.";
    HWND hwndNew = NewEditor();
    ASSERT_NE(hwndNew, nullptr);
    EXPECT_EQ(Text(Edit(hwndNew)), "\r\n\r\n" + sig);
    EXPECT_EQ(EditCaret(Edit(hwndNew)), 0);
    HWND hwndViewer = View("plain.eml");
    HWND hwndReply = Answer(hwndViewer, IDM_MAIL_REPLY);
    ASSERT_NE(hwndReply, nullptr);
    std::string text = Text(Edit(hwndReply));
    ASSERT_GT(text.size(), sig.size());
    const std::string tail = "Ann\r\n\r\n\r\n\r\n" + sig;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(EditCaret(Edit(hwndReply)), static_cast<long>(text.size() - sig.size() - 4)) << text;
    HWND hwndForward = Answer(hwndViewer, IDM_MAIL_FORWARD);
    ASSERT_NE(hwndForward, nullptr);
    text = Text(Edit(hwndForward));
    EXPECT_EQ(text.substr(text.size() - sig.size() - 7), "Ann\r\n\r\n" + sig);

    fs::remove(m_dir / "sig.txt");
    platform::SeamClear();
    HWND hwndNone = NewEditor();
    ASSERT_NE(hwndNone, nullptr);
    EXPECT_EQ(Text(Edit(hwndNone)), "");
    EXPECT_EQ(AllBoxes().size(), 1u);
    EXPECT_EQ(AllBoxes()[0].rfind("Warning|The signature file \"", 0), 0u) << AllBoxes()[0];
    for (HWND h : {hwndNew, hwndReply, hwndForward, hwndNone}) Discard(h);
}

// A message in HTML alone is quoted as the viewer lays it out as text,
// without its markup or style.
TEST_F(Answers, AnHtmlMessageIsQuotedAsText) {
    StartWithFixtures({"html-only.eml"});
    Select("html-only.eml");
    HWND hwnd = Answer(m_hwndMailbox, IDM_MAIL_REPLY);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(Text(Edit(hwnd)), "On Wed, 11 Jun 2025 09:00:00 +0000, Shop wrote:\r\n> Your order has shipped.\r\n>\r\n"
                                "> Thank you!\r\n\r\n");
    Discard(hwnd);
}

// The 16-bit editor holds 64 KB: a long message is quoted as far as
// leaves room, and a note says the rest is left out; the 32-bit one
// quotes it whole.
TEST_F(Answers, ALongMessageIsQuotedAsTheEditorCanHold) {
    std::string body;
    for (int i = 0; body.size() < 100000; ++i) body += "line " + std::to_string(i) + " of a long message\r\n";
    WriteFile(m_dir / "long.eml", "From: a@example.org\r\nSubject: long\r\nMessage-ID: <long@x>\r\n\r\n" + body);
    fs::create_directories(MessagesDir());
    fs::copy_file(m_dir / "long.eml", MessagesDir() / "long.eml");
    WriteFile(MailboxFile(), Record("long.eml", "a", "long", 1700000000));
    StartWith(m_port.Number(), 110, "user");
    m_hwndMailbox = OpenMailbox();
    m_names = {"long.eml"};
    Select("long.eml");
    HWND hwnd = Answer(m_hwndMailbox, IDM_MAIL_REPLY);
    ASSERT_NE(hwnd, nullptr);
    std::string text = Text(Edit(hwnd));
#if defined(WIN16)
    EXPECT_LT(text.size(), 60000u);
    EXPECT_NE(text.find("\r\n[The rest of the message is left out: the editor cannot hold it.]\r\n"), std::string::npos);
#else
    EXPECT_GT(text.size(), body.size());
    EXPECT_NE(text.find("> line 0 of a long message\r\n"), std::string::npos);
    EXPECT_EQ(text.find("[The rest"), std::string::npos);
#endif
    EXPECT_TRUE(AllBoxes().empty());
    Discard(hwnd);
}

}  // namespace
