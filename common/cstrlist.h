// CStringList: a CList of private string copies, sorted by string order.
#pragma once
#include "clist.h"

class CStringList : public CList {
public:
    CStringList();
    // Frees every string copy; CList's destructor then frees the nodes.
    ~CStringList() override;

    int Compare(void* pvThing1, void* pvThing2) override;
    void DeleteData(void* pvThing) override;

    void Add(const char* pszString);
    void Insert(const char* pszString);
    // The pointers returned are the list's own copies: read them, never free them.
    char* First();
    char* Next();
};
