// Takes the mail program's screenshots for the documentation: the frame,
// the Configure dialog, the mailbox window after a retrieval from the POP3
// server that the profile names, an editor with a message and its
// addressing dialog, a reply with its quote, the question when an editor
// with unsent text closes and the Open Draft list (run it through
// scripts/screenshots); given a folder of
// stored messages and the name of one of them as well, the mailbox with
// them added and a viewer on that one; given an HTML message too, a viewer
// on it and the Find dialog over the mailbox; an editor's system menu
// (Alt+-).
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mailbox.h"
#include "mailedit.h"
#include "mailsumm.h"
#include "penwick.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "win/testseam.h"

namespace {

bool Pump(bool (*done)(), int timeoutMs) {
    DWORD start = GetTickCount();
    MSG msg;
    while (!done()) {
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs)) return false;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            platform::Ui()->Wait(10);
            continue;
        }
        TranslateAndDispatch(&msg);
    }
    return true;
}

bool Never() { return false; }

bool Reported() {
    for (const auto& b : platform::SeamShown())
        if (b.caption == "POP Result" || b.caption == "POP Error") return true;
    return false;
}

bool Shot(HWND hwnd, const std::string& path) {
    Pump(Never, 100);  // let the toolkit lay out and paint
    bool ok = platform::UiScreenshot(hwnd, path.c_str());
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    return ok;
}

// The messages of the folder join the mailbox as retrieved mail does; the
// list index of the one named, or -1.
int AddMessages(HWND hwndMailbox, const std::string& folder, const std::string& shown) {
    namespace fs = std::filesystem;
    auto* pmd = reinterpret_cast<MAILBOXDATA*>(GetWindowLongPtr(hwndMailbox, 0));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".eml") files.push_back(entry.path());
    if (files.empty()) return -1;
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        fs::copy_file(f, fs::path(g_szMessageDir) / f.filename(), fs::copy_options::overwrite_existing);
        pmd->pslSummaryList->Insert(GetSummaryInfo(f.filename().c_str()));
    }
    WriteMailbox(hwndMailbox);
    CreateMailboxItems(hwndMailbox);
    int i = 0;
    for (SUMMARYINFO* psi = pmd->pslSummaryList->First(); psi; psi = pmd->pslSummaryList->Next(), ++i)
        if (shown == psi->pszFileName) return i;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER [MESSAGES-FOLDER MESSAGE [HTML-MESSAGE]]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    platform::UiSetUp(argc, argv);
    // Boxes are answered (and recorded) instead of waiting for a person.
    platform::SeamBeginScript();
    if (!StartPenwick(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) return 1;
    MoveWindow(g_hFrame, 0, 0, 820, 480, TRUE);
    bool ok = Shot(g_hFrame, out + "/frame.png");

    platform::SeamSetOnDialog([&](HWND hDlg) {
        ok = Shot(hDlg, out + "/configure.png") && ok;
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0);
    platform::SeamSetOnDialog(nullptr);

    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_OPENMAILBOX, 0);
    HWND hwndMailbox = GetMDIActiveChild(g_hClient);
    SendMessage(g_hClient, WM_MDIMAXIMIZE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwndMailbox)), 0);
    platform::SeamClear();
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_RETRIEVE, 0);
    if (!Pump(Reported, 20000)) {
        std::fprintf(stderr, "no retrieval report within 20 s\n");
        ok = false;
    }
    for (const auto& b : platform::SeamShown()) std::printf("%s: %s\n", b.caption.c_str(), b.text.c_str());
    ok = Shot(g_hFrame, out + "/mailbox.png") && ok;

    if (argc >= 4) {
        MoveWindow(g_hFrame, 0, 0, 820, 520, TRUE);
        int iFirst = AddMessages(hwndMailbox, argv[2], argv[3]);
        ok = Shot(g_hFrame, out + "/mailbox-charsets.png") && ok;
        SendMessage(GetDlgItem(hwndMailbox, LBCTLID), LB_SETCURSEL, static_cast<WPARAM>(iFirst), 0);
        SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_VIEW, 0);
        HWND hwndViewer = GetMDIActiveChild(g_hClient);
        ok = hwndViewer != hwndMailbox && Shot(g_hFrame, out + "/viewer-charsets.png") && ok;
        if (hwndViewer != hwndMailbox) SendMessage(g_hClient, WM_MDIDESTROY, reinterpret_cast<UINT_PTR>(hwndViewer), 0);
    }
    if (argc == 5) {
        // An HTML newsletter as the viewer shows it.
        namespace fs = std::filesystem;
        fs::path html = argv[4];
        fs::copy_file(html, fs::path(g_szMessageDir) / html.filename(), fs::copy_options::overwrite_existing);
        auto* pmd = reinterpret_cast<MAILBOXDATA*>(GetWindowLongPtr(hwndMailbox, 0));
        pmd->pslSummaryList->Insert(GetSummaryInfo(html.filename().c_str()));
        WriteMailbox(hwndMailbox);
        CreateMailboxItems(hwndMailbox);
        int i = 0;
        for (SUMMARYINFO* psi = pmd->pslSummaryList->First(); psi; psi = pmd->pslSummaryList->Next(), ++i)
            if (html.filename() == psi->pszFileName) break;
        SendMessage(GetDlgItem(hwndMailbox, LBCTLID), LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        MoveWindow(g_hFrame, 0, 0, 760, 560, TRUE);
        SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_VIEW, 0);
        HWND hwndViewer = GetMDIActiveChild(g_hClient);
        SendMessage(g_hClient, WM_MDIMAXIMIZE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwndViewer)), 0);
        Pump(Never, 300);  // the text is wrapped again at the maximized width
        ok = hwndViewer != hwndMailbox && Shot(g_hFrame, out + "/viewer-html.png") && ok;
        if (hwndViewer != hwndMailbox) SendMessage(g_hClient, WM_MDIDESTROY, reinterpret_cast<UINT_PTR>(hwndViewer), 0);
        // The Find dialog over the mailbox, filled in.
        SendMessage(g_hClient, WM_MDIACTIVATE, reinterpret_cast<UINT_PTR>(hwndMailbox), 0);
        platform::SeamSetOnDialog([&](HWND hDlg) {
            SetDlgItemText(hDlg, IDC_FINDTEXT, "companion planting");
            CheckRadioButton(hDlg, IDC_FINDFROM, IDC_FINDWHOLE, IDC_FINDWHOLE);
            ok = Shot(hDlg, out + "/find.png") && ok;
            SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
        });
        SendMessage(g_hFrame, WM_COMMAND, IDM_EDIT_FIND, 0);
        platform::SeamSetOnDialog(nullptr);
    }

    // A message being written, and its addressing dialog filled in.
    HWND hwndEditor = NewMessageEditor(nullptr, nullptr, nullptr,
                                       "Hello Ann,\n\nthe minutes of Tuesday's meeting are attached; the\n"
                                       "budget figures are on the last page.\n\nSee you on Friday,\nBob");
    SendMessage(g_hClient, WM_MDIMAXIMIZE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwndEditor)), 0);
    ok = Shot(g_hFrame, out + "/editor.png") && ok;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        SetDlgItemText(hDlg, IDC_ADDR_TO, "ann@example.org\r\ncarol@example.org");
        SetDlgItemText(hDlg, IDC_ADDR_CC, "dave@example.org");
        SetDlgItemText(hDlg, IDC_ADDR_SUBJECT, "Minutes of Tuesday's meeting");
        SetDlgItemText(hDlg, IDC_ADDR_ATTACHMENT, "/home/bob/minutes.pdf");
        ok = Shot(hDlg, out + "/addressing.png") && ok;
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessage(hwndEditor, WM_COMMAND, IDM_MAIL_SEND, 0);
    platform::SeamSetOnDialog(nullptr);

    // The editor's system menu, as Alt+- opens it.
    SendMessage(g_hClient, WM_MDIRESTORE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwndEditor)), 0);
    SendMessage(hwndEditor, WM_SYSCHAR, '-', 0);
    Pump(Never, 100);
    QWidget* menu = QApplication::activePopupWidget();
    bool menuShot = menu && menu->grab().save(QString::fromStdString(out + "/system-menu.png"), "PNG");
    std::printf("%s %s\n", menuShot ? "wrote" : "could not write", (out + "/system-menu.png").c_str());
    ok = menuShot && ok;
    if (menu) menu->close();

    // A reply to the first message retrieved, with its quote and a line
    // typed below it.
    SendMessage(g_hClient, WM_MDIACTIVATE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwndMailbox)), 0);
    SendMessage(GetDlgItem(hwndMailbox, LBCTLID), LB_SETCURSEL, 0, 0);
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_REPLY, 0);
    HWND hwndReply = GetMDIActiveChild(g_hClient);
    auto* pedReply = hwndReply != hwndMailbox ? reinterpret_cast<EDITORDATA*>(GetWindowLongPtr(hwndReply, 0)) : nullptr;
    if (pedReply) {
        SendMessage(pedReply->hwndEdit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("Thank you, that suits me well."));
        SendMessage(g_hClient, WM_MDIMAXIMIZE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwndReply)), 0);
        ok = Shot(g_hFrame, out + "/reply.png") && ok;
    } else {
        ok = false;
    }

    // The question when an editor with unsent text closes, as a person sees
    // it (the script steps aside for it), answered Cancel; then both
    // editors kept as drafts and the Open Draft list.
    SendMessage(g_hClient, WM_MDIACTIVATE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwndEditor)), 0);
    SendMessage(reinterpret_cast<EDITORDATA*>(GetWindowLongPtr(hwndEditor, 0))->hwndEdit, EM_SETMODIFY, TRUE, 0);
    platform::SeamEndScript();
    QTimer::singleShot(300, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        std::string path = out + "/savedraft.png";
        bool saved = box->grab().save(QString::fromStdString(path));
        std::printf("%s %s\n", saved ? "wrote" : "could not write", path.c_str());
        ok = saved && ok;
        box->button(QMessageBox::Cancel)->click();
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_CLOSE, 0);
    platform::SeamBeginScript();
    for (HWND h : {hwndEditor, hwndReply}) {
        if (!IsWindow(h)) continue;
        platform::SeamPushAnswer({IDYES, ""});
        SendMessage(h, WM_CLOSE, 0, 0);
    }
    platform::SeamSetOnDialog([&](HWND hDlg) {
        ok = Shot(hDlg, out + "/opendraft.png") && ok;
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_OPENDRAFT, 0);
    platform::SeamSetOnDialog(nullptr);

    DestroyWindow(g_hFrame);
    Pump(Never, 20);
    EndPenwick(g_hInstance);
    platform::SeamEndScript();
    platform::UiTearDown();
    return ok ? 0 : 1;
}
