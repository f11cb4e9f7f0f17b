// CStringList: copies in, copies freed on delete and on destruction.
#include "cstrlist.h"

#include <cstring>

#include "utility.h"
#include "wscassert.h"

CStringList::CStringList() = default;

CStringList::~CStringList() {
    for (char* psz = First(); psz; psz = Next()) delete[] psz;
}

int CStringList::Compare(void* pvThing1, void* pvThing2) {
    // Collation order of the user's locale, reduced to -1, 0 or 1 because
    // Insert tests for exactly 1.
    int i = std::strcoll(static_cast<const char*>(pvThing1), static_cast<const char*>(pvThing2));
    return i > 0 ? 1 : (i < 0 ? -1 : 0);
}

void CStringList::DeleteData(void* pvThing) { delete[] static_cast<char*>(pvThing); }

void CStringList::Add(const char* pszString) {
    ASSERT(pszString != NULL);
    CList::Add(DuplicateString(pszString));
}

void CStringList::Insert(const char* pszString) {
    ASSERT(pszString != NULL);
    CList::Insert(DuplicateString(pszString));
}

char* CStringList::First() { return static_cast<char*>(CList::First()); }

char* CStringList::Next() { return static_cast<char*>(CList::Next()); }
