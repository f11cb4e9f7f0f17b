// Message boxes and the open/save file dialogs, each shown modally while
// our own message loop runs.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <map>

#include "commdlg.h"
#include "form.h"

namespace platform::ui {
namespace {

// Shows message boxes and file dialogs as application-modal Qt widgets, without Qt's own exec().
// Each is shown, then RunModalLoop runs until a signal handler has stored the outcome in a local
// variable; the handlers call WakeLoop so that the loop tests its condition again. The helpers
// before them turn the caller's flags and filter text into Qt's buttons, icon and name filters,
// and FillResult writes the chosen path back into the caller's structure. The file dialog uses the
// message box for its read-only notice and then starts another round.
QWidget* OwnerWidget(HWND owner) {
    Form* f = FormOf(owner);
    return f && f->outer ? f->outer->window() : nullptr;
}

struct Choice {
    QMessageBox::StandardButton button;
    int id;
};

// The order counts: MB_DEFBUTTON2 and MB_DEFBUTTON3 pick by position in this list, and where there
// is no Cancel the last entry becomes the answer to Escape.
std::vector<Choice> Buttons(UINT type) {
    using B = QMessageBox;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}};
    case MB_YESNO: return {{B::Yes, IDYES}, {B::No, IDNO}};
    case MB_RETRYCANCEL: return {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}};
    default: return {{B::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// "Text Files (*.txt)\0*.txt;*.doc\0" pairs to the toolkit's filters.
QStringList Filters(const char* f, int* count) {
    QStringList out;
    *count = 0;
    // An empty string ends the list, so each step skips one string and its zero. The example above
    // gives "Text Files (*.txt) (*.txt *.doc)"; a name with no pattern after it is dropped and not
    // counted.
    while (f && *f) {
        QString name = ToQ(f);
        f += std::strlen(f) + 1;
        if (!*f) break;
        QStringList pats = ToQ(f).split(';', Qt::SkipEmptyParts);
        f += std::strlen(f) + 1;
        for (QString& p : pats) {
            p = p.trimmed();
            // Qt takes the dot literally, so "*.*" would hide names without one.
            if (p == "*.*") p = "*";
        }
        out << name + " (" + pats.join(' ') + ")";
        ++*count;
    }
    return out;
}

// nMaxFile must cover the terminating zero too; a path that doesn't fit returns false with nothing
// written.
bool FillResult(OPENFILENAME* ofn, const std::string& path) {
    if (path.size() + 1 > ofn->nMaxFile) return false;
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    size_t slash = path.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    ofn->nFileOffset = static_cast<WORD>(base);
    size_t dot = path.rfind('.');
    // For "/home/a/b.txt" base is 8, the dot is at 9 and the extension starts at 10. A dot in a
    // folder name or at the start of the file name doesn't count; the offset is then that of the
    // terminating zero.
    ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot > base ? dot + 1 : path.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::string title = path.substr(base);
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    return true;
}

}  // namespace

int QtBackendMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    QMessageBox box(IconOf(type), ToQ(caption), ToQ(text), QMessageBox::NoButton, OwnerWidget(owner));
    // Left to itself, Qt would render text that looks like HTML as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    std::vector<Choice> choices = Buttons(type);
    std::map<QAbstractButton*, int> ids;
    for (const Choice& c : choices) ids[box.addButton(c.button)] = c.id;
    size_t def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    // MB_YESNO with MB_DEFBUTTON3 asks for index 2 of two buttons, and falls back to Yes.
    if (def >= choices.size()) def = 0;
    box.setDefaultButton(choices[def].button);
    // Escape (and the close box) answer Cancel, or No, or the only button.
    int escapeId = choices.size() == 1 ? choices[0].id : IDCANCEL;
    QMessageBox::StandardButton escape = choices.size() == 1 ? choices[0].button : QMessageBox::Cancel;
    bool hasCancel = false;
    for (const Choice& c : choices) hasCancel |= c.id == IDCANCEL;
    if (!hasCancel && choices.size() > 1) {
        escape = choices.back().button;
        escapeId = choices.back().id;
    }
    box.setEscapeButton(escape);
    int result = 0;
    QObject::connect(&box, &QMessageBox::buttonClicked, [&](QAbstractButton* b) {
        auto it = ids.find(b);
        result = it == ids.end() ? escapeId : it->second;
        WakeLoop();
    });
    // The box can also finish without a button click. An answer already stored is kept; zero means
    // none yet, which works because no button id is zero.
    QObject::connect(&box, &QDialog::finished, [&](int) {
        if (!result) result = escapeId;
        WakeLoop();
    });
    box.show();
    RunModalLoop([&] { return result != 0; });
    box.hide();
    return result ? result : escapeId;
}

BOOL QtBackendFileDialog(bool save, tagOFN* ofn) {
    QString dir = ofn->lpstrInitialDir && *ofn->lpstrInitialDir ? QFile::decodeName(ofn->lpstrInitialDir) : QDir::currentPath();
    for (;;) {
        QFileDialog dlg(OwnerWidget(ofn->hwndOwner), ofn->lpstrTitle ? ToQ(ofn->lpstrTitle) : QString(), dir);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setWindowModality(Qt::ApplicationModal);
        dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(save || !(ofn->Flags & OFN_FILEMUSTEXIST) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (save && !(ofn->Flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
        int n;
        QStringList filters = Filters(ofn->lpstrFilter, &n);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            // nFilterIndex counts from 1; zero or a number past the last filter selects nothing
            // here.
            if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= static_cast<DWORD>(n))
                dlg.selectNameFilter(filters[static_cast<int>(ofn->nFilterIndex - 1)]);
        }
        if (ofn->lpstrDefExt && *ofn->lpstrDefExt) dlg.setDefaultSuffix(ToQ(ofn->lpstrDefExt));
        if (ofn->lpstrFile[0]) dlg.selectFile(QFile::decodeName(ofn->lpstrFile));
        // A flag of its own is needed, since a cancelled dialog's code equals the starting value.
        bool done = false;
        int code = QDialog::Rejected;
        QObject::connect(&dlg, &QDialog::finished, [&](int r) {
            code = r;
            done = true;
            WakeLoop();
        });
        dlg.show();
        RunModalLoop([&] { return done; });
        dlg.hide();
        if (code != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return FALSE;
        QString chosen = dlg.selectedFiles().front();
        QFileInfo info(chosen);
        // Checked for opening as well as saving. lpstrFile is still unchanged here, so the next
        // round proposes the caller's original name again.
        if ((ofn->Flags & OFN_NOREADONLYRETURN) && info.exists() && !info.isWritable()) {
            QtBackendMessageBox(ofn->hwndOwner, (FromQ(info.fileName()) + "\nThis file is read-only. Choose another name.").c_str(),
                                ofn->lpstrTitle ? ofn->lpstrTitle : "", MB_OK | MB_ICONEXCLAMATION);
            dir = info.absolutePath();
            continue;
        }
        if ((ofn->Flags & OFN_PATHMUSTEXIST) && !info.absoluteDir().exists()) return FALSE;
        QByteArray path = QFile::encodeName(chosen);  // file names are the file system's bytes
        // FALSE can thus also mean that the path was too long for the caller's buffer, not only
        // that the user cancelled.
        return FillResult(ofn, std::string(path.constData(), static_cast<size_t>(path.size()))) ? TRUE : FALSE;
    }
}

}  // namespace platform::ui
