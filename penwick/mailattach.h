// Which stored messages carry attachments, for the mark in the mailbox
// list. A message is read (its MIME structure and its parts' headers) the
// first time it is listed; what was found is kept in "attach.txt" beside
// the mailbox list, one name and 0 or 1 a line. That file is a cache: the
// list file and the messages keep their formats, and a cache that is lost
// is found again.
#pragma once
#include <windows.h>

// Whether the message (a bare name in g_szMessageDir) has a part that is
// an attachment: one that says so, or that has a file name or is not
// text, unless it belongs to an HTML page's multipart/related.
BOOL HasAttachments(LPCSTR pszFileName);
// Writes the cache when something was found since it was read.
void SaveAttachmentMarks();
