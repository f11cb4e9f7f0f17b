// CList: append, sorted insertion, removal by identity and the cursor.
#include "clist.h"

#include "wscassert.h"

CList::CList() : m_lnListHead(), m_plnListNext(nullptr), m_plnLast(&m_lnListHead) {}

CList::~CList() {
    ListNode* pln = m_lnListHead.m_plnNext;
    while (pln) {
        ListNode* plnNext = pln->m_plnNext;
        delete pln;
        pln = plnNext;
    }
}

void CList::Add(void* pvThing) {
    ASSERT(pvThing != NULL);
    m_plnLast->m_plnNext = new ListNode(nullptr, pvThing);
    m_plnLast = m_plnLast->m_plnNext;
}

void CList::Insert(void* pvThing) {
    ASSERT(pvThing != NULL);
    ListNode* plnNew = new ListNode(nullptr, pvThing);
    ListNode* plnPrev = &m_lnListHead;
    ListNode* plnCur = m_lnListHead.m_plnNext;
    // Stopping at the first item the new one does not sort after puts the
    // newest of equal items first.
    while (plnCur && Compare(pvThing, plnCur->m_pvThing) == 1) {
        plnPrev = plnCur;
        plnCur = plnCur->m_plnNext;
    }
    plnPrev->m_plnNext = plnNew;
    plnNew->m_plnNext = plnCur;
    if (!plnCur) m_plnLast = plnNew;
}

void CList::Delete(void* pvThing) {
    ASSERT(pvThing != NULL);
    ListNode* plnPrev = &m_lnListHead;
    for (ListNode* pln = m_lnListHead.m_plnNext; pln; plnPrev = pln, pln = pln->m_plnNext) {
        if (pln->m_pvThing != pvThing) continue;
        // Unlink before handing the item away, so that DeleteData sees a
        // consistent list.
        plnPrev->m_plnNext = pln->m_plnNext;
        if (m_plnListNext == pln) m_plnListNext = pln->m_plnNext;
        if (m_plnLast == pln) m_plnLast = plnPrev;
        DeleteData(pvThing);
        delete pln;
        return;
    }
}

void* CList::First() {
    ListNode* plnFirst = m_lnListHead.m_plnNext;
    if (!plnFirst) {
        m_plnListNext = nullptr;
        return nullptr;
    }
    m_plnListNext = plnFirst->m_plnNext;
    return plnFirst->m_pvThing;
}

void* CList::Next() {
    if (!m_plnListNext) return nullptr;
    void* pvThing = m_plnListNext->m_pvThing;
    m_plnListNext = m_plnListNext->m_plnNext;
    return pvThing;
}
