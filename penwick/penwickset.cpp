// The mail program's settings, in the order in which they are read,
// written and checked in the Configure dialog.
#include "penwickset.h"

#include "penwickg.h"

const char g_szPasswordService[] = "PENWICK";
const char g_szPasswordAccount[] = "POP";

namespace {

const SETTING sg_aSettings[] = {
    TextSetting("SMTP", "Server", &g_pszSMTPServer, IDC_SMTPSERVER),
    PortSetting("SMTP", "Port", &g_ushSMTPPort, &g_ushSMTPDefaultPort, IDC_SMTPPORT, IDC_SMTPDEFAULT),
    TextSetting("POP", "Server", &g_pszPOPServer, IDC_POPSERVER),
    PortSetting("POP", "Port", &g_ushPOPPort, &g_ushPOPDefaultPort, IDC_POPPORT, IDC_POPDEFAULT),
    TextSetting("POP", "Mailbox", &g_pszMailbox, IDC_POPMAILBOX),
    SecretSetting("POP", "Password", &g_pszPassword, IDC_POPPASSWORD, g_szPasswordService, g_szPasswordAccount),
    TextSetting("UserInfo", "Name", &g_pszUserName, IDC_USERNAME),
    TextSetting("UserInfo", "Address", &g_pszUserAddress, IDC_USERADDRESS),
};

}  // namespace

const SETTINGSTABLE g_stSettings = {
    g_szIniFile,
    sg_aSettings,
    sizeof sg_aSettings / sizeof sg_aSettings[0],
    "No protected password store is available.  Your POP password will be kept for this session only: the "
    "first retrieval of the next session will ask for it again.",
};
