// Drives a program of the Windows build as a user would, through its
// window messages: the mail program opens its mailbox and retrieves the
// messages of a POP3 mailbox, the news program opens a group; each must
// then list what the server holds. Every message box the program shows is
// read aloud and answered with OK, and the lines of the list are printed.
// Exit 0 when the list holds the count expected. With send, the mail
// program composes a message to USER@localhost from the two files (UTF-8)
// and sends it; exit 0 once its editor has closed, the message accepted.
//
//   winsmoke penwick PROGRAM.exe HOST PORT USER PASSWORD COUNT [LIST]
//   winsmoke talebin PROGRAM.exe HOST PORT GROUP COUNT
//   winsmoke send PROGRAM.exe HOST SMTP-PORT USER SUBJECT-FILE TEXT-FILE
//
// With LIST (a file naming one message file a line), the messages stored
// must be those files byte for byte, as the Linux build stores them, and
// each shown in the viewer must show what the Linux build's viewer shows
// (tests/windows/viewed/NAME.txt, held to by tests/penwick/viewer).
//
// The program runs in a new folder under the temporary folder, which is
// printed and kept for the caller to compare.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <win/credstore.h>

#include "profplace.h"

namespace {

constexpr DWORD kStartMs = 30000;  // for the frame to appear
constexpr DWORD kListMs = 60000;   // for the list to fill
constexpr DWORD kExitMs = 15000;   // for the program to end once closed
constexpr UINT kOpenMailbox = 12;  // IDM_FILE_OPENMAILBOX
constexpr UINT kRetrieve = 103;    // IDM_MAIL_RETRIEVE
constexpr UINT kView = 101;        // IDM_MAIL_VIEW
constexpr int kViewerEdit = 1;     // EDITCTLID
constexpr UINT kNewMessage = 10;   // IDM_FILE_NEWMESSAGE
constexpr UINT kSend = 32;         // IDM_MAIL_SEND
constexpr int kAddrTo = 101;       // IDC_ADDR_TO
constexpr int kAddrSubject = 103;  // IDC_ADDR_SUBJECT
constexpr UINT kOpenGroup = 12;    // IDM_FILE_OPENGROUP
constexpr int kGroupName = 101;    // IDC_GROUPNAME

struct Run {
    PROCESS_INFORMATION pi{};
    std::vector<std::string> boxes;  // "caption|text" of each box answered
};

std::string TextOf(HWND hwnd) {
    char sz[1024] = "";
    SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof sz, reinterpret_cast<LPARAM>(sz), SMTO_ABORTIFHUNG, 2000, nullptr);
    return sz;
}

struct Find {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM lp) {
    auto* pf = reinterpret_cast<Find*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    char cls[32] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    if (owner != pf->pid || std::strcmp(cls, "#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    pf->found = hwnd;
    return FALSE;
}

// A dialog of the program's (a message box or one of its own), shown now.
HWND ProgramDialog(DWORD pid) {
    Find f{pid, nullptr};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Answers a message box with OK, after saying what it said; false when the
// dialog is one of the program's own (not a message box).
bool AnswerBox(Run& run, HWND hdlg) {
    if (GetDlgItem(hdlg, kGroupName)) return false;
    std::string line = TextOf(hdlg) + "|" + TextOf(GetDlgItem(hdlg, 0xffff));
    std::printf("box: %s\n", line.c_str());
    run.boxes.push_back(line);
    PostMessageA(hdlg, WM_COMMAND, IDOK, 0);
    Sleep(200);
    return true;
}

// Waits for cond, answering the program's message boxes meanwhile; false
// after ms or when the program has ended.
template <typename Cond>
bool WaitFor(Run& run, DWORD ms, Cond cond) {
    for (DWORD waited = 0; waited < ms; waited += 100) {
        if (cond()) return true;
        if (WaitForSingleObject(run.pi.hProcess, 0) == WAIT_OBJECT_0) return false;
        if (HWND hdlg = ProgramDialog(run.pi.dwProcessId)) AnswerBox(run, hdlg);
        Sleep(100);
    }
    return cond();
}

bool Start(Run& run, const char* pszProgram, std::string* pstrFolder) {
    char szTemp[MAX_PATH];
    GetTempPathA(sizeof szTemp, szTemp);
    *pstrFolder = std::string(szTemp) + "winsmoke-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(pstrFolder->c_str(), nullptr);
    std::printf("folder: %s\n", pstrFolder->c_str());
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string cmd = std::string("\"") + pszProgram + "\"";
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, pstrFolder->c_str(), &si, &run.pi)) {
        std::printf("cannot start %s (%lu)\n", pszProgram, GetLastError());
        return false;
    }
    // Its loop running, as a user's first click would find it.
    WaitForInputIdle(run.pi.hProcess, kStartMs);
    return true;
}

// The list box's count, and its lines printed once it holds count.
bool ListHolds(HWND hwndList, LRESULT count) {
    LRESULT n = SendMessageA(hwndList, LB_GETCOUNT, 0, 0);
    return n == count;
}

// The list's lines, which the system hands across processes as wide text.
void PrintList(HWND hwndList) {
    LRESULT n = SendMessageW(hwndList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t wsz[1024] = L"";
        char sz[4096] = "";
        if (SendMessageW(hwndList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < 1024) {
            SendMessageW(hwndList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(wsz));
            WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr);
        }
        std::printf("line %d: %s\n", static_cast<int>(i), sz);
    }
}

// With WINSMOKE_SHOT set, the frame as the screen shows it, into that file
// (a 24-bit BMP) with the given suffix: the pictures of the README.
void Screenshot(HWND hwndFrame, const char* pszSuffix) {
    const char* pszBase = std::getenv("WINSMOKE_SHOT");
    if (!pszBase || !*pszBase) return;
    Sleep(500);  // the last paint
    RECT rc;
    GetWindowRect(hwndFrame, &rc);
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    HDC hdcScreen = GetDC(nullptr);
    HDC hdcMem = CreateCompatibleDC(hdcScreen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* pBits = nullptr;
    HBITMAP hbm = CreateDIBSection(hdcScreen, &bi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    HGDIOBJ hOld = SelectObject(hdcMem, hbm);
    BitBlt(hdcMem, 0, 0, cx, cy, hdcScreen, rc.left, rc.top, SRCCOPY);
    GdiFlush();
    DWORD cbRow = static_cast<DWORD>((cx * 3 + 3) & ~3), cbBits = cbRow * static_cast<DWORD>(cy);
    BITMAPFILEHEADER bf{};
    bf.bfType = 0x4d42;
    bf.bfOffBits = sizeof bf + sizeof bi.bmiHeader;
    bf.bfSize = bf.bfOffBits + cbBits;
    std::string path = std::string(pszBase) + pszSuffix + ".bmp";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&bf, sizeof bf, 1, f);
        std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
        std::fwrite(pBits, 1, cbBits, f);
        std::fclose(f);
    }
    SelectObject(hdcMem, hOld);
    DeleteObject(hbm);
    DeleteDC(hdcMem);
    ReleaseDC(nullptr, hdcScreen);
}

HWND Child(HWND hwndParent, const char* pszClass) { return FindWindowExA(hwndParent, nullptr, pszClass, nullptr); }

// Closes the program and waits for it to end; its exit code, or -1.
int Close(Run& run, HWND hwndFrame) {
    PostMessageA(hwndFrame, WM_CLOSE, 0, 0);
    DWORD code = static_cast<DWORD>(-1);
    if (!WaitFor(run, kExitMs, [&] { return WaitForSingleObject(run.pi.hProcess, 0) == WAIT_OBJECT_0; })) {
        std::printf("the program did not end\n");
        TerminateProcess(run.pi.hProcess, 1);
        return -1;
    }
    GetExitCodeProcess(run.pi.hProcess, &code);
    return static_cast<int>(code);
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stored messages against the files that LIST names, each said.
bool StoredAsListed(const std::string& folder, const char* pszList) {
    std::vector<std::string> names, stored;
    std::istringstream list(Contents(pszList));
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) names.push_back(line);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\messages\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                stored.push_back(Contents(folder + "\\messages\\" + fd.cFileName));
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    bool ok = stored.size() == names.size();
    for (const std::string& name : names) {
        auto it = std::find(stored.begin(), stored.end(), Contents(name));
        bool same = it != stored.end();
        if (same) stored.erase(it);
        std::printf("%s: %s\n", same ? "same bytes" : "DIFFERENT", name.c_str());
        ok = ok && same;
    }
    return ok;
}

// A window's text as UTF-8, whatever this program's own code page: the
// system hands it across as wide text.
std::string Utf8TextOf(HWND hwnd) {
    LRESULT n = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring wide(static_cast<size_t>(n) + 1, L'\0');
    n = SendMessageW(hwnd, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(wide.data()));
    int nUtf8 = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(nUtf8), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(n), out.data(), nUtf8, nullptr, nullptr);
    return out;
}

// Text as a control of the system gives it back: a byte that is no part of
// UTF-8 comes back as the replacement mark it is shown as (the Linux
// build's control keeps the byte behind the same mark).
std::string AsControlsGiveItBack(const std::string& text) {
    int nWide = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(nWide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), nWide);
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, out.data(), n, nullptr, nullptr);
    return out;
}

// Each line of the list opened in the viewer: what it shows against what
// the Linux build's viewer shows for the same messages.
bool ViewedAsListed(Run& run, HWND hwndClient, HWND hwndMailbox, HWND hwndList, const char* pszList) {
    std::vector<std::string> names, expected;
    std::istringstream list(Contents(pszList));
    for (std::string line; std::getline(list, line);) {
        if (line.empty()) continue;
        names.push_back(line);
        expected.push_back(AsControlsGiveItBack(Contents("tests/windows/viewed/" + line.substr(line.rfind('/') + 1) + ".txt")));
    }
    bool ok = true;
    LRESULT n = SendMessageA(hwndList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        SendMessageA(hwndClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(hwndMailbox), 0);
        SendMessageA(hwndList, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        PostMessageA(hwndMailbox, WM_COMMAND, kView, 0);
        HWND hwndViewer = nullptr;
        bool open = WaitFor(run, kStartMs, [&] {
            hwndViewer = Child(hwndClient, "VIEWERCHILD");
            return hwndViewer && GetDlgItem(hwndViewer, kViewerEdit);
        });
        Sleep(300);  // the text goes in as the viewer opens
        std::string shown = open ? Utf8TextOf(GetDlgItem(hwndViewer, kViewerEdit)) : std::string();
        auto it = std::find(expected.begin(), expected.end(), shown);
        bool same = open && it != expected.end();
        if (same) {
            std::printf("viewed as on Linux: %s\n", names[static_cast<size_t>(it - expected.begin())].c_str());
            *it = std::string(1, '\0');  // matched once only
        } else {
            std::printf("VIEWED DIFFERENTLY: list line %d\n%s\n", static_cast<int>(i), shown.c_str());
        }
        ok = ok && same;
        if (hwndViewer) SendMessageA(hwndClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwndViewer), 0);
    }
    return ok;
}

void WriteSetting(const char* pszFile, const char* pszSection, const char* pszKey, const char* pszValue) {
    WritePrivateProfileStringA(pszSection, pszKey, pszValue, pszFile);
}

int MailProgram(char** argv, const char* pszList) {
    char szIni[MAX_PATH] = "penwick.ini";
    if (!PlaceProfileFile(szIni, sizeof szIni, "Penwick")) return 2;
    WriteSetting(szIni, "POP", "Server", argv[3]);
    WriteSetting(szIni, "POP", "Port", argv[4]);
    WriteSetting(szIni, "POP", "Mailbox", argv[5]);
    WriteSetting(szIni, "POP", "Security", "0");
    WriteSetting(szIni, "SMTP", "Server", argv[3]);
    WriteSetting(szIni, "UserInfo", "Name", "Smoke Test");
    WriteSetting(szIni, "UserInfo", "Address", "smoke@localhost");
    CredStoreWrite("PENWICK", "POP", argv[6]);
    LRESULT count = std::atoi(argv[7]);

    Run run;
    std::string folder;
    if (!Start(run, argv[2], &folder)) return 1;
    HWND hwndFrame = nullptr, hwndClient = nullptr, hwndMailbox = nullptr, hwndList = nullptr;
    bool ok = WaitFor(run, kStartMs, [&] { return (hwndFrame = FindWindowA("PENWICKFRAME", nullptr)) != nullptr; }) &&
              (hwndClient = Child(hwndFrame, "MDICLIENT")) != nullptr;
    if (ok) {
        PostMessageA(hwndFrame, WM_COMMAND, kOpenMailbox, 0);
        ok = WaitFor(run, kStartMs, [&] {
            hwndMailbox = Child(hwndClient, "MAILBOXCHILD");
            return hwndMailbox && (hwndList = Child(hwndMailbox, "LISTBOX")) != nullptr;
        });
    }
    if (ok) {
        PostMessageA(hwndMailbox, WM_COMMAND, kRetrieve, 0);
        ok = WaitFor(run, kListMs, [&] { return ListHolds(hwndList, count) && !run.boxes.empty(); });
        PrintList(hwndList);
        if (ok) {
            SendMessageA(hwndClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(hwndMailbox), 0);
            Screenshot(hwndFrame, "mailbox");
        }
        if (ok && pszList) ok = StoredAsListed(folder, pszList);
        if (ok && pszList) ok = ViewedAsListed(run, hwndClient, hwndMailbox, hwndList, pszList);
    }
    if (!ok) {
        std::printf("the mailbox did not list %d messages (it lists %d)\n", static_cast<int>(count),
                    hwndList ? static_cast<int>(SendMessageA(hwndList, LB_GETCOUNT, 0, 0)) : -1);
        if (hwndMailbox) std::printf("mailbox window: %s\n", TextOf(hwndMailbox).c_str());
    }
    int code = hwndFrame ? Close(run, hwndFrame) : -1;
    if (code != 0) std::printf("exit code %d\n", code);
    return ok && code == 0 ? 0 : 1;
}

// Text set as a user's typing would leave it: UTF-8 handed over as wide
// text, which the system gives the program in its own code page.
void SetUtf8Text(HWND hwnd, const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

int SendMail(char** argv) {
    char szIni[MAX_PATH] = "penwick.ini";
    if (!PlaceProfileFile(szIni, sizeof szIni, "Penwick")) return 2;
    std::string user = argv[5];
    WriteSetting(szIni, "SMTP", "Server", argv[3]);
    WriteSetting(szIni, "SMTP", "Port", argv[4]);
    WriteSetting(szIni, "SMTP", "Security", "0");
    WriteSetting(szIni, "POP", "Server", argv[3]);
    WriteSetting(szIni, "POP", "Mailbox", user.c_str());
    WriteSetting(szIni, "UserInfo", "Name", "Test User");
    WriteSetting(szIni, "UserInfo", "Address", (user + "@localhost").c_str());
    std::string subject = Contents(argv[6]), text = Contents(argv[7]);

    Run run;
    std::string folder;
    if (!Start(run, argv[2], &folder)) return 1;
    HWND hwndFrame = nullptr, hwndClient = nullptr, hwndEditor = nullptr, hwndDlg = nullptr;
    bool ok = WaitFor(run, kStartMs, [&] { return (hwndFrame = FindWindowA("PENWICKFRAME", nullptr)) != nullptr; }) &&
              (hwndClient = Child(hwndFrame, "MDICLIENT")) != nullptr;
    if (ok) {
        PostMessageA(hwndFrame, WM_COMMAND, kNewMessage, 0);
        ok = WaitFor(run, kStartMs, [&] {
            hwndEditor = Child(hwndClient, "EDITORCHILD");
            return hwndEditor && GetDlgItem(hwndEditor, kViewerEdit);
        });
    }
    if (ok) {
        SetUtf8Text(GetDlgItem(hwndEditor, kViewerEdit), text);
        PostMessageA(hwndEditor, WM_COMMAND, kSend, 0);
        ok = WaitFor(run, kStartMs, [&] {
            hwndDlg = ProgramDialog(run.pi.dwProcessId);
            return hwndDlg && GetDlgItem(hwndDlg, kAddrTo);
        });
    }
    if (ok) {
        SetUtf8Text(GetDlgItem(hwndDlg, kAddrTo), user + "@localhost");
        SetUtf8Text(GetDlgItem(hwndDlg, kAddrSubject), subject);
        PostMessageA(hwndDlg, WM_COMMAND, IDOK, 0);
        ok = WaitFor(run, kListMs, [&] { return !IsWindow(hwndEditor); }) && run.boxes.empty();
    }
    if (!ok) std::printf("the message was not sent\n");
    int code = hwndFrame ? Close(run, hwndFrame) : -1;
    if (code != 0) std::printf("exit code %d\n", code);
    return ok && code == 0 ? 0 : 1;
}

int NewsProgram(char** argv) {
    char szIni[MAX_PATH] = "talebin.ini";
    if (!PlaceProfileFile(szIni, sizeof szIni, "Talebin")) return 2;
    WriteSetting(szIni, "NNTP", "Server", argv[3]);
    WriteSetting(szIni, "NNTP", "Port", argv[4]);
    WriteSetting(szIni, "NNTP", "Security", "0");
    LRESULT count = std::atoi(argv[6]);

    Run run;
    std::string folder;
    if (!Start(run, argv[2], &folder)) return 1;
    HWND hwndFrame = nullptr, hwndClient = nullptr, hwndGroup = nullptr, hwndList = nullptr, hwndDlg = nullptr;
    bool ok = WaitFor(run, kStartMs, [&] { return (hwndFrame = FindWindowA("TALEBINFRAME", nullptr)) != nullptr; }) &&
              (hwndClient = Child(hwndFrame, "MDICLIENT")) != nullptr;
    if (ok) {
        PostMessageA(hwndFrame, WM_COMMAND, kOpenGroup, 0);
        ok = WaitFor(run, kStartMs, [&] {
            hwndDlg = ProgramDialog(run.pi.dwProcessId);
            return hwndDlg && GetDlgItem(hwndDlg, kGroupName);
        });
    }
    if (ok) {
        SendMessageA(GetDlgItem(hwndDlg, kGroupName), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[5]));
        PostMessageA(hwndDlg, WM_COMMAND, IDOK, 0);
        ok = WaitFor(run, kListMs, [&] {
            hwndGroup = Child(hwndClient, "GROUPCHILD");
            hwndList = hwndGroup ? Child(hwndGroup, "LISTBOX") : nullptr;
            return hwndList && ListHolds(hwndList, count);
        });
        if (hwndList) PrintList(hwndList);
        if (ok) {
            SendMessageA(hwndClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(hwndGroup), 0);
            Screenshot(hwndFrame, "group");
        }
    }
    if (!ok) std::printf("the group did not list %d articles\n", static_cast<int>(count));
    int code = hwndFrame ? Close(run, hwndFrame) : -1;
    if (code != 0) std::printf("exit code %d\n", code);
    return ok && code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if ((argc == 8 || argc == 9) && std::strcmp(argv[1], "penwick") == 0)
        return MailProgram(argv, argc == 9 ? argv[8] : nullptr);
    if (argc == 7 && std::strcmp(argv[1], "talebin") == 0) return NewsProgram(argv);
    if (argc == 8 && std::strcmp(argv[1], "send") == 0) return SendMail(argv);
    std::fprintf(stderr, "usage: winsmoke penwick PROGRAM HOST PORT USER PASSWORD COUNT [LIST]\n"
                         "       winsmoke talebin PROGRAM HOST PORT GROUP COUNT\n"
                         "       winsmoke send PROGRAM HOST SMTP-PORT USER SUBJECT-FILE TEXT-FILE\n");
    return 2;
}
