// The news program's settings, in the order in which they are read,
// written and checked in the Configure dialog.
#include "talebinset.h"

#include "talebing.h"

namespace {

const unsigned short kNo = 0;
// The ports of the modes none, TLS and STARTTLS (RFC 8314: 563 for TLS
// from the start).
const unsigned short kNNTPPorts[] = {119, 563, 119};

const SETTING sg_aSettings[] = {
    TextSetting("NNTP", "Server", &g_pszNNTPServer, IDC_NNTPSERVER),
    PortSetting("NNTP", "Port", &g_ushNNTPPort, &g_ushNNTPDefaultPort, IDC_NNTPPORT, IDC_NNTPDEFAULT),
    NumberSetting("NNTP", "Timeout", &g_ushNNTPTimeout, &g_ushNNTPDefaultTimeout, 0),
    NumberSetting("NNTP", "SizeLimit", &g_ushNNTPSizeLimit, &g_ushNNTPDefaultSizeLimit, 0),
    ChoiceSetting("NNTP", "Security", &g_ushNNTPSecurity, &kNo, IDC_NNTPSECNONE, 3, IDC_NNTPPORT, kNNTPPorts),
    TextSetting("NNTP", "User", &g_pszNNTPUser, IDC_NNTPUSER, SF_OPTIONAL),
    SecretSetting("NNTP", "Password", &g_pszNNTPPassword, IDC_NNTPPASSWORD, g_szAppName, "NNTP", SF_OPTIONAL),
    FlagSetting("NNTP", "PlainSignIn", &g_ushNNTPPlainSignIn, &kNo, IDC_NNTPPLAINSIGNIN),
    NumberSetting("NNTP", "AskAbove", &g_ushNNTPAskAbove, &g_ushNNTPDefaultAskAbove, IDC_NNTPASKABOVE),
    TextSetting("NNTP", "Newsrc", &g_pszNNTPNewsrc, 0, SF_OPTIONAL),
    TextSetting("UserInfo", "Name", &g_pszPostName, IDC_POSTNAME, SF_OPTIONAL),
    TextSetting("UserInfo", "Address", &g_pszPostAddress, IDC_POSTADDRESS, SF_OPTIONAL),
    NumberSetting("Drafts", "CopyInterval", &g_ushDraftCopySeconds, &g_ushDefaultDraftCopySeconds, 0),
};

}  // namespace

void ApplyNewsSettings(CNNTP* pnntp) {
    pnntp->SetSecurity(SecurityFromInt(g_ushNNTPSecurity));
    pnntp->SetSignIn(g_pszNNTPUser, g_pszNNTPPassword, g_ushNNTPPlainSignIn != 0);
}

const SETTINGSTABLE g_stSettings = {
    g_szIniFile,
    sg_aSettings,
    sizeof sg_aSettings / sizeof sg_aSettings[0],
    "No protected password store is available.  Your news password will be kept for this session only: "
    "enter it again with News, Configure next time.",
};
