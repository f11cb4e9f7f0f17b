// What the editor tests share: the mail program started in-process (the
// mailbox tests' fixture) with an SMTP server of the test's choosing, the
// addressing dialog answered from a script, typing through the program's
// loop, and servers that refuse or never answer.
#pragma once
#include <cstring>
#include <string>
#include <win/credstore.h>

#include "caddrlst.h"
#include "mailboxfixture.h"
#include "mailedit.h"
#include "port.h"

namespace editortest {

using namespace mailboxtest;

// Text with bytes from 0x80 up as the controls hold it: UTF-8 in the
// 32-bit build, one byte per character of the Western set in the 16-bit
// one; latin1 is written in the latter. kEightBitCharset is what a message
// of such text is sent in.
inline std::string Eight(const std::string& latin1) {
#if defined(WIN16)
    return latin1;
#else
    std::string out;
    for (char ch : latin1) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
#endif
}
#if defined(WIN16)
const char kEightBitCharset[] = "iso-8859-1";
#else
const char kEightBitCharset[] = "utf-8";
#endif

// The fields of the addressing dialog as a test fills them.
struct Addressing {
    std::string to, cc, subject, attachment;
};

class Editor : public MailboxWindow {
protected:
    void SetUp() override {
        MailboxWindow::SetUp();
        fs::create_directory(TempDir());
    }
    void TearDown() override {
        platform::SeamSetOnDialog(nullptr);
        MailboxWindow::TearDown();
    }

    // The program with a complete profile (or none: not configured).
    void StartWith(unsigned short ushSMTPPort, unsigned short ushPOP3Port = 110, const std::string& user = "user",
                   bool bConfigured = true) {
        if (bConfigured)
            WriteFile(m_dir / "config" / "penwick.ini",
                       "[SMTP]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(ushSMTPPort) +
                           "\r\n[POP]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(ushPOP3Port) +
                           "\r\nMailbox=" + user + "\r\nPassword=pw-" + user +
                           "\r\n[UserInfo]\r\nName=Test User\r\nAddress=" + user + "@localhost\r\n");
        CredStoreDelete(g_szPasswordService, g_szPasswordAccount);
        ASSERT_TRUE(StartPenwick(platform::AppInstance(), nullptr, SW_SHOWNORMAL));
        platform::SeamClear();
    }

    HWND NewEditor() {
        Command(IDM_FILE_NEWMESSAGE);
        HWND hwnd = GetMDIActiveChild(g_hClient);
        return hwnd && Data(hwnd) ? hwnd : nullptr;
    }

    static EDITORDATA* Data(HWND hwnd) { return reinterpret_cast<EDITORDATA*>(GetWindowLongPtr(hwnd, 0)); }
    static HWND Edit(HWND hwnd) { return Data(hwnd)->hwndEdit; }

    static std::string Text(HWND hwnd) {
        int n = GetWindowTextLength(hwnd);
        std::string s(static_cast<size_t>(n) + 1, '\0');
        s.resize(static_cast<size_t>(GetWindowText(hwnd, s.data(), n + 1)));
        return s;
    }

    // Types the text into the window as keys, "\n" as Return, through the
    // program's loop; waits until the control holds it.
    void Type(HWND hwndEdit, const std::string& text) {
        long nWant = GetWindowTextLength(hwndEdit);
        for (char c : text) {
            if (c == '\n') platform::UiPostKey(hwndEdit, VK_RETURN);
            else platform::UiPostChar(hwndEdit, static_cast<unsigned char>(c));
            nWant += c == '\n' ? 2 : static_cast<long>(Eight(std::string(1, c)).size());
        }
        ASSERT_TRUE(Pump([&] { return GetWindowTextLength(hwndEdit) >= nWant; }, 20000)) << Text(hwndEdit);
    }

    static void SetText(HWND hwndEdit, const std::string& text) { SetWindowText(hwndEdit, text.c_str()); }

    // Send in this editor, the dialog filled from a and confirmed; when OK
    // leaves it open, the field with the focus is noted and it is cancelled.
    // TRUE when the dialog was confirmed.
    bool Send(HWND hwnd, const Addressing& a, int* piRefusedField = nullptr) {
        bool bConfirmed = false;
        platform::SeamSetOnDialog([&](HWND hDlg) {
            SetDlgItemText(hDlg, IDC_ADDR_TO, a.to.c_str());
            SetDlgItemText(hDlg, IDC_ADDR_CC, a.cc.c_str());
            SetDlgItemText(hDlg, IDC_ADDR_SUBJECT, a.subject.c_str());
            SetDlgItemText(hDlg, IDC_ADDR_ATTACHMENT, a.attachment.c_str());
            SendMessage(hDlg, WM_COMMAND, IDOK, 0);
            bConfirmed = !IsWindowVisible(hDlg);
            if (bConfirmed) return;
            if (piRefusedField) *piRefusedField = GetDlgCtrlID(GetFocus());
            SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
        });
        SendMessage(hwnd, WM_COMMAND, IDM_MAIL_SEND, 0);
        platform::SeamSetOnDialog(nullptr);
        return bConfirmed;
    }

    static std::string Title(HWND hwnd) { return Text(hwnd); }

    fs::path TempDir() const { return m_dir / "tmp"; }
    bool TempDirEmpty() const { return fs::is_empty(TempDir()); }

    // Every message box shown so far: "caption|text".
    static std::vector<std::string> AllBoxes() {
        std::vector<std::string> v;
        for (const auto& b : platform::SeamShown())
            if (b.kind == "MessageBox") v.push_back(b.caption + "|" + b.text);
        return v;
    }
    static unsigned long LastIcon() {
        for (auto it = platform::SeamShown().rbegin(); it != platform::SeamShown().rend(); ++it)
            if (it->kind == "MessageBox") return it->flags & MB_ICONMASK;
        return 0;
    }

    // Temporary message files land where the test can see them.
    ScopedEnv m_tmpDir{"TMPDIR", (m_dir / "tmp").string()};
};

}  // namespace editortest
