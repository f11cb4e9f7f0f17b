// Message boxes, file dialogs and debug output: first through the test
// seam, then through the UI half; without either a box is written to
// standard error and answered with its default button.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "commdlg.h"
#include "ctl3d.h"
#include "platform/window.h"
#include "win/testseam.h"

namespace platform {
namespace {

struct Seam {
    bool scripted = false;
    std::deque<ScriptedAnswer> answers;
    std::vector<ShownBox> shown;
    std::function<void(const ShownBox&)> onShow;
    std::function<void(HWND)> onDialog;
    bool captureDebug = false;
    std::string debug;
};

Seam& S() {
    static Seam s;
    return s;
}

int DefaultButton(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
    case MB_YESNO: return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_YESNOCANCEL: return (type & MB_DEFBUTTON3) ? IDCANCEL : (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_RETRYCANCEL: return (type & MB_DEFBUTTON2) ? IDCANCEL : IDRETRY;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}

}  // namespace

void SeamBeginScript() {
    S().scripted = true;
    S().answers.clear();
}
void SeamPushAnswer(const ScriptedAnswer& a) { S().answers.push_back(a); }
void SeamEndScript() {
    S().scripted = false;
    S().answers.clear();
    S().onShow = nullptr;
    S().onDialog = nullptr;
}
const std::vector<ShownBox>& SeamShown() { return S().shown; }
void SeamClear() { S().shown.clear(); }
void SeamSetOnShow(std::function<void(const ShownBox&)> hook) { S().onShow = std::move(hook); }
void SeamSetOnDialog(std::function<void(HWND)> hook) { S().onDialog = std::move(hook); }

void SeamDialogShown(HWND dialog, const std::string& caption, int owner) {
    S().shown.push_back(ShownBox{"DialogBox", caption, "", 0, owner, ""});
    if (S().onDialog) {
        auto hook = S().onDialog;  // the hook may replace itself
        hook(dialog);
    }
}

bool SeamAnswer(const ShownBox& shown, ScriptedAnswer* answer) {
    Seam& s = S();
    s.shown.push_back(shown);
    if (!s.scripted) return false;
    if (s.onShow) {
        auto hook = s.onShow;  // the hook may replace itself
        hook(shown);
    }
    if (!s.answers.empty()) {
        *answer = s.answers.front();
        s.answers.pop_front();
    } else {
        *answer = ScriptedAnswer{};
        answer->result = shown.kind == "MessageBox" ? DefaultButton(static_cast<UINT>(shown.flags)) : 0;
    }
    return true;
}

bool SeamShellExecute(const std::string& file, int owner) {
    S().shown.push_back(ShownBox{"ShellExecute", "", file, 0, owner, ""});
    return S().scripted;
}

void SeamCaptureDebug(bool on) {
    S().captureDebug = on;
    if (!on) S().debug.clear();
}

std::string SeamTakeDebug() {
    std::string d;
    d.swap(S().debug);
    return d;
}

}  // namespace platform

using namespace platform;

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    ShownBox box{"MessageBox", caption ? caption : "", text ? text : "", type,
                 static_cast<int>(reinterpret_cast<uintptr_t>(owner)), ""};
    ScriptedAnswer a;
    if (SeamAnswer(box, &a)) return a.result;
    if (Ui()) {
        int r = Ui()->MessageBox(owner, box.text.c_str(), box.caption.c_str(), type);
        if (r > 0) return r;
    }
    std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
    return DefaultButton(type);
}

BOOL MessageBeep(UINT type) {
    if (Ui()) Ui()->Beep(type);
    return TRUE;
}

namespace {

BOOL FileDialog(bool save, LPOPENFILENAME ofn) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    ShownBox box{save ? "GetSaveFileName" : "GetOpenFileName", ofn->lpstrTitle ? ofn->lpstrTitle : "",
                 ofn->lpstrFile, ofn->Flags, static_cast<int>(reinterpret_cast<uintptr_t>(ofn->hwndOwner)),
                 ofn->lpstrInitialDir ? ofn->lpstrInitialDir : ""};
    ScriptedAnswer a;
    if (SeamAnswer(box, &a)) {
        if (a.result == 0) return FALSE;
        const std::string& path = a.fileName;
        if (path.size() + 1 > ofn->nMaxFile) return FALSE;
        std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
        size_t slash = path.rfind('/');
        size_t base = slash == std::string::npos ? 0 : slash + 1;
        ofn->nFileOffset = static_cast<WORD>(base);
        size_t dot = path.rfind('.');
        ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot > base ? dot + 1 : path.size());
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
            std::string title = path.substr(base);
            size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
            std::memcpy(ofn->lpstrFileTitle, title.data(), n);
            ofn->lpstrFileTitle[n] = 0;
        }
        return TRUE;
    }
    if (Ui()) return Ui()->FileDialog(save, ofn);
    return FALSE;
}

}  // namespace

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return FileDialog(false, ofn); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return FileDialog(true, ofn); }
DWORD CommDlgExtendedError(void) { return 0; }

void OutputDebugString(LPCSTR text) {
    if (!text) return;
    Seam& s = S();
    if (s.captureDebug) {
        s.debug += text;
        return;
    }
    const char* where = std::getenv("PLATFORM_DEBUG_OUTPUT");
    if (!where || !*where || std::strcmp(where, "0") == 0) return;
    if (std::strcmp(where, "1") == 0) {
        std::fputs(text, stderr);
        return;
    }
    // The trace may hold what the user would not show others: a new file
    // of it is the user's alone.
    int fd = ::open(where, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = ::write(fd, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        text += w;
        n -= static_cast<size_t>(w);
    }
    ::close(fd);
}

BOOL Ctl3dRegister(HINSTANCE) { return TRUE; }
BOOL Ctl3dAutoSubclass(HINSTANCE) { return TRUE; }
BOOL Ctl3dUnregister(HINSTANCE) { return TRUE; }
