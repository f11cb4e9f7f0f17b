// Tests of the message viewer, in-process on the real window system
// (offscreen): stored messages in a temporary messages directory, opened
// as the mailbox window opens them, with message boxes and the save
// dialog answered through the seam.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <win/folders.h>

#include "charset.h"
#include "files.h"
#include "htmltext.h"
#include "mailsumm.h"
#include "mailview.h"
#include "mdiframe.h"
#include "penwick.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "settings.h"
#include "win/testseam.h"

namespace fs = std::filesystem;

namespace {

const char kTestFrameClass[] = "VIEWERTESTFRAME";

// Like the program's frame: menu commands go to the active child.
LRESULT TestFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && g_hClient) {
        HWND hwndChild = reinterpret_cast<HWND>(SendMessage(g_hClient, WM_MDIGETACTIVE, 0, 0) & 0xffff);
        if (hwndChild && IsWindow(hwndChild)) SendMessage(hwndChild, WM_COMMAND, wParam, lParam);
    }
    return DefFrameProc(hwnd, g_hClient, msg, wParam, lParam);
}

// "\n" becomes CR LF, as the POP3 client stores a message.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string Base64(const std::string& bytes) {
    static const char kCode[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned b0 = static_cast<unsigned char>(bytes[i]);
        unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out += kCode[b0 >> 2];
        out += kCode[((b0 << 4) | (b1 >> 4)) & 63];
        out += i + 1 < bytes.size() ? kCode[((b1 << 2) | (b2 >> 6)) & 63] : '=';
        out += i + 2 < bytes.size() ? kCode[b2 & 63] : '=';
        if ((line += 4) == 76) {
            out += '\n';
            line = 0;
        }
    }
    if (line) out += '\n';
    return out;
}

std::string Uuencode(const std::string& bytes, const std::string& beginLine) {
    auto enc = [](unsigned v) { return static_cast<char>(v == 0 ? '`' : 32 + v); };
    std::string out = beginLine + "\n";
    for (size_t i = 0; i < bytes.size(); i += 45) {
        size_t n = std::min<size_t>(45, bytes.size() - i);
        out += enc(static_cast<unsigned>(n));
        for (size_t j = 0; j < n; j += 3) {
            unsigned b[3];
            for (size_t k = 0; k < 3; ++k) b[k] = j + k < n ? static_cast<unsigned char>(bytes[i + j + k]) : 0;
            out += enc(b[0] >> 2);
            out += enc(((b[0] << 4) | (b[1] >> 4)) & 63);
            out += enc(((b[1] << 2) | (b[2] >> 6)) & 63);
            out += enc(b[2] & 63);
        }
        out += "\n";
    }
    return out + "`\nend\n";
}

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

class Viewer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::UiSetUpForTests();
        g_hInstance = platform::AppInstance();
        g_hFrameMenu = LoadMenu(g_hInstance, "FRAMEMENU");
        g_hViewerMenu = LoadMenu(g_hInstance, "VIEWERMENU");
        g_hFrameWindowMenu = GetSubMenu(g_hFrameMenu, 2);
        g_hViewerWindowMenu = GetSubMenu(g_hViewerMenu, 3);

        WNDCLASS wc{};
        wc.lpfnWndProc = TestFrameProc;
        wc.hInstance = g_hInstance;
        wc.lpszClassName = kTestFrameClass;
        RegisterClass(&wc);
        // The viewer's class as the program registers it.
        ASSERT_TRUE(InitApp(g_hInstance));

        g_hFrame = CreateWindow(kTestFrameClass, "Penwick", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 720, 480,
                                nullptr, g_hFrameMenu, g_hInstance, nullptr);
        g_hClient = CreateMDIClientWindow(g_hFrame, g_hInstance, g_hFrameWindowMenu, 1000);
        ShowWindow(g_hFrame, SW_SHOWNORMAL);
    }

    void SetUp() override {
        ASSERT_TRUE(g_hClient);
        ASSERT_FALSE(m_folder.Path().empty());
        fs::create_directory(m_dir / "messages");
        std::snprintf(g_szMessageDir, sizeof g_szMessageDir, "%s", (m_dir / "messages").c_str());
        // The list lines' marks are kept beside the mailbox list.
        std::snprintf(g_szMailboxFile, sizeof g_szMailboxFile, "%s", (m_dir / "mailbox.txt").c_str());
        // The desktop names a download folder of its own.
        fs::create_directories(m_settings.ConfigDir());
        fs::create_directories(m_downloads);
        WriteFile(fs::path(m_settings.ConfigDir()) / "user-dirs.dirs",
                  "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
        platform::SeamBeginScript();
        platform::SeamClear();
    }

    void TearDown() override {
        for (HWND h : m_viewers)
            if (IsWindow(h)) SendMessage(g_hClient, WM_MDIDESTROY, reinterpret_cast<UINT_PTR>(h), 0);
        platform::SeamEndScript();
    }

    // A stored message, written as the POP3 client leaves it.
    void Store(const char* name, const std::string& text) {
        WriteFile(m_dir / "messages" / name, Crlf(text));
    }

    // Opened as the mailbox window opens it: the bare file name as a heap
    // string that the viewer owns.
    HWND Open(const char* name) {
        char* pszName = new char[std::strlen(name) + 1];
        std::strcpy(pszName, name);
        MDICREATESTRUCT mcs{g_szViewerClass, "Viewer", g_hInstance, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, 0, reinterpret_cast<LPARAM>(pszName)};
        auto h = reinterpret_cast<HWND>(SendMessage(g_hClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        if (h) m_viewers.push_back(h);
        return h;
    }

    static std::string Shown(HWND hwndViewer) {
        HWND hwndEdit = GetDlgItem(hwndViewer, EDITCTLID);
        int n = GetWindowTextLength(hwndEdit);
        std::string s(static_cast<size_t>(n) + 1, '\0');
        GetWindowText(hwndEdit, s.data(), n + 1);
        s.resize(std::strlen(s.c_str()));
        return s;
    }

    static void Command(HWND hwnd, UINT id) { SendMessage(hwnd, WM_COMMAND, id, 0); }

    static void Answer(int result, const std::string& file = "") {
        platform::ScriptedAnswer a;
        a.result = result;
        a.fileName = file;
        platform::SeamPushAnswer(a);
    }

    static std::vector<platform::ShownBox> Boxes(const char* kind = "MessageBox") {
        std::vector<platform::ShownBox> v;
        for (const auto& b : platform::SeamShown())
            if (b.kind == kind) v.push_back(b);
        return v;
    }

    PrivateSettings m_settings{"penwick-viewer-home"};
    fs::path m_downloads = fs::path(m_settings.Root()) / "Fetched";
    PrivateFolder m_folder{"penwick-viewer"};  // with the stored messages in "messages"
    fs::path m_dir = m_folder.Path();
    std::vector<HWND> m_viewers;
};

const char kPlain[] =
    "From: ann@example.org\n"
    "To: bob@example.net\n"
    "Subject: Lunch\n"
    "\n"
    "Shall we meet at noon?\n"
    "  -- Ann\n";

TEST_F(Viewer, PlainMessageShowsItsWholeHeaderAndBodyAndHasNoMoreParts) {
    Store("plain.txt", kPlain);
    HWND h = Open("plain.txt");
    ASSERT_TRUE(h);
    EXPECT_EQ(Shown(h), Crlf(kPlain));
    EXPECT_TRUE(Boxes().empty());
    // The menu rule: the viewer's bar while it is active, the frame's after.
    EXPECT_EQ(GetMenu(g_hFrame), g_hViewerMenu);
    EXPECT_EQ(GetFocus(), GetDlgItem(h, EDITCTLID));

    Command(h, IDM_MAIL_NEXTPART);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "There are no more parts.");
    EXPECT_EQ(boxes[0].caption, "Notice");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, static_cast<unsigned long>(MB_ICONSTOP));
    EXPECT_EQ(Shown(h), Crlf(kPlain));

    // Copy puts the selection on the clipboard.
#if defined(WIN16)
    SendMessage(GetDlgItem(h, EDITCTLID), EM_SETSEL, 0, MAKELPARAM(6, 21));
#else
    SendMessage(GetDlgItem(h, EDITCTLID), EM_SETSEL, 6, 21);
#endif
    Command(h, IDM_EDIT_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "ann@example.org");

    SendMessage(g_hClient, WM_MDIDESTROY, reinterpret_cast<UINT_PTR>(h), 0);
    EXPECT_EQ(GetMenu(g_hFrame), g_hFrameMenu);
}

// The 16-bit build shows a part's bytes as they are and warns of every
// charset but two; the 32-bit one converts to UTF-8 what iconv knows.
template <typename T>
T ByCodePage(T bytes8, T utf8) {
#if defined(WIN16)
    return bytes8;
#else
    return utf8;
#endif
}

// The header block comes first, undecoded; the body is decoded by its
// transfer encoding; the character set decides whether the user is warned.
TEST_F(Viewer, TextPartsAreDecodedAndUnusualOnesAreAnnounced) {
    const char* kWarnCharset = "This message body part uses an unknown or unsupported character set.  It may not "
                               "display correctly.";
    const char* kWarnSubtype =
        "This message part contains an unknown subtype of type text.  It may not display correctly.";
    struct Case {
        const char* name;
        std::string headers;  // the part's header block, without the blank line
        std::string body;     // as stored
        std::string shown;    // the body as displayed
        std::vector<std::pair<const char*, unsigned long>> boxes;  // text, icon
    };
    using Boxes_t = std::vector<std::pair<const char*, unsigned long>>;
    const Case cases[] = {
        {"qp latin-1", "Content-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: quoted-printable",
         "Caf=E9 cr=E8me br=FBl=E9e\n",
         ByCodePage<std::string>("Caf\xe9 cr\xe8me br\xfbl\xe9" "e\r\n", "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e\r\n"), {}},
        {"base64 latin-1 any case", "Content-Type: text/plain; charset=\"iso-8859-1\"\nContent-Transfer-Encoding: BASE64",
         Base64("Gr\xfc\xdf" "e aus K\xf6ln\r\n"),
         ByCodePage<std::string>("Gr\xfc\xdf" "e aus K\xf6ln\r\n", "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln\r\n"), {}},
        {"us-ascii 7bit", "Content-Type: text/plain; charset=US-ASCII", "=E9 stays as it is\n",
         "=E9 stays as it is\r\n", {}},
        {"no charset", "Content-Type: text/plain", "Hello\n", "Hello\r\n", {}},
        {"koi8-r", "Content-Type: text/plain; charset=koi8-r\nContent-Transfer-Encoding: 8bit",
         "\xf0\xd2\xc9\xd7\xc5\xd4\n",
         ByCodePage<std::string>("\xf0\xd2\xc9\xd7\xc5\xd4\r\n", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n"),
         ByCodePage<Boxes_t>(Boxes_t{{kWarnCharset, MB_ICONEXCLAMATION}}, Boxes_t{})},
        {"unknown charset", "Content-Type: text/plain; charset=x-klingon", "q\xf1" "a\n", "q\xf1" "a\r\n",
         {{kWarnCharset, MB_ICONEXCLAMATION}}},
        {"html, shown as text", "Content-Type: text/html; charset=us-ascii", "<p>Hi</p>\n", "Hi\r\n", {}},
        {"enriched", "Content-Type: text/enriched; charset=us-ascii", "<bold>Hi</bold>\n", "<bold>Hi</bold>\r\n",
         {{kWarnSubtype, MB_ICONINFORMATION}}},
        {"qp soft break joins", "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable",
         "one long line that was =\nbroken in two\nand a second one\n",
         "one long line that was broken in two\r\nand a second one\r\n", {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SeamClear();
        std::string name = "text" + std::to_string(i++) + ".txt";
        std::string header = "From: ann@example.org\nSubject: Test\nMIME-Version: 1.0\n" + c.headers + "\n\n";
        Store(name.c_str(), header + c.body);
        HWND h = Open(name.c_str());
        ASSERT_TRUE(h);
        EXPECT_EQ(Shown(h), Crlf(header) + c.shown);
        auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), c.boxes.size());
        for (size_t k = 0; k < boxes.size(); ++k) {
            EXPECT_EQ(boxes[k].text, c.boxes[k].first);
            EXPECT_EQ(boxes[k].caption, "Warning");
            EXPECT_EQ(boxes[k].flags & MB_ICONMASK, c.boxes[k].second);
        }
    }
}

#if !defined(WIN16)
// What Python's email package decodes for a message of the corpus: its
// From and Subject, and each leaf as ("text", its text in UTF-8 with LF
// line ends) or ("bytes", its decoded bytes).
struct Reference {
    std::string from, subject;
    std::vector<std::pair<std::string, std::string>> parts;
};

std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

Reference PythonReads(const fs::path& path) {
    std::string command = "/usr/bin/python3 " TEST_SOURCE_DIR "/tests/fixtures/charsets/expected.py '" +
                          path.string() + "'";
    Reference ref;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe) return ref;
    std::string output;
    char szBuffer[4096];
    for (size_t n; (n = fread(szBuffer, 1, sizeof szBuffer, pipe)) > 0;) output.append(szBuffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    std::istringstream lines(output);
    for (std::string kind, hex; lines >> kind >> hex;) {
        if (kind == "from") ref.from = Unhex(hex);
        else if (kind == "subject") ref.subject = Unhex(hex);
        else ref.parts.emplace_back(kind, Unhex(hex));
    }
    return ref;
}

std::string Lf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Python shows a byte that is not UTF-8 as U+FFFD; the viewer keeps the
// byte itself (it shows as a replacement mark).
std::string MarksForInvalid(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUtf8().toStdString();
}

// The value of a header line in a header block as shown, or "" without it.
std::string ShownField(const std::string& block, const std::string& name) {
    std::string text = "\r\n" + block;
    size_t at = text.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    at += name.size() + 4;
    return text.substr(at, text.find("\r\n", at) - at);
}

// Everyday mail in the charsets it comes in: the viewer shows each text part
// and the header words as Python's email package decodes them, saves an
// attachment byte for byte, and the mailbox list shows the decoded sender
// and subject.
TEST_F(Viewer, CorpusShowsWhatPythonsEmailPackageDecodes) {
    fs::path corpus = fs::path(TEST_SOURCE_DIR) / "tests/fixtures/charsets";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".eml") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 10u);
    HWND hwndLB = CreateWindow("LISTBOX", "", WS_CHILD, 0, 0, 600, 100, g_hFrame, nullptr, g_hInstance, nullptr);
    for (const fs::path& file : files) {
        std::string name = file.filename().string();
        SCOPED_TRACE(name);
        Reference ref = PythonReads(file);
        ASSERT_FALSE(ref.parts.empty());
        fs::copy_file(file, m_dir / "messages" / name);
        platform::SeamClear();
        HWND h = Open(name.c_str());
        ASSERT_TRUE(h);
        for (size_t i = 0; i < ref.parts.size(); ++i) {
            const auto& [kind, expected] = ref.parts[i];
            fs::path saved = m_dir / ("saved" + std::to_string(i));
            if (kind == "bytes") {
                Answer(IDYES);
                Answer(1, saved.string());
            }
            if (i > 0) Command(h, IDM_MAIL_NEXTPART);
            if (kind == "bytes") {
                EXPECT_EQ(ReadFile(saved), expected);
                continue;
            }
            std::string shown = Shown(h);
            size_t split = shown.find("\r\n\r\n");
            ASSERT_NE(split, std::string::npos);
            std::string block = shown.substr(0, split + 2), body = shown.substr(split + 4);
            EXPECT_EQ(MarksForInvalid(Lf(body)), expected);
            if (i == 0 && ref.parts.size() == 1) {
                EXPECT_EQ(ShownField(block, "From"), ref.from);
                EXPECT_EQ(ShownField(block, "Subject"), ref.subject);
            }
        }
        EXPECT_TRUE(Boxes().size() == 0 || Boxes()[0].caption != "Warning") << Boxes()[0].text;

        // The list line: the date, then the decoded columns.
        CSummaryList list;
        list.Insert(GetSummaryInfo(name.c_str()));
        FillSummaryListBox(hwndLB, &list);
        std::string line(static_cast<size_t>(SendMessage(hwndLB, LB_GETTEXTLEN, 0, 0)) + 1, '\0');
        line.resize(static_cast<size_t>(SendMessage(hwndLB, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line.data()))));
        char szFrom[100], szSubject[250];
        CopyCells(szFrom, sizeof szFrom, ref.from.c_str(), MAXFROM - 1, MAXFROM);
        CopyCells(szSubject, sizeof szSubject, ref.subject.c_str(), MAXSUBJECT - 1, MAXSUBJECT);
        // A message with a part that is not text is marked before its subject.
        bool bAttachment = false;
        for (const auto& part : ref.parts) bAttachment = bAttachment || part.first == "bytes";
        EXPECT_EQ(line.substr(line.find("  ") + 2), std::string(szFrom) + (bAttachment ? "+ " : "  ") + szSubject);
    }
    DestroyWindow(hwndLB);
}

// Every byte of a part survives the display: Copy gives the text shown (a
// byte that is not UTF-8 as the replacement mark alone, as another program
// should paste it), and what the clipboard holds pastes back here as the
// same bytes, invalid ones too.
TEST_F(Viewer, CopyGivesTheShownTextWithEveryByte) {
    std::string body = "Gr\xc3\xbc\xc3\x9f" "e \xce\xb1\xce\xb2 \xe6\x97\xa5 \xf0\x9f\x98\x80 and caf\xe9 \xff\r\n";
    Store("bytes.txt", "Subject: bytes\nContent-Type: text/plain; charset=utf-8\n\n" + Lf(body));
    HWND h = Open("bytes.txt");
    ASSERT_TRUE(h);
    std::string shown = Shown(h);
    ASSERT_EQ(shown.substr(shown.size() - body.size()), body);
    HWND hwndEdit = GetDlgItem(h, EDITCTLID);
    SendMessage(hwndEdit, EM_SETSEL, 0, -1);
    Command(h, IDM_EDIT_COPY);
    QString clip = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(clip.contains(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xce\xb1\xce\xb2 \xe6\x97\xa5 \xf0\x9f\x98\x80")));
    EXPECT_TRUE(clip.contains(QString::fromUtf8("caf\xef\xbf\xbd \xef\xbf\xbd\n")));
    // Its own window: a control notifies its parent, and the frame would
    // hand that on to the viewer.
    HWND hwndPaste = CreateWindow("EDIT", "", ES_MULTILINE, 0, 0, 100, 100, nullptr, nullptr, g_hInstance, nullptr);
    SendMessage(hwndPaste, WM_PASTE, 0, 0);
    std::string pasted(static_cast<size_t>(GetWindowTextLength(hwndPaste)) + 1, '\0');
    pasted.resize(static_cast<size_t>(GetWindowText(hwndPaste, pasted.data(), static_cast<int>(pasted.size()))));
    EXPECT_EQ(pasted, shown);
    DestroyWindow(hwndPaste);
}
#endif

// A base64 quantum may end between the CR and the LF of a line end; the
// display still has one line end there, not a stray CR.
TEST_F(Viewer, Base64TextLineEndsSurviveQuantaAcrossLines) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Line " + std::to_string(i) + " of the decoded text.\r\n";
    std::string header = "MIME-Version: 1.0\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n";
    Store("b64.txt", header + Base64(text));
    HWND h = Open("b64.txt");
    ASSERT_TRUE(h);
    EXPECT_EQ(Shown(h), Crlf(header) + text);
}

// The viewer reads a part in pieces of its 999-byte line buffer; what a
// line means must not depend on where a piece ends: a header line of a
// multiple of the buffer is no blank line, an escape or a soft line break
// cut by the buffer's end still decodes as one, and a base64 body without
// its last padding still gives its last bytes. Shown and saved alike.
TEST_F(Viewer, LinesLongerThanTheBufferDecodeAsWholeLines) {
    const std::string a998(998, 'a'), a997(997, 'a');
    struct Case {
        const char* name;
        std::string headers;  // extra header lines of the part
        const char* encoding;
        std::string body;     // as stored
        std::string decoded;  // the body as shown and saved
    } cases[] = {
        {"999-byte header line", "X-Long: " + std::string(991, 'h') + "\n", "base64", Base64("attached\1\2"),
         "attached\1\2"},
        {"1998-byte header line", "X-Long: " + std::string(1990, 'h') + "\n", "base64", Base64("bytes"), "bytes"},
        {"header line whose CR ends the buffer", "X-Long: " + std::string(990, 'h') + "\n", "base64",
         Base64("after"), "after"},
        {"escape cut after its =", "", "quoted-printable", a998 + "=41bc\n", a998 + "Abc\r\n"},
        {"escape cut after its first digit", "", "quoted-printable", a997 + "=41bc\n", a997 + "Abc\r\n"},
        {"soft break at the buffer's end", "", "quoted-printable", a998 + "=\nnext\n", a998 + "next\r\n"},
        {"soft break whose CR ends the buffer", "", "quoted-printable", a997 + "=\nnext\n", a997 + "next\r\n"},
        {"base64 without its last pad", "", "base64", "SGVsbG8\n", "Hello"},
        {"base64 without both pads", "", "base64", "SGVsbA\n", "Hell"},
        {"base64 tail across lines", "", "base64", "SGVs\nbG8\n", "Hello"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool bSave : {false, true}) {
            platform::SeamClear();
            std::string name = "edge" + std::to_string(i++) + ".txt";
            std::string header = "MIME-Version: 1.0\nContent-Type: " +
                                 std::string(bSave ? "application/octet-stream" : "text/plain") + "\n" + c.headers +
                                 "Content-Transfer-Encoding: " + c.encoding + "\n\n";
            Store(name.c_str(), header + c.body);
            fs::path out = m_dir / (name + ".out");
            if (bSave) {
                Answer(IDYES);
                Answer(1, out.string());
            }
            HWND h = Open(name.c_str());
            ASSERT_TRUE(h);
            if (bSave)
                EXPECT_EQ(ReadFile(out), c.decoded);
            else
                EXPECT_EQ(Shown(h), Crlf(header) + c.decoded);
        }
    }
}

// A GIF's first bytes, then every byte value, then noise.
std::string Attachment() {
    std::string s = "GIF89a";
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s + RandomBytes(20000, 7);
}

std::string Mixed(const std::string& attachment) {
    return "From: ann@example.org\n"
           "Subject: Picture\n"
           "MIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"=_ Boundary xyz\"\n"
           "\n"
           "--=_ Boundary xyz\n"
           "Content-Type: text/plain; charset=us-ascii\n"
           "\n"
           "Here is the picture.\n"
           "--=_ Boundary xyz\n"
           "Content-Type: image/gif; name=\"pic.gif\"\n"
           "Content-Transfer-Encoding: base64\n"
           "\n" +
           Base64(attachment) + "--=_ Boundary xyz--\n";
}

TEST_F(Viewer, MixedMessageSavesItsAttachmentByteForByte) {
    std::string gif = Attachment();
    Store("mixed.txt", Mixed(gif));
    HWND h = Open("mixed.txt");
    ASSERT_TRUE(h);
    EXPECT_EQ(Shown(h), Crlf("Content-Type: text/plain; charset=us-ascii\n\nHere is the picture."));

    fs::path out = m_dir / "saved.gif";
    Answer(IDYES);
    Answer(1, out.string());
    Command(h, IDM_MAIL_NEXTPART);
    EXPECT_EQ(Shown(h), "*** NON-TEXT DATA ***\r\nName: pic.gif\r\nType: image/gif\r\nSize: 20,262 bytes\r\n");
    auto shown = platform::SeamShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "This body part contains non-text data.  Would you like to save it to a file?");
    EXPECT_EQ(shown[0].caption, "Save?");
    EXPECT_EQ(shown[0].flags & (MB_ICONMASK | MB_TYPEMASK), static_cast<unsigned long>(MB_ICONQUESTION | MB_YESNO));
    EXPECT_EQ(shown[1].kind, "GetSaveFileName");
    EXPECT_EQ(shown[1].caption, "Save Non-Text Attachment");
    EXPECT_EQ(shown[1].text, "pic.gif");
    EXPECT_EQ(shown[1].dir, m_downloads.string());
    EXPECT_EQ(ReadFile(out), gif);

    // Back to the start through the menu, as the user would.
    platform::SeamClear();
    ASSERT_TRUE(platform::UiChooseMenuItem(g_hFrame, IDM_MAIL_FIRSTPART));
    std::string first = Crlf("Content-Type: text/plain; charset=us-ascii\n\nHere is the picture.");
    EXPECT_TRUE(platform::PumpMessagesUntil([&] { return Shown(h) == first; }, 5000)) << Shown(h);
    EXPECT_TRUE(platform::SeamShown().empty());
}

TEST_F(Viewer, NoAtTheSaveQuestionLeavesThePlaceholderOnly) {
    Store("mixed.txt", Mixed(Attachment()));
    HWND h = Open("mixed.txt");
    ASSERT_TRUE(h);
    platform::SeamClear();
    Answer(IDNO);
    Command(h, IDM_MAIL_NEXTPART);
    EXPECT_EQ(Shown(h).substr(0, 23), "*** NON-TEXT DATA ***\r\n");
    EXPECT_EQ(platform::SeamShown().size(), 1u);
    EXPECT_TRUE(Boxes("GetSaveFileName").empty());
}

// What lands in the file for each transfer encoding of a non-text part.
TEST_F(Viewer, SavedBytesFollowTheTransferEncoding) {
    struct Case {
        const char* encoding;
        std::string body;
        std::string saved;
    } cases[] = {
        {"7bit", "first line\nsecond\n", "first line\r\nsecond\r\n"},
        {"quoted-printable", "a=00b=\nc\n", std::string("a\0bc\r\n", 6)},
        {"base64", Base64(std::string("\0\1\2\r\n\xff", 6)), std::string("\0\1\2\r\n\xff", 6)},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        std::string name = "bin" + std::to_string(i++) + ".txt";
        Store(name.c_str(), std::string("MIME-Version: 1.0\nContent-Type: application/octet-stream\n") +
                                "Content-Transfer-Encoding: " + c.encoding + "\n\n" + c.body);
        fs::path out = m_dir / (name + ".out");
        Answer(IDYES);
        Answer(1, out.string());
        ASSERT_TRUE(Open(name.c_str()));
        EXPECT_EQ(ReadFile(out), c.saved);
    }
}

// A save that fails says so, and why; a file that was there under the
// chosen name stays as it was, and nothing half written is left.
TEST_F(Viewer, SaveFailuresAreReportedAndLoseNothing) {
    Store("bin.txt", "MIME-Version: 1.0\nContent-Type: application/octet-stream\n"
                     "Content-Transfer-Encoding: base64\n\n" + Base64(RandomBytes(100000, 3)));
    const fs::path kept = m_dir / "out" / "kept.bin";
    fs::create_directories(kept.parent_path());
    struct Case {
        std::string path;
        long lFailAt;  // the write, sync or rename that fails; 0: none
        const char* message;
    } cases[] = {
        {(m_dir / "no-such-dir" / "x.bin").string(), 0, "Could not open the output file."},
        {kept.string(), 1, "Could not write the output file.\r\nThe disk is full."},
        {kept.string(), 3, "Could not write the output file.\r\nThe disk is full."},
        {kept.string(), 5, "Could not write the output file.\r\nThe disk is full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " failing at " + std::to_string(c.lFailAt));
        WriteFile(kept, "kept");
        platform::SeamClear();
        Answer(IDYES);
        Answer(1, c.path);
        if (c.lFailAt) platform::SeamFailFileOp(c.lFailAt, ENOSPC, true);
        ASSERT_TRUE(Open("bin.txt"));
        platform::SeamFailFileOp(0, 0);
        auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, c.message);
        EXPECT_EQ(boxes[1].caption, "Error");
        EXPECT_EQ(boxes[1].flags & MB_ICONMASK, static_cast<unsigned long>(MB_ICONEXCLAMATION));
        EXPECT_EQ(ReadFile(kept), "kept");
        EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent_path()), {}), 1);
    }
}

// A multipart that cannot be split opens as one text part, as in every
// mail reader; a truncated one shows what arrived of its last part.
TEST_F(Viewer, MalformedMultipartsOpen) {
    Store("noboundary.txt", "MIME-Version: 1.0\nContent-Type: multipart/mixed\n\nno parts\n");
    HWND h = Open("noboundary.txt");
    ASSERT_TRUE(h);
    EXPECT_EQ(Shown(h), Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed\n\nno parts\n"));
    Store("truncated.txt", "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\nfirst\n"
                           "--b\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\nSGVsbG8gdGhl\ncmU");
    h = Open("truncated.txt");
    ASSERT_TRUE(h);
    EXPECT_EQ(Shown(h), "\r\nfirst");
    Command(h, IDM_MAIL_NEXTPART);
    EXPECT_EQ(Shown(h), Crlf("Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\n") + "Hello there");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Viewer, MessagesThatCannotBeReadAreReported) {
    for (const char* name : {"missing.txt"}) {
        SCOPED_TRACE(name);
        platform::SeamClear();
        EXPECT_FALSE(Open(name));
        auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Error parsing message.");
        EXPECT_EQ(boxes[0].caption, "Error");
    }

    // The file goes away while the window is open: the part cannot be read.
    Store("gone.txt", kPlain);
    HWND h = Open("gone.txt");
    ASSERT_TRUE(h);
    fs::remove(m_dir / "messages" / "gone.txt");
    platform::SeamClear();
    Command(h, IDM_MAIL_FIRSTPART);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could not open body part.");
    EXPECT_EQ(Shown(h), "");
}

TEST_F(Viewer, UudecodeWritesTheFileUnderTheBareNameOfTheBeginLine) {
    std::string data = RandomBytes(5000, 11);
    Store("uu.txt", "From: ann@example.org\nSubject: uu\n\nHere it comes:\n" +
                        Uuencode(data, "begin 644 ../../etc/report.bin") + "Bye.\n");
    HWND h = Open("uu.txt");
    ASSERT_TRUE(h);
    fs::path out = m_dir / "decoded.bin";
    Answer(1, out.string());
    Command(h, IDM_MAIL_UUDECODE);
    auto dialogs = Boxes("GetSaveFileName");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "report.bin");
    EXPECT_EQ(dialogs[0].caption, "UUDECODE To");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ReadFile(out), data);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Viewer, UudecodeOfMalformedDataIsReported) {
    std::string block = Uuencode(RandomBytes(200, 5), "begin 600 short.bin");
    block.erase(block.find('\n', 30) - 10, 10);  // the first data line loses its end
    Store("bad.txt", "Subject: uu\n\n" + block);
    HWND h = Open("bad.txt");
    ASSERT_TRUE(h);
    Answer(1, (m_dir / "short.bin").string());
    Command(h, IDM_MAIL_UUDECODE);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "An error occurred during decoding.");
    EXPECT_EQ(boxes[0].caption, "Error");
}

// A file that cannot be made or written is not taken for bad data: the
// second line says why.
TEST_F(Viewer, UudecodeThatCannotWriteSaysWhy) {
    Store("uu.txt", "Subject: uu\n\n" + Uuencode(RandomBytes(5000, 7), "begin 644 data.bin"));
    HWND h = Open("uu.txt");
    ASSERT_TRUE(h);
    struct {
        std::string path;
        long lFailAt;  // the write that fails; 0: none
        const char* reason;  // "": the system's words, whatever they are
    } cases[] = {
        {(m_dir / "full.bin").string(), 1, "The disk is full."},
        {(m_dir / "full.bin").string(), 20, "The disk is full."},
        {(m_dir / "no-such-dir" / "x.bin").string(), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " failing at " + std::to_string(c.lFailAt));
        platform::SeamClear();
        Answer(1, c.path);
        if (c.lFailAt) platform::SeamFailFileOp(c.lFailAt, ENOSPC, true, 1);
        Command(h, IDM_MAIL_UUDECODE);
        platform::SeamFailFileOp(0, 0);
        auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string kFirst = "An error occurred during decoding.\r\n";
        EXPECT_EQ(boxes[0].text.substr(0, kFirst.size()), kFirst);
        if (*c.reason) {
            EXPECT_EQ(boxes[0].text.substr(kFirst.size()), c.reason);
        } else {
            EXPECT_GT(boxes[0].text.size(), kFirst.size() + 5) << boxes[0].text;
        }
        EXPECT_EQ(boxes[0].caption, "Error");
    }
}

// The 16-bit build's control holds at most 64 KB: the user hears of it
// once and keeps what fitted. The 32-bit one takes the same part whole.
TEST_F(Viewer, PartLargerThanTheControlIsShownAsFarAsItFits) {
    std::string body;
    for (int i = 0; body.size() < 100000; ++i) body += "Line " + std::to_string(i) + " of a long message body.\n";
    std::string text = "Subject: long\n\n" + body;
    Store("long.txt", text);
    HWND h = Open("long.txt");
    ASSERT_TRUE(h);
    std::string shown = Shown(h);
#if defined(WIN16)
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Viewer out of space.");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, static_cast<unsigned long>(MB_ICONEXCLAMATION));
    EXPECT_EQ(Crlf(text).compare(0, shown.size(), shown), 0);
    EXPECT_GT(shown.size(), 65535u - 100);
    EXPECT_LE(shown.size(), 65535u);
    EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n");  // whole lines only
#else
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(shown, Crlf(text));
#endif
}

// A line of any length, as retrieval stores it, is shown whole (an HTML
// message's are long); in the 16-bit build as far as the control holds.
TEST_F(Viewer, LinesOfAnyLengthAreShownWhole) {
    for (size_t iLen : {size_t(1000), size_t(10000), size_t(1000000)}) {
        SCOPED_TRACE(iLen);
        platform::SeamClear();
        std::string text = "Subject: wide\n\nbefore\n" + std::string(iLen, 'w') + "\nafter\n";
        Store("wide.txt", text);
        HWND h = Open("wide.txt");
        ASSERT_TRUE(h);
        std::string shown = Shown(h);
#if defined(WIN16)
        if (iLen > 65535) {
            EXPECT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Crlf(text).compare(0, shown.size(), shown), 0);
            continue;
        }
#endif
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(shown == Crlf(text));
    }
}

#if !defined(WIN16)
// The five messages of the Windows build's test under Wine show as they
// are written down in tests/windows/viewed, which that test holds the
// Windows build's viewer to.
TEST_F(Viewer, TheFiveMessagesShowAsTheWindowsBuildMustShowThem) {
    std::istringstream list(ReadFile(std::string(TEST_SOURCE_DIR) + "/tests/windows/five.txt"));
    int n = 0;
    for (std::string path; std::getline(list, path); ++n) {
        std::string name = path.substr(path.rfind('/') + 1);
        WriteFile(m_dir / "messages" / name, ReadFile(std::string(TEST_SOURCE_DIR) + "/" + path));
        HWND h = Open(name.c_str());
        ASSERT_TRUE(h) << path;
        std::string expected = ReadFile(std::string(TEST_SOURCE_DIR) + "/tests/windows/viewed/" + name + ".txt");
        EXPECT_EQ(Shown(h), expected) << path;
    }
    EXPECT_EQ(n, 5);
}
#endif

// ---- HTML ----

std::string Corpus(const char* name) {
    std::ifstream in(fs::path(TEST_SOURCE_DIR) / "tests/fixtures/html" / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The shown body (after the part's header block), as LF lines.
std::string ShownBody(HWND h) {
    HWND hwndEdit = GetDlgItem(h, EDITCTLID);
    std::string shown(static_cast<size_t>(GetWindowTextLength(hwndEdit)) + 1, '\0');
    GetWindowText(hwndEdit, shown.data(), static_cast<int>(shown.size()));
    shown.resize(std::strlen(shown.c_str()));
    size_t at = shown.find("\r\n\r\n");
    std::string body = at == std::string::npos ? shown : shown.substr(at + 4);
    std::string lf;
    for (char c : body)
        if (c != '\r') lf += c;
    return lf;
}

TEST_F(Viewer, AlternativeShowsThePlainPartWhenItHasTextElseTheHtml) {
    struct Case {
        const char* pszFixture;
        bool bHtmlFirst;
    } cases[] = {{"newsletter.eml", false}, {"newsletter-emptyplain.eml", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFixture);
        platform::SeamClear();
        WriteFile(m_dir / "messages" / c.pszFixture, Corpus(c.pszFixture));
        HWND h = Open(c.pszFixture);
        ASSERT_TRUE(h);
        MoveWindow(h, 0, 0, 700, 400, TRUE);
        bool bHtml = ShownBody(h).find("# Spring is here") != std::string::npos;
        EXPECT_EQ(bHtml, c.bHtmlFirst);
        for (const auto& box : Boxes()) EXPECT_EQ(box.text.find("subtype"), std::string::npos);
        Command(h, IDM_MAIL_NEXTPART);
        EXPECT_EQ(ShownBody(h).find("# Spring is here") != std::string::npos, !c.bHtmlFirst);
        EXPECT_EQ(ShownBody(h).find("<table"), std::string::npos);
        platform::SeamClear();
        Command(h, IDM_MAIL_NEXTPART);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "There are no more parts.");
        Command(h, IDM_MAIL_FIRSTPART);
        EXPECT_EQ(ShownBody(h).find("# Spring is here") != std::string::npos, c.bHtmlFirst);
    }
}

TEST_F(Viewer, HtmlIsWrappedAtTheWindowsWidthAgainWhenItChanges) {
    WriteFile(m_dir / "messages" / "reply.eml", Corpus("reply-blockquote.eml"));
    HWND h = Open("reply.eml");
    ASSERT_TRUE(h);
    auto longest = [&] {
        size_t n = 0;
        std::istringstream in(ShownBody(h));
        for (std::string line; std::getline(in, line);) n = std::max(n, line.size());
        return n;
    };
    MoveWindow(h, 0, 0, 700, 400, TRUE);
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return longest() > 60; }, 3000)) << ShownBody(h);
    size_t nWide = longest();
    MoveWindow(h, 0, 0, 300, 400, TRUE);
    EXPECT_TRUE(platform::PumpMessagesUntil([&] { return longest() < nWide; }, 3000)) << ShownBody(h);
    // Every line of the quote keeps its mark when it is wrapped.
    std::istringstream in(ShownBody(h));
    int nQuoted = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(">", 0) == 0) ++nQuoted;
    EXPECT_GE(nQuoted, 5);
}

TEST_F(Viewer, SaveBodyPartSavesTheHtmlAsItCame) {
    std::string html = "<html><body><p>Caf\xe9 &amp; <b>cake</b></p></body></html>\n";
    Store("html.txt", "From: ann@example.org\nSubject: Cake\nMIME-Version: 1.0\n"
                      "Content-Type: text/html; charset=iso-8859-1\nContent-Transfer-Encoding: base64\n\n" +
                          Base64(html));
    HWND h = Open("html.txt");
    ASSERT_TRUE(h);
    EXPECT_EQ(ShownBody(h), ByCodePage<std::string>("Caf\xe9 & cake\n", "Caf\xc3\xa9 & cake\n"));
    fs::path out = m_dir / "saved.html";
    Answer(1, out.string());
    Command(h, IDM_MAIL_SAVEPART);
    auto dialogs = Boxes("GetSaveFileName");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, "Save Body Part");
    EXPECT_EQ(dialogs[0].text, "message.html");
    EXPECT_EQ(ReadFile(out), html);
}

// The name an attachment offers: decoded, and never more than a name.
TEST_F(Viewer, AttachmentsAreNamedAndSavedUnderTheirBareName) {
    struct Case {
        const char* pszHeaders;
        const char* pszName;  // as shown in the 32-bit build
    } cases[] = {
        {"Content-Type: application/pdf; name=\"report.pdf\"", "report.pdf"},
        {"Content-Type: application/pdf\nContent-Disposition: attachment;\n filename*=UTF-8''Gr%C3%BC%C3%9Fe.pdf",
         "Gr\xc3\xbc\xc3\x9f" "e.pdf"},
        {"Content-Type: application/pdf; name=\"=?iso-8859-1?q?r=E9sum=E9.pdf?=\"", "r\xc3\xa9sum\xc3\xa9.pdf"},
        {"Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"../../.bashrc\"",
         ".bashrc"},
        {"Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"C:\\\\x\\\\evil.exe\"",
         "evil.exe"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszHeaders);
        std::string name = "att" + std::to_string(i++) + ".txt";
        Store(name.c_str(), std::string("From: a@example.org\nMIME-Version: 1.0\n"
                                        "Content-Type: multipart/mixed; boundary=b\n\n--b\n\ntext\n--b\n") +
                                c.pszHeaders + "\nContent-Transfer-Encoding: base64\n\n" + Base64("%PDF-1.4") +
                                "--b--\n");
        HWND h = Open(name.c_str());
        ASSERT_TRUE(h);
        platform::SeamClear();
        fs::path out = m_dir / ("saved" + std::to_string(i));
        Answer(IDYES);
        Answer(1, out.string());
        Command(h, IDM_MAIL_NEXTPART);
        std::string want = ByCodePage<std::string>(Latin1OfUTF8(c.pszName), c.pszName);
        EXPECT_NE(Shown(h).find("\r\nName: " + want + "\r\n"), std::string::npos) << Shown(h);
        EXPECT_NE(Shown(h).find("\r\nSize: 8 bytes\r\n"), std::string::npos);
        auto dialogs = Boxes("GetSaveFileName");
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].text, want);
        EXPECT_EQ(dialogs[0].dir, m_downloads.string());
        EXPECT_EQ(ReadFile(out), "%PDF-1.4");
    }
}

TEST_F(Viewer, TheDownloadFolderIsHomeWhenTheDesktopNamesNoneThatIsThere) {
    char szFolder[MAX_PATH];
    ASSERT_GT(GetDownloadFolder(szFolder, sizeof szFolder), 0u);
    EXPECT_EQ(szFolder, m_downloads.string());
    fs::remove(m_downloads);
    ASSERT_GT(GetDownloadFolder(szFolder, sizeof szFolder), 0u);
    EXPECT_EQ(szFolder, m_settings.Root());
    EXPECT_EQ(GetDownloadFolder(szFolder, 3), 0u);
}

// The picture in docs/screenshots: a decoded Latin-1 part in the frame.
TEST_F(Viewer, Screenshot) {
    Store("shot.txt",
          "From: Ann Example <ann@example.org>\n"
          "To: bob@example.net\n"
          "Subject: Friday\n"
          "Date: Fri, 18 Dec 2026 09:30:00 +0100\n"
          "MIME-Version: 1.0\n"
          "Content-Type: text/plain; charset=ISO-8859-1\n"
          "Content-Transfer-Encoding: quoted-printable\n"
          "\n"
          "Bob,\n"
          "\n"
          "shall we meet at the caf=E9 on the corner on Friday? They have =\n"
          "cr=E8me br=FBl=E9e again,\n"
          "and the g=E2teau you liked.\n"
          "\n"
          "=C0 bient=F4t,\n"
          "Ann\n");
    HWND h = Open("shot.txt");
    ASSERT_TRUE(h);
    MoveWindow(h, 12, 12, 660, 380, TRUE);
    platform::PumpMessagesUntil([] { return false; }, 100);
    fs::path dir = fs::path(TEST_BINARY_DIR) / "screenshots";
#if defined(WIN16)
    const char* kShot = "viewer16.png";
#else
    const char* kShot = "viewer32.png";
#endif
    fs::create_directories(dir);
    ASSERT_TRUE(platform::UiScreenshot(g_hFrame, (dir / kShot).c_str()));
    EXPECT_GT(fs::file_size(dir / kShot), 1000u);
}

}  // namespace
