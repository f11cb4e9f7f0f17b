// The store of a client without a mailbox: the files themselves.
#include "cpop3store.h"

#include <win/textfile.h>

#include "msgfiles.h"

// Each message takes its own name (never over a file that has it), then the
// directory is synced so that the names last. On a failure the names taken
// are given back (a file whose name cannot be goes), so that none of the
// batch counts as listed.
BOOL CFileListStore::ListMessages(const NEWMESSAGE* pMessages, int nMessages) {
    char szFullName[MAX_PATH];
    int iMoved = 0;
    for (; iMoved < nMessages; ++iMoved) {
        FullName(m_pszPathName, pMessages[iMoved].pszFileName, szFullName);
        if (!MoveFile(pMessages[iMoved].pszPartialPath, szFullName)) break;
    }
    if (iMoved == nMessages && SyncDirectory(*m_pszPathName ? m_pszPathName : "/")) return TRUE;
    DWORD dwError = GetLastError();
    while (iMoved-- > 0) {
        FullName(m_pszPathName, pMessages[iMoved].pszFileName, szFullName);
        if (!MoveFile(szFullName, pMessages[iMoved].pszPartialPath)) DeleteFile(szFullName);
    }
    SetLastError(dwError);
    return FALSE;
}

void CFileListStore::UnlistMessage(const char* pszFileName) {
    char szFullName[MAX_PATH];
    FullName(m_pszPathName, pszFileName, szFullName);
    DeleteFile(szFullName);
}
