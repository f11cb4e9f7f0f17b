// The settings table: one row per setting, naming its profile section and
// key, the global that holds it and the Configure dialog's control that
// edits it. Reading, freeing, dialog set-up, dialog OK and writing all walk
// the same rows, in the rows' order (which is also the order in which the
// dialog's fields are checked).
//
// Adding a setting is adding a row to the program's table (penwickset.cpp,
// talebinset.cpp), its global, and its control to the dialog resource:
//     TextSetting("SMTP", "User", &g_pszSMTPUser, IDC_SMTPUSER, SF_OPTIONAL),
//     NumberSetting("POP", "Timeout", &g_ushPOPTimeout, 60, IDC_POPTIMEOUT),
// A kind of value that none of the kinds below holds gets its own
// enumerator and one case in each walker of settable.cpp.
#pragma once
#include <windows.h>

enum SETTINGKIND {
    SK_TEXT,    // a heap string; empty when missing
    SK_PORT,    // a TCP port: missing, 0 or beyond 16 bits gives the default
    SK_NUMBER,  // an unsigned 16-bit number: missing or beyond 16 bits gives the default
    SK_SECRET,  // a heap string kept in the protected store, never in the profile
    SK_CHOICE,  // one of cChoices values (0, 1, ...), a radio button each; unknown gives the default
    SK_FLAG,    // 0 or 1, a check box; missing gives the default
};

// Row flags.
#define SF_OPTIONAL 0x0001  // may be empty: the program counts as configured and the dialog takes it

struct SETTING {
    LPCSTR pszSection;
    LPCSTR pszKey;
    SETTINGKIND kind;
    UINT uFlags;
    char** ppszValue;                   // SK_TEXT, SK_SECRET
    unsigned short* pushValue;          // SK_PORT, SK_NUMBER
    const unsigned short* pushDefault;  // SK_PORT, SK_NUMBER: used when none is set
    int iDlgItem;                       // the control; 0 when the dialog has none
    int iDefaultButton;                 // a push button that puts the default in; 0 for none
    LPCSTR pszStoreService;             // SK_SECRET: the protected store's entry
    LPCSTR pszStoreAccount;
    int cChoices;                       // SK_CHOICE: radio buttons iDlgItem, iDlgItem + 1, ...
    int iPortItem;                      // SK_CHOICE: a port field whose default depends on the
    const unsigned short* pushPorts;    // choice: the port of each choice (0: none)
};

constexpr SETTING TextSetting(LPCSTR pszSection, LPCSTR pszKey, char** ppsz, int iDlgItem, UINT uFlags = 0) {
    return {pszSection, pszKey, SK_TEXT, uFlags, ppsz, nullptr, nullptr, iDlgItem, 0, nullptr, nullptr, 0, 0, nullptr};
}
constexpr SETTING PortSetting(LPCSTR pszSection, LPCSTR pszKey, unsigned short* push,
                              const unsigned short* pushDefault, int iDlgItem, int iDefaultButton) {
    return {pszSection, pszKey, SK_PORT, 0, nullptr, push, pushDefault, iDlgItem, iDefaultButton, nullptr, nullptr,
            0, 0, nullptr};
}
constexpr SETTING NumberSetting(LPCSTR pszSection, LPCSTR pszKey, unsigned short* push,
                                const unsigned short* pushDefault, int iDlgItem) {
    return {pszSection, pszKey, SK_NUMBER, 0, nullptr, push, pushDefault, iDlgItem, 0, nullptr, nullptr, 0, 0, nullptr};
}
constexpr SETTING SecretSetting(LPCSTR pszSection, LPCSTR pszKey, char** ppsz, int iDlgItem, LPCSTR pszService,
                                LPCSTR pszAccount, UINT uFlags = 0) {
    return {pszSection, pszKey, SK_SECRET, uFlags, ppsz, nullptr, nullptr, iDlgItem, 0, pszService, pszAccount,
            0, 0, nullptr};
}

// Choosing a radio button puts its port into iPortItem when that field holds
// the port of another choice (a port of the user's own stays), and the port
// row's "Default" button gives the chosen one's port.
constexpr SETTING ChoiceSetting(LPCSTR pszSection, LPCSTR pszKey, unsigned short* push,
                                const unsigned short* pushDefault, int iFirstButton, int cChoices, int iPortItem,
                                const unsigned short* pushPorts) {
    return {pszSection, pszKey, SK_CHOICE, 0,         nullptr, push,     pushDefault,
            iFirstButton, 0,    nullptr,   nullptr,   cChoices, iPortItem, pushPorts};
}
constexpr SETTING FlagSetting(LPCSTR pszSection, LPCSTR pszKey, unsigned short* push,
                              const unsigned short* pushDefault, int iDlgItem) {
    return {pszSection, pszKey, SK_FLAG, 0, nullptr, push, pushDefault, iDlgItem, 0, nullptr, nullptr, 0, 0, nullptr};
}

// A program's settings: its profile file and its rows.
struct SETTINGSTABLE {
    LPCSTR pszIniFile;
    const SETTING* pRows;
    int cRows;
    // Told once per session when a secret cannot go to the protected store
    // and is kept for the session only.
    LPCSTR pszNoStoreText;
};

#define STR_BASE 10
#define STR_GROW_QUANTUM 10

// A profile value of any length: the buffer grows until the value fits
// with room to spare. Empty when missing.
char* ReadProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszIniFile);

// Reads every row into its global; TRUE when every setting that is not
// optional was found (the program is configured). hwndOwner owns the
// message that a secret could not be moved to the store.
BOOL ReadSettings(const SETTINGSTABLE& st, HWND hwndOwner);
// Frees the heap strings and sets them to null.
void FreeSettings(const SETTINGSTABLE& st);
// FALSE, with a warning owned by hwndOwner, when a value did not reach
// the profile file: the user would otherwise find it gone at the next start.
BOOL WriteSettings(const SETTINGSTABLE& st, HWND hwndOwner);

// The Configure dialog: its fields filled from the globals; on OK every
// field checked in row order (FALSE, with the error focus on the first
// that fails) and then taken into the globals; a "Default" button handled
// or a choice's radio button (FALSE when the command is no row's button).
void InitSettingsDialog(const SETTINGSTABLE& st, HWND hDlg);
BOOL TakeSettingsDialog(const SETTINGSTABLE& st, HWND hDlg);
BOOL OnSettingsDefault(const SETTINGSTABLE& st, HWND hDlg, int iCommand);

// A Configure dialog's whole procedure over the table: set-up, OK (the
// checks, then the globals and the end with 1), Cancel (the end with 0)
// and the "Default" buttons.
BOOL SettingsDlgProc(const SETTINGSTABLE& st, HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
