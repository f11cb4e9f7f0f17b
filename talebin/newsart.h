// The article window: its window procedure, the instance record kept in the
// window's first extra word, and the showing of an article file in its
// edit control.
#pragma once
#include <windows.h>

#include <string>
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
    // The group window whose order Next and Previous follow; null for none.
    HWND hwndGroup;
    // An article asked for while another was on its way (0: none).
    long lNextArticle;
    // The connection has the group selected.
    BOOL bGroupSelected;
    BOOL bAllHeaders;        // View > All Headers
    std::string strArticle;  // the article shown, as it came
    std::string messageID;   // the article asked for by its id, without a group
    WNDPROC pfnEditProc;     // the edit control's own procedure
    UINT uThenCommand;       // an answer to give once the article is shown, or 0
    HWND hwndCancel;         // the cancel of this article under way, or null

    ARTICLEDATA();
    ~ARTICLEDATA();
};

LRESULT CALLBACK ARTICLEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Shows article lArticle in hwndArticle when that is an article window
// reading from hwndGroup, over its own connection; FALSE when it is not.
BOOL ShowInArticleWindow(HWND hwndArticle, HWND hwndGroup, long lArticle);

// TRUE when the article file became the control's whole text: the header
// fields From, Newsgroups, Subject and Date (all of them with
// bAllHeaders), then the body decoded as the mail viewer decodes it. The
// 16-bit control holds 65,534 bytes at most: a longer text is cut there,
// and its last line says so.
BOOL PutFileIntoEditCtl(LPCSTR pszFileName, HWND hwndEdit, BOOL bAllHeaders = FALSE);
