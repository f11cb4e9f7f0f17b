// The news program's settings, in the order in which they are read,
// written and checked in the Configure dialog.
#include "talebinset.h"

#include "talebing.h"

namespace {

const SETTING sg_aSettings[] = {
    TextSetting("NNTP", "Server", &g_pszNNTPServer, IDC_NNTPSERVER),
    PortSetting("NNTP", "Port", &g_ushNNTPPort, &g_ushNNTPDefaultPort, IDC_NNTPPORT, IDC_NNTPDEFAULT),
};

}  // namespace

const SETTINGSTABLE g_stSettings = {
    g_szIniFile,
    sg_aSettings,
    sizeof sg_aSettings / sizeof sg_aSettings[0],
    "No protected password store is available.  Your news password will be kept for this session only: "
    "enter it again with News, Configure next time.",
};
