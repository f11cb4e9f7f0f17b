// The programs' records and their lists: a record (a window's instance
// record, a summary) has one owner and is never copied; a list of records
// owns them and keeps the order its Compare gives.
#pragma once
#include "clist.h"

struct CRecord {
    CRecord() = default;
    CRecord(const CRecord&) = delete;
    CRecord& operator=(const CRecord&) = delete;
};

template <class T>
class CRecordList : public CList {
public:
    CRecordList() = default;
    ~CRecordList() override {
        for (T* p = First(); p; p = Next()) delete p;
    }
    void DeleteData(void* pvThing) override { delete static_cast<T*>(pvThing); }

    void Add(T* p) { CList::Add(p); }
    void Insert(T* p) { CList::Insert(p); }
    T* First() { return static_cast<T*>(CList::First()); }
    T* Next() { return static_cast<T*>(CList::Next()); }

protected:
    // Compare's answer for two records whose keys are a and b.
    static int Order(long long a, long long b) { return a < b ? -1 : a == b ? 0 : 1; }
    static T* Record(void* pvThing) { return static_cast<T*>(pvThing); }
};
