// Edit > Find in the mailbox window, on a mailbox of 10,000 messages: From
// and Subject, Find Next from the selection round to the top, the keys,
// whole messages searched in their decoded parts (never in raw base64),
// the window answering while it searches, and stopping a search.
#include <chrono>
#include <cstdio>

#include "mailboxfixture.h"
#include "mailfind.h"

namespace {

using namespace mailboxtest;

const int kMessages = 10000;

// Text as the user types it: Latin-1 in the 16-bit build, UTF-8 in the
// 32-bit one.
std::string Typed(const char* pszLatin1, const char* pszUTF8) {
#if defined(WIN16)
    return pszLatin1;
#else
    return pszUTF8;
#endif
}

std::string Base64(const std::string& bytes) {
    static const char kCode[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned b0 = static_cast<unsigned char>(bytes[i]);
        unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out += kCode[b0 >> 2];
        out += kCode[((b0 << 4) | (b1 >> 4)) & 63];
        out += i + 1 < bytes.size() ? kCode[((b1 << 2) | (b2 >> 6)) & 63] : '=';
        out += i + 2 < bytes.size() ? kCode[b2 & 63] : '=';
    }
    return out + "\r\n";
}

// The messages whose words only their decoded parts hold, by the line
// they get (the list is in date order: line i is message i).
struct Special {
    int iLine;
    std::string strFrom;
    std::string strSubject;
    std::string strRest;  // the header fields after Subject, the blank line and the body
};

const std::vector<Special>& Specials() {
    static const std::vector<Special> v = {
        {9100, "=?utf-8?q?J=C3=B6rg_M=C3=BCller?= <jm@example.de>", "Angebot", "\r\nHallo.\r\n"},
        {9200, "ann@example.org", "Zoo", "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                         "Content-Transfer-Encoding: base64\r\n\r\n" + Base64("The zebra is striped.\r\n")},
        {9300, "bob@example.org", "Lunch", "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                                           "Content-Transfer-Encoding: quoted-printable\r\n\r\nLe caf=E9 cr=E8me.\r\n"},
        {9400, "news@example.com", "Letter", "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n"
                                             "--b\r\nContent-Type: text/plain\r\n\r\n\r\n--b\r\nContent-Type: text/html\r\n"
                                             "Content-Transfer-Encoding: base64\r\n\r\n" +
                                                 Base64("<p>A <b>wal</b>rus on the beach</p>") + "--b--\r\n"},
        {9500, "cy@example.org", "Files", "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                          "--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n--b\r\n"
                                          "Content-Type: application/octet-stream; name=\"=?utf-8?q?Pl=C3=A4ne.zip?=\"\r\n"
                                          "Content-Transfer-Encoding: base64\r\n\r\n" + Base64("ABCABCABC") + "--b--\r\n"},
        {9600, "dee@example.org", "Zoo again", "\r\nA platypus.\r\n"},
    };
    return v;
}

class Find : public MailboxWindow {
protected:
    void SetUp() override {
        MailboxWindow::SetUp();
        fs::create_directories(MessagesDir());
        std::string list;
        for (int i = 0; i < kMessages; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "m%05d.txt", i);
            // A store may hold names longer than the program's own.
            if (i == 9600) std::snprintf(name, sizeof name, "a-name-of-more-than-16.txt");
            std::string from = "sender" + std::to_string(i % 97) + "@example.org";
            std::string subject = "Report number " + std::to_string(i);
            std::string rest = "\r\nNothing to see in " + std::to_string(i) + ".\r\n";
            for (const Special& s : Specials())
                if (s.iLine == i) {
                    from = s.strFrom;
                    subject = s.strSubject;
                    rest = s.strRest;
                }
            WriteFile(MessagesDir() / name, "From: " + from + "\r\nSubject: " + subject + "\r\n" + rest);
            list += Record(name, from, subject, 852076800L + i * 60L);
        }
        WriteFile(MailboxFile(), list);
        Start(110, "pat", "secret");
        m_hwnd = OpenMailbox();
        ASSERT_NE(m_hwnd, nullptr);
        ASSERT_EQ(Lines(m_hwnd).size(), static_cast<size_t>(kMessages));
    }

    // Edit > Find, the dialog filled in as the user fills it.
    void FindWith(const std::string& text, int idScope) {
        platform::SeamSetOnDialog([text, idScope](HWND hDlg) {
            SetDlgItemText(hDlg, IDC_FINDTEXT, text.c_str());
            CheckRadioButton(hDlg, IDC_FINDFROM, IDC_FINDWHOLE, idScope);
            SendMessage(hDlg, WM_COMMAND, IDOK, 0);
        });
        Command(IDM_EDIT_FIND);
        platform::SeamSetOnDialog(nullptr);
    }

    LRESULT Selection() { return SendMessage(ListBox(m_hwnd), LB_GETCURSEL, 0, 0); }
    void Select(int i) { SendMessage(ListBox(m_hwnd), LB_SETCURSEL, static_cast<WPARAM>(i), 0); }

    bool WaitForSearch() { return Pump([&] { return !FindRunning(m_hwnd); }, 60000); }

    HWND m_hwnd = nullptr;
};

TEST_F(Find, FromAndSubjectSelectTheNextMatchingLineRoundToTheTop) {
    Select(0);
    auto t0 = std::chrono::steady_clock::now();
    FindWith("REPORT NUMBER 7777", IDC_FINDSUBJECT);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(Selection(), 7777);
    std::printf("subject found in %.1f ms among %d messages\n", ms, kMessages);
    // Decoded, and without regard to case beyond ASCII.
    FindWith(Typed("j\xd6rg", "j\xc3\x96rg"), IDC_FINDFROM);
    EXPECT_EQ(Selection(), 9100);
    // Find Next goes on from the selection, and round to the top.
    FindWith("sender5@", IDC_FINDFROM);
    EXPECT_EQ(Selection(), 9123);  // 9123 % 97 == 5
    Command(IDM_EDIT_FINDNEXT);
    EXPECT_EQ(Selection(), 9220);
    Select(9996);
    Command(IDM_EDIT_FINDNEXT);
    EXPECT_EQ(Selection(), 5);
    EXPECT_TRUE(platform::SeamShown().size() == 3u);  // the three dialogs, no box
    FindWith("no such sender", IDC_FINDFROM);
    EXPECT_EQ(Boxes("Find"), std::vector<std::string>{"Cannot find \"no such sender\"."});
    EXPECT_EQ(Selection(), 5);
}

TEST_F(Find, CtrlFAndF3ComeThroughTheKeyboard) {
    Select(0);
    int nDialogs = 0;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        ++nDialogs;
        SetDlgItemText(hDlg, IDC_FINDTEXT, "number 42");
        CheckRadioButton(hDlg, IDC_FINDFROM, IDC_FINDWHOLE, IDC_FINDSUBJECT);
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    platform::UiPostKey(ListBox(m_hwnd), 'F', false, true);
    ASSERT_TRUE(Pump([&] { return Selection() == 42; }, 5000));
    platform::UiPostKey(ListBox(m_hwnd), VK_F3);
    ASSERT_TRUE(Pump([&] { return Selection() == 420; }, 5000));  // "Report number 420"
    EXPECT_EQ(nDialogs, 1);
}

TEST_F(Find, WholeMessagesAreSearchedInTheirDecodedParts) {
    struct {
        std::string strText;
        LRESULT lLine;  // -1: not found
    } cases[] = {
        {"ZEBRA is", 9200},                                               // a base64 text part
        {Typed("caf\xe9 cr\xe8me", "caf\xc3\xa9 cr\xc3\xa8me"), 9300},  // quoted-printable Latin-1
        {"walrus on", 9400},                                              // HTML in base64, as shown
        {Typed("pl\xe4ne.zip", "pl\xc3\xa4ne.zip"), 9500},               // an attachment's encoded name
        {"QUJDQUJD", -1},                                                 // the raw base64 of that attachment
        {"nothing to see in 9999", 9999},
        {"a platypus", 9600},                                             // under a long file name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strText);
        platform::SeamClear();
        Select(9000);
        FindWith(c.strText, IDC_FINDWHOLE);
        ASSERT_TRUE(WaitForSearch());
        if (c.lLine >= 0) {
            EXPECT_EQ(Selection(), c.lLine);
            EXPECT_TRUE(Boxes("Find").empty());
        } else {
            EXPECT_EQ(Boxes("Find").size(), 1u);
        }
        EXPECT_EQ(GetWindowTextLength(m_hwnd), 7);  // "Mailbox" again
    }
}

// A window timer on a window of the test's own: when it ran, and whether
// the search was still under way then.
HWND sg_hwndSearching = nullptr;
bool sg_bRanDuringSearch = false;

LRESULT CALLBACK TimerProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER) {
        KillTimer(hwnd, wParam);
        sg_bRanDuringSearch = FindRunning(sg_hwndSearching);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(GetTickCount()) + 1);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(Find, TheWindowAnswersWhileItSearchesAndTheSearchStops) {
    WNDCLASS wc{};
    wc.lpfnWndProc = TimerProbeProc;
    wc.hInstance = g_hInstance;
    wc.lpszClassName = "FINDTIMERPROBE";
    RegisterClass(&wc);
    HWND hwndProbe = CreateWindow("FINDTIMERPROBE", "", 0, 0, 0, 0, 0, nullptr, nullptr, g_hInstance, nullptr);
    ASSERT_TRUE(hwndProbe);

    Select(0);
    sg_hwndSearching = m_hwnd;
    // A retrieval shows its progress in the title as the search begins.
    SetWindowText(m_hwnd, "Retrieving 1 of 2");
    FindWith("a text that no message holds", IDC_FINDWHOLE);
    ASSERT_TRUE(FindRunning(m_hwnd));
    // Some way into the search, a timer is posted; it runs between slices.
    ASSERT_TRUE(Pump([&] {
        char sz[128];
        GetWindowText(m_hwnd, sz, sizeof sz);
        return std::string(sz).find("Searching") != std::string::npos;
    }, 10000));
    DWORD dwSet = GetTickCount();
    SetTimer(hwndProbe, 1, 10, nullptr);
    ASSERT_TRUE(Pump([&] { return GetWindowLongPtr(hwndProbe, GWLP_USERDATA) != 0; }, 5000));
    DWORD dwRan = static_cast<DWORD>(GetWindowLongPtr(hwndProbe, GWLP_USERDATA) - 1);
    EXPECT_LE(dwRan - dwSet, 100u);
    EXPECT_TRUE(sg_bRanDuringSearch);
    ASSERT_TRUE(FindRunning(m_hwnd));
    EXPECT_FALSE(Grayed(g_hMailboxMenu, IDM_EDIT_STOPFIND));
    // The retrieval ends and gives the window its title again; the search
    // shows its progress after that one.
    SetWindowText(m_hwnd, "Mailbox");
    ASSERT_TRUE(Pump([&] {
        char sz[128];
        GetWindowText(m_hwnd, sz, sizeof sz);
        return std::string(sz).find("Mailbox - Searching") == 0;
    }, 5000));

    // Esc on the list stops it: the title is the window's own again.
    platform::UiPostKey(ListBox(m_hwnd), VK_ESCAPE);
    ASSERT_TRUE(Pump([&] { return !FindRunning(m_hwnd); }, 5000));
    char sz[128];
    GetWindowText(m_hwnd, sz, sizeof sz);
    EXPECT_STREQ(sz, "Mailbox");
    EXPECT_TRUE(Grayed(g_hMailboxMenu, IDM_EDIT_STOPFIND));
    EXPECT_TRUE(Boxes("Find").empty());
    EXPECT_EQ(Selection(), 0);
    DestroyWindow(hwndProbe);
}

}  // namespace
