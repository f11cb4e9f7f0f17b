// CList: the class library's one container, a singly linked list of untyped
// item pointers with a sentinel head, one iteration cursor and sorted
// insertion through a comparison that each derived list supplies.
#pragma once

class CList {
public:
    struct ListNode {
        ListNode* m_plnNext;
        void* m_pvThing;
        ListNode() : m_plnNext(nullptr), m_pvThing(nullptr) {}
        ListNode(ListNode* plnNext, void* pvThing) : m_plnNext(plnNext), m_pvThing(pvThing) {}
    };

    CList();
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    // Returns 1 when pvThing1 sorts after pvThing2; Insert tests for exactly 1.
    virtual int Compare(void* pvThing1, void* pvThing2) = 0;
    // Frees one item; called by Delete only.
    virtual void DeleteData(void* pvThing) = 0;
    // Frees the nodes, never the items: a list that owns its items frees
    // them in its own destructor.
    virtual ~CList();

    void Add(void* pvThing);
    void Insert(void* pvThing);
    void Delete(void* pvThing);
    void* First();
    void* Next();

private:
    ListNode m_lnListHead;
    ListNode* m_plnListNext;
    // The last node (the head while the list is empty): a list filled with
    // Add costs no walk per item.
    ListNode* m_plnLast;
};
