// The group window's list: its lines in thread order or the server's, the
// column that marks the unread articles, and the way through them.
#pragma once
#include <windows.h>

#include "artset.h"
#include "newsgrp.h"
#include "summline.h"

// A line: the mark ("*" for unread, a blank for read) and the mark of
// the user's own articles and the answers to them (cOwn: '+', '>' or a
// blank), then the summary line with the subject indented two blanks for
// each level of the thread (ten at most).
#define GROUPLINESIZE (SUMMARYLINESIZE + 2)
void FormatGroupLine(const THREADLINE& line, BOOL bRead, char cOwn, char* szLine);

// The summaries as lines of the list box, in the order View > Threads
// chooses. The selection stays on the article it was on; a list shown for
// the first time selects its first unread line, or else its first.
void ListArticles(GROUPDATA* pgd);
// The lines whose read mark changed are shown anew.
void ShowMarks(GROUPDATA* pgd);

// The line of an article, or -1.
int LineOfArticle(const GROUPDATA* pgd, long lArticle);
// The first unread line after iAfter, going round to the top; -1 when
// every line is read.
int NextUnreadLine(const GROUPDATA* pgd, int iAfter);
// The articles of the thread that line i belongs to; of every line when i
// is -1.
CArticleSet ArticlesOfThread(const GROUPDATA* pgd, int i);
