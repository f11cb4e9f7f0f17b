// The names of the message files a retrieval writes: eight random
// lowercase letters and ".txt" in the messages directory, and the partial
// name (".tmp" for ".txt") under which a message is written until it is
// whole. Full names are built in buffers of MAX_PATH bytes.
#pragma once
#include <windows.h>

void FullName(const char* lpszPathName, const char* pszFileName, char* pszFullName);
void PartialName(const char* lpszPathName, const char* pszFileName, char* pszFullName);
BOOL Exists(const char* pszFullName);
