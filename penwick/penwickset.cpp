// The mail program's settings, in the order in which they are read,
// written and checked in the Configure dialog.
#include "penwickset.h"

#include "penwickg.h"

const char g_szPasswordService[] = "PENWICK";
const char g_szPasswordAccount[] = "POP";
const char g_szSMTPPasswordAccount[] = "SMTP";

namespace {

const unsigned short kNo = 0;
// The ports of the modes none, TLS and STARTTLS (RFC 8314: 995 and 465 for
// TLS from the start, 587 for submission with STARTTLS).
const unsigned short kPOPPorts[] = {110, 995, 110};
const unsigned short kSMTPPorts[] = {25, 465, 587};

const SETTING sg_aSettings[] = {
    TextSetting("SMTP", "Server", &g_pszSMTPServer, IDC_SMTPSERVER),
    PortSetting("SMTP", "Port", &g_ushSMTPPort, &g_ushSMTPDefaultPort, IDC_SMTPPORT, IDC_SMTPDEFAULT),
    NumberSetting("SMTP", "Timeout", &g_ushSMTPTimeout, &g_ushDefaultTimeout, 0),
    TextSetting("POP", "Server", &g_pszPOPServer, IDC_POPSERVER),
    PortSetting("POP", "Port", &g_ushPOPPort, &g_ushPOPDefaultPort, IDC_POPPORT, IDC_POPDEFAULT),
    NumberSetting("POP", "Timeout", &g_ushPOPTimeout, &g_ushDefaultTimeout, 0),
    NumberSetting("POP", "SizeLimit", &g_ushPOPSizeLimit, &g_ushDefaultSizeLimit, 0),
    TextSetting("POP", "Mailbox", &g_pszMailbox, IDC_POPMAILBOX),
    SecretSetting("POP", "Password", &g_pszPassword, IDC_POPPASSWORD, g_szPasswordService, g_szPasswordAccount),
    TextSetting("UserInfo", "Name", &g_pszUserName, IDC_USERNAME),
    TextSetting("UserInfo", "Address", &g_pszUserAddress, IDC_USERADDRESS),
    ChoiceSetting("POP", "Security", &g_ushPOPSecurity, &kNo, IDC_POPSECNONE, 3, IDC_POPPORT, kPOPPorts),
    ChoiceSetting("SMTP", "Security", &g_ushSMTPSecurity, &kNo, IDC_SMTPSECNONE, 3, IDC_SMTPPORT, kSMTPPorts),
    TextSetting("SMTP", "User", &g_pszSMTPUser, IDC_SMTPUSER, SF_OPTIONAL),
    SecretSetting("SMTP", "Password", &g_pszSMTPPassword, IDC_SMTPPASSWORD, g_szPasswordService,
                  g_szSMTPPasswordAccount, SF_OPTIONAL),
    FlagSetting("SMTP", "PlainSignIn", &g_ushSMTPPlainSignIn, &kNo, IDC_SMTPPLAINSIGNIN),
    TextSetting("UserInfo", "Signature", &g_pszSignatureFile, IDC_SIGNATURE, SF_OPTIONAL),
    NumberSetting("Drafts", "CopyInterval", &g_ushDraftCopySeconds, &g_ushDefaultDraftCopySeconds, 0),
    NumberSetting("POP", "CheckMinutes", &g_ushCheckMinutes, &kNo, IDC_CHECKMINUTES),
    FlagSetting("POP", "LeaveOnServer", &g_ushPOPLeave, &kNo, IDC_POPLEAVE),
    NumberSetting("POP", "RemoveAfter", &g_ushPOPRemoveAfter, &kNo, IDC_POPREMOVEAFTER),
};

}  // namespace

void ApplyPOPSettings(CPOP3* ppop3) {
    ppop3->SetSecurity(SecurityFromInt(g_ushPOPSecurity));
    ppop3->SetLeaveOnServer(g_ushPOPLeave != 0, g_ushPOPRemoveAfter, static_cast<long>(g_pfnMailClock(nullptr)));
}

void ApplySMTPSettings(CSMTP* psmtp) {
    psmtp->SetSecurity(SecurityFromInt(g_ushSMTPSecurity));
    psmtp->SetSignIn(g_pszSMTPUser, g_pszSMTPPassword, g_ushSMTPPlainSignIn != 0);
    psmtp->SetTimeout(g_ushSMTPTimeout * 1000ul);
}

const SETTINGSTABLE g_stSettings = {
    g_szIniFile,
    sg_aSettings,
    sizeof sg_aSettings / sizeof sg_aSettings[0],
    "No protected password store is available.  Your passwords will be kept for this session only: the first "
    "retrieval of the next session will ask for the POP password again; enter the SMTP password again with "
    "Mail, Configure.",
};
