// The walkers of the settings table.
#include "settable.h"

#include <windowsx.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <win/credstore.h>

#include "dlgcheck.h"
#include "security.h"

namespace {

// The user hears once per session that secrets cannot be kept.
BOOL sg_bToldSessionOnly = FALSE;

BOOL IsOptional(const SETTING& s) { return (s.uFlags & SF_OPTIONAL) != 0; }

// A secret's characters do not stay behind in freed memory.
void FreeValue(const SETTING& s) {
    if (s.kind == SK_SECRET) WipeString(*s.ppszValue);
    delete[] *s.ppszValue;
    *s.ppszValue = nullptr;
}

// ---- reading ----

// A number that is missing or beyond 16 bits is not one: the default is
// used. The integer is 16 bits wide in the Win16 build, so the text tells
// whether the value fitted.
BOOL ReadNumber(const SETTING& s, LPCSTR lpszIniFile, unsigned short* push) {
    UINT uValue = GetPrivateProfileInt(s.pszSection, s.pszKey, 0, lpszIniFile);
    std::unique_ptr<char[]> pszText(ReadProfileString(s.pszSection, s.pszKey, lpszIniFile));
    char* pszEnd = nullptr;
    bool bTooLarge = std::strtoul(pszText.get(), &pszEnd, 10) > 65535ul;
    BOOL bSet = pszEnd != pszText.get() && !bTooLarge;
    *push = bSet ? static_cast<unsigned short>(uValue) : *s.pushDefault;
    return bSet;
}

// A choice beyond those there are is none.
BOOL ReadChoice(const SETTING& s, LPCSTR lpszIniFile) {
    BOOL bSet = ReadNumber(s, lpszIniFile, s.pushValue) && *s.pushValue < s.cChoices;
    if (!bSet) *s.pushValue = *s.pushDefault;
    return bSet;
}

// Port 0 reaches no server, so it counts as missing.
BOOL ReadPort(const SETTING& s, LPCSTR lpszIniFile) {
    BOOL bSet = ReadNumber(s, lpszIniFile, s.pushValue) && *s.pushValue != 0;
    if (!bSet) *s.pushValue = *s.pushDefault;
    return bSet;
}

char* ReadStoredSecret(const SETTING& s) {
    int cchMax = STR_BASE + STR_GROW_QUANTUM;
    for (;;) {
        char* psz = new char[cchMax];
        int iLen = CredStoreRead(s.pszStoreService, s.pszStoreAccount, psz, cchMax);
        if (iLen < 0) {
            delete[] psz;
            return nullptr;
        }
        if (iLen < cchMax - 1) return psz;
        WipeMemory(psz, static_cast<size_t>(cchMax));
        delete[] psz;
        cchMax += STR_GROW_QUANTUM;
    }
}

void TellSessionOnly(const SETTINGSTABLE& st, HWND hwndOwner) {
    if (sg_bToldSessionOnly) return;
    sg_bToldSessionOnly = TRUE;
    MessageBox(hwndOwner, st.pszNoStoreText, "Warning", MB_OK | MB_ICONEXCLAMATION);
}

// The secret goes to the protected store and never stays in the profile.
// An empty one (an optional secret left out) removes what the store held.
void StoreSecret(const SETTINGSTABLE& st, const SETTING& s, HWND hwndOwner, LPCSTR pszSecret) {
    if (!*pszSecret)
        CredStoreDelete(s.pszStoreService, s.pszStoreAccount);
    else if (!CredStoreWrite(s.pszStoreService, s.pszStoreAccount, pszSecret))
        TellSessionOnly(st, hwndOwner);
    WritePrivateProfileString(s.pszSection, s.pszKey, nullptr, st.pszIniFile);
}

// From the store; a value that an older configuration left in the profile
// is moved to the store and removed from the file.
char* ReadSecret(const SETTINGSTABLE& st, const SETTING& s, HWND hwndOwner) {
    char* pszStored = ReadStoredSecret(s);
    char* pszLeft = ReadProfileString(s.pszSection, s.pszKey, st.pszIniFile);
    if (*pszLeft) {
        if (pszStored) WritePrivateProfileString(s.pszSection, s.pszKey, nullptr, st.pszIniFile);
        else StoreSecret(st, s, hwndOwner, pszLeft);
    }
    if (!pszStored) return pszLeft;
    WipeString(pszLeft);
    delete[] pszLeft;
    return pszStored;
}

// TRUE when the setting was found.
BOOL ReadRow(const SETTINGSTABLE& st, const SETTING& s, HWND hwndOwner) {
    switch (s.kind) {
    case SK_TEXT: *s.ppszValue = ReadProfileString(s.pszSection, s.pszKey, st.pszIniFile); return **s.ppszValue;
    case SK_SECRET: *s.ppszValue = ReadSecret(st, s, hwndOwner); return **s.ppszValue;
    case SK_PORT: return ReadPort(s, st.pszIniFile);
    case SK_NUMBER:
    case SK_FLAG: return ReadNumber(s, st.pszIniFile, s.pushValue);
    case SK_CHOICE: return ReadChoice(s, st.pszIniFile);
    }
    return FALSE;
}

// Settings with a default never make the program unconfigured.
BOOL HasDefault(const SETTING& s) { return s.kind == SK_NUMBER || s.kind == SK_CHOICE || s.kind == SK_FLAG; }

// ---- writing ----

BOOL WriteNumber(const SETTING& s, LPCSTR lpszIniFile) {
    char szNumber[8];
    std::snprintf(szNumber, sizeof szNumber, "%u", static_cast<unsigned>(*s.pushValue));
    return WritePrivateProfileString(s.pszSection, s.pszKey, szNumber, lpszIniFile);
}

BOOL WriteRow(const SETTINGSTABLE& st, const SETTING& s, HWND hwndOwner) {
    switch (s.kind) {
    case SK_TEXT: return WritePrivateProfileString(s.pszSection, s.pszKey, *s.ppszValue, st.pszIniFile);
    case SK_SECRET: StoreSecret(st, s, hwndOwner, *s.ppszValue); return TRUE;
    case SK_PORT:
    case SK_NUMBER:
    case SK_CHOICE:
    case SK_FLAG: return WriteNumber(s, st.pszIniFile);
    }
    return FALSE;
}

// ---- the dialog ----

void InitField(const SETTING& s, HWND hDlg) {
    switch (s.kind) {
    case SK_TEXT:
    case SK_SECRET: SetDlgItemText(hDlg, s.iDlgItem, *s.ppszValue); break;
    case SK_PORT:
    case SK_NUMBER: SetDlgItemInt(hDlg, s.iDlgItem, *s.pushValue, FALSE); break;
    case SK_CHOICE: CheckRadioButton(hDlg, s.iDlgItem, s.iDlgItem + s.cChoices - 1, s.iDlgItem + *s.pushValue); break;
    case SK_FLAG: CheckDlgButton(hDlg, s.iDlgItem, *s.pushValue ? BST_CHECKED : BST_UNCHECKED); break;
    }
}

int CheckedChoice(const SETTING& s, HWND hDlg) {
    for (int i = 0; i < s.cChoices; i++)
        if (IsDlgButtonChecked(hDlg, s.iDlgItem + i) == BST_CHECKED) return i;
    return 0;
}

// The choice row whose ports belong to the port field iPortItem, if any.
const SETTING* ChoiceForPort(const SETTINGSTABLE& st, int iPortItem) {
    for (int i = 0; i < st.cRows; i++)
        if (st.pRows[i].kind == SK_CHOICE && st.pRows[i].iPortItem == iPortItem) return &st.pRows[i];
    return nullptr;
}

// A radio button of a choice: it alone is checked, and a port field that
// holds another choice's port (or nothing) gets this choice's.
void OnChoiceClicked(const SETTING& s, HWND hDlg, int iCommand) {
    CheckRadioButton(hDlg, s.iDlgItem, s.iDlgItem + s.cChoices - 1, iCommand);
    if (!s.iPortItem || !s.pushPorts) return;
    BOOL bNumber = FALSE;
    UINT uPort = GetDlgItemInt(hDlg, s.iPortItem, &bNumber, FALSE);
    BOOL bChoicePort = !bNumber || uPort == 0;
    for (int i = 0; i < s.cChoices; i++) bChoicePort |= bNumber && uPort == s.pushPorts[i];
    if (bChoicePort) SetDlgItemInt(hDlg, s.iPortItem, s.pushPorts[iCommand - s.iDlgItem], FALSE);
}

BOOL VerifyField(const SETTING& s, HWND hDlg) {
    switch (s.kind) {
    case SK_TEXT:
    case SK_SECRET: return IsOptional(s) || VerifyDlgText(hDlg, s.iDlgItem);
    case SK_PORT: return VerifyDlgPort(hDlg, s.iDlgItem);
    case SK_NUMBER: return VerifyDlgInt(hDlg, s.iDlgItem, FALSE);
    case SK_CHOICE:
    case SK_FLAG: return TRUE;
    }
    return FALSE;
}

void TakeField(const SETTING& s, HWND hDlg) {
    switch (s.kind) {
    case SK_TEXT:
    case SK_SECRET:
        FreeValue(s);
        *s.ppszValue = DuplicateDlgText(hDlg, s.iDlgItem);
        break;
    case SK_PORT:
    case SK_NUMBER: *s.pushValue = static_cast<unsigned short>(GetDlgItemInt(hDlg, s.iDlgItem, nullptr, FALSE)); break;
    case SK_CHOICE: *s.pushValue = static_cast<unsigned short>(CheckedChoice(s, hDlg)); break;
    case SK_FLAG: *s.pushValue = IsDlgButtonChecked(hDlg, s.iDlgItem) == BST_CHECKED ? 1 : 0; break;
    }
}

}  // namespace

char* ReadProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszIniFile) {
    DWORD dwSize = STR_BASE + STR_GROW_QUANTUM;
    for (;;) {
        char* psz = new char[dwSize];
        DWORD dwLen = GetPrivateProfileString(lpszSection, lpszKey, "", psz, dwSize, lpszIniFile);
        if (dwLen < dwSize - 1) return psz;
        delete[] psz;
        dwSize += STR_GROW_QUANTUM;
    }
}

BOOL ReadSettings(const SETTINGSTABLE& st, HWND hwndOwner) {
    BOOL bConfigured = TRUE;
    for (int i = 0; i < st.cRows; i++) {
        const SETTING& s = st.pRows[i];
        if (!ReadRow(st, s, hwndOwner) && !IsOptional(s) && !HasDefault(s)) bConfigured = FALSE;
    }
    return bConfigured;
}

void FreeSettings(const SETTINGSTABLE& st) {
    for (int i = 0; i < st.cRows; i++) {
        const SETTING& s = st.pRows[i];
        if (s.ppszValue) FreeValue(s);
    }
}

BOOL WriteSettings(const SETTINGSTABLE& st, HWND hwndOwner) {
    BOOL bWritten = TRUE;
    for (int i = 0; i < st.cRows; i++) bWritten &= WriteRow(st, st.pRows[i], hwndOwner);
    if (!bWritten) {
        char szText[160];
        std::snprintf(szText, sizeof szText,
                      "Your settings could not be saved in %s.  They are used for this session only.",
                      st.pszIniFile);
        MessageBox(hwndOwner, szText, "Warning", MB_OK | MB_ICONEXCLAMATION);
    }
    return bWritten;
}

void InitSettingsDialog(const SETTINGSTABLE& st, HWND hDlg) {
    for (int i = 0; i < st.cRows; i++)
        if (st.pRows[i].iDlgItem) InitField(st.pRows[i], hDlg);
}

BOOL TakeSettingsDialog(const SETTINGSTABLE& st, HWND hDlg) {
    for (int i = 0; i < st.cRows; i++)
        if (st.pRows[i].iDlgItem && !VerifyField(st.pRows[i], hDlg)) return FALSE;
    for (int i = 0; i < st.cRows; i++)
        if (st.pRows[i].iDlgItem) TakeField(st.pRows[i], hDlg);
    return TRUE;
}

BOOL OnSettingsDefault(const SETTINGSTABLE& st, HWND hDlg, int iCommand) {
    for (int i = 0; i < st.cRows; i++) {
        const SETTING& s = st.pRows[i];
        if (s.kind == SK_CHOICE && iCommand >= s.iDlgItem && iCommand < s.iDlgItem + s.cChoices) {
            OnChoiceClicked(s, hDlg, iCommand);
            return TRUE;
        }
        if (s.iDefaultButton == 0 || s.iDefaultButton != iCommand) continue;
        const SETTING* pChoice = ChoiceForPort(st, s.iDlgItem);
        unsigned short ushPort = *s.pushDefault;
        if (pChoice && pChoice->pushPorts && pChoice->pushPorts[CheckedChoice(*pChoice, hDlg)])
            ushPort = pChoice->pushPorts[CheckedChoice(*pChoice, hDlg)];
        SetDlgItemInt(hDlg, s.iDlgItem, ushPort, FALSE);
        return TRUE;
    }
    return FALSE;
}

BOOL SettingsDlgProc(const SETTINGSTABLE& st, HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: InitSettingsDialog(st, hDlg); return TRUE;
    case WM_COMMAND: {
        UINT id = GET_WM_COMMAND_ID(wParam, lParam);
        if (id == IDOK) {
            if (TakeSettingsDialog(st, hDlg)) EndDialog(hDlg, 1);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(hDlg, 0);
            return TRUE;
        }
        return OnSettingsDefault(st, hDlg, static_cast<int>(id));
    }
    }
    return FALSE;
}
