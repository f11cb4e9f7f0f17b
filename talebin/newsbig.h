// The question a group with many unread articles asks as it opens: how
// many of the newest to fetch.
#pragma once
#include <windows.h>

#include <string>

// "This group has 183,204 unread articles." and "Fetch the newest [500]?"
// with lDefault in the field: the number chosen (lUnread for All), or 0
// for Cancel.
long AskHowManyNewest(HWND hwnd, long lUnread, long lDefault);

// A count with its thousands separated: 183204 as "183,204".
std::string CountText(long lCount);
