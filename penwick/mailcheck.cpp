// New mail without asking (see mailcheck.h).
#include "mailcheck.h"

#include <cstdio>
#include <memory>
#include <string>
#include <win/notify.h>

#include "charset.h"
#include "cstrlist.h"
#include "htmltext.h"
#include "mailbox.h"
#include "mailpass.h"
#include "mailsumm.h"
#include "penwickg.h"

namespace {

HWND sg_hwndMailbox = nullptr;
DWORD sg_dwTestPeriod = 0;
int sg_nNew = 0;             // brought by checks since the user last looked
std::string sg_strProblem;   // why the last check did not run or failed

DWORD sg_dwWaited = 0;      // of the period, since the last check

DWORD Period() { return sg_dwTestPeriod ? sg_dwTestPeriod : g_ushCheckMinutes * 60000ul; }

// A window timer's period is a UINT, 16 bits in the 16-bit build: the
// timer ticks at least once a minute, and the ticks add up to the period.
UINT TickMs() { return static_cast<UINT>(Period() < 60000ul ? Period() : 60000ul); }

void ShowInTitle() {
    std::string title = g_szFullAppName;
    if (sg_nNew > 0) title += " - " + std::to_string(sg_nNew) + " new";
    if (!sg_strProblem.empty()) title += " - " + sg_strProblem;
    SetWindowText(g_hFrame, title.c_str());
}

// "Ann Example: Lunch on Friday": the sender's name where the From field
// has one, else its address; decoded, in UTF-8.
std::string Line(LPCSTR pszFileName) {
    std::unique_ptr<SUMMARYINFO> psi(GetSummaryInfo(pszFileName));
    std::string from = DecodeHeaderText(psi->pszFrom);
    size_t lt = from.find('<');
    if (lt != std::string::npos && lt > 0) from = from.substr(0, lt);
    else if (lt != std::string::npos) from = from.substr(1, from.find('>') - 1);
    while (!from.empty() && (from.back() == ' ' || from.back() == '"')) from.pop_back();
    while (!from.empty() && (from[0] == ' ' || from[0] == '"')) from.erase(0, 1);
    std::string subject = DecodeHeaderText(psi->pszSubject);
    if (GetACP() != CP_UTF8) {
        // The 8-bit code page's text reaches the desktop as it is shown.
        from = Latin1OfUTF8(from);
        subject = Latin1OfUTF8(subject);
    }
    return from + ": " + subject;
}

void Notify(CStringList* pslNewFiles, int nNew) {
    std::string body;
    int i = 0;
    for (char* psz = pslNewFiles->First(); psz && i < 3; psz = pslNewFiles->Next(), ++i)
        body += (i ? "\n" : "") + Line(psz);
    if (nNew > 3) body += "\n(and " + std::to_string(nNew - 3) + " more)";
    std::string summary = nNew == 1 ? "1 new message" : std::to_string(nNew) + " new messages";
    ShowDesktopNotification(g_szFullAppName, summary.c_str(), body.c_str());
}

}  // namespace

void StartMailCheck(HWND hwndMailbox) {
    sg_hwndMailbox = hwndMailbox;
    sg_dwWaited = 0;
    if (Period() == 0) KillTimer(hwndMailbox, CHECKTIMER);
    else SetTimer(hwndMailbox, CHECKTIMER, TickMs(), nullptr);
}

void StopMailCheck(HWND hwndMailbox) {
    KillTimer(hwndMailbox, CHECKTIMER);
    if (sg_hwndMailbox == hwndMailbox) sg_hwndMailbox = nullptr;
    MailCheckSeen();
}

void MailCheckSettingsChanged() {
    if (sg_hwndMailbox && IsWindow(sg_hwndMailbox)) StartMailCheck(sg_hwndMailbox);
}

void OnMailCheckTimer(HWND hwndMailbox) {
    sg_dwWaited += TickMs();
    if (sg_dwWaited < Period()) return;
    sg_dwWaited = 0;
    // Never a password box that pops up on its own.
    if (POPPasswordNeeded()) {
        sg_strProblem = "New mail not checked: no POP password is stored";
        ShowInTitle();
        return;
    }
    if (RetrieveWithoutAsking(hwndMailbox) && !sg_strProblem.empty()) {
        sg_strProblem.clear();
        ShowInTitle();
    }
}

void MailCheckDone(CStringList* pslNewFiles, LPCSTR pszFailure) {
    sg_strProblem = pszFailure ? pszFailure : "";
    int nNew = 0;
    for (char* psz = pslNewFiles->First(); psz; psz = pslNewFiles->Next()) ++nNew;
    if (nNew > 0) {
        sg_nNew += nNew;
        Notify(pslNewFiles, nNew);
    }
    ShowInTitle();
}

void MailCheckSeen() {
    if (sg_nNew == 0 && sg_strProblem.empty()) return;
    sg_nNew = 0;
    sg_strProblem.clear();
    if (IsWindow(g_hFrame)) ShowInTitle();
}

void SetMailCheckPeriod(DWORD dwMs) {
    sg_dwTestPeriod = dwMs;
    MailCheckSettingsChanged();
}
