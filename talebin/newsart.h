// The article window: its window procedure, the instance record kept in the
// window's first extra word, and the loading of an article file into its
// edit control.
#pragma once
#include <windows.h>

#include "records.h"

class CNNTP;

// The child identifier of the edit control that fills the window.
#define EDITCTLID 1

struct ARTICLEDATA : CRecord {
    HWND hwndEdit;
    char* pszGroup;  // owned
    long lArticleNum;
    CNNTP* nntpobj;  // owned; null when there is none
    BOOL bRetrieving;

    ARTICLEDATA();
    ~ARTICLEDATA();
};

LRESULT CALLBACK ARTICLEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// TRUE when the file's content became the control's whole text. The
// 16-bit control holds 65,534 bytes at most: a longer file is cut there.
BOOL PutFileIntoEditCtl(LPCSTR pszFileName, HWND hwndEdit);
