// The lists: append and sorted order, removal by identity, the cursor,
// ownership of items, and the string copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "caddrlst.h"
#include "clist.h"
#include "cstrlist.h"
#include "utility.h"

namespace {

std::vector<std::string> Items(CStringList& l) {
    std::vector<std::string> v;
    for (char* p = l.First(); p; p = l.Next()) v.push_back(p);
    return v;
}

// A list of ints that it does not own, recording what DeleteData was given.
class CIntList : public CList {
public:
    int Compare(void* a, void* b) override {
        int x = *static_cast<int*>(a), y = *static_cast<int*>(b);
        return x > y ? 1 : (x < y ? -1 : 0);
    }
    void DeleteData(void* p) override { deleted.push_back(p); }
    std::vector<void*> deleted;
};

TEST(Lists, AddKeepsCallOrderInsertSorts) {
    struct Case {
        const char* name;
        bool insert;
        std::vector<std::string> in, out;
    } cases[] = {
        {"add", false, {"b", "a", "c"}, {"b", "a", "c"}},
        {"insert", true, {"b", "a", "c"}, {"a", "b", "c"}},
        {"insert reversed", true, {"c", "b", "a"}, {"a", "b", "c"}},
        {"insert case-sensitive", true, {"b", "B", "a"}, {"B", "a", "b"}},
        {"empty", true, {}, {}},
    };
    for (const Case& c : cases) {
        CStringList l;
        for (const std::string& s : c.in) c.insert ? l.Insert(s.c_str()) : l.Add(s.c_str());
        EXPECT_EQ(Items(l), c.out) << c.name;
    }
}

TEST(Lists, InsertPutsNewestOfEqualItemsFirstAndStopsAtFirstNotAfter) {
    int a1 = 1, a2 = 1, b = 2, z = 9, m = 5;
    CIntList l;
    l.Insert(&b);
    l.Insert(&a1);
    l.Insert(&a2);
    EXPECT_EQ(l.First(), &a2);
    EXPECT_EQ(l.Next(), &a1);
    EXPECT_EQ(l.Next(), &b);
    // Mixed with Add, Insert still stops at the first item the new one
    // does not sort after.
    l.Add(&z);
    l.Add(&b);
    l.Insert(&m);  // 1 1 2 5 9 2
    std::vector<int> got;
    for (void* p = l.First(); p; p = l.Next()) got.push_back(*static_cast<int*>(p));
    EXPECT_EQ(got, (std::vector<int>{1, 1, 2, 5, 9, 2}));
}

TEST(Lists, CursorRunsOutAndStaysOut) {
    CStringList l;
    EXPECT_EQ(l.First(), nullptr);
    EXPECT_EQ(l.Next(), nullptr);
    l.Add("x");
    EXPECT_STREQ(l.First(), "x");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(l.Next(), nullptr);
    EXPECT_STREQ(l.First(), "x") << "First restarts";
}

TEST(Lists, DeleteByIdentityOnly) {
    int a = 1, b = 2, c = 3, twin = 2;
    CIntList l;
    l.Add(&a);
    l.Add(&b);
    l.Add(&c);
    l.Delete(&twin);
    EXPECT_TRUE(l.deleted.empty()) << "equal content, other pointer: nothing removed";
    // Deleting the item just returned is safe during an iteration.
    EXPECT_EQ(l.First(), &a);
    l.Delete(&a);
    EXPECT_EQ(l.Next(), &b);
    l.Delete(&c);
    EXPECT_EQ(l.Next(), nullptr) << "the node under the cursor was removed";
    l.Delete(&b);
    EXPECT_EQ(l.deleted, (std::vector<void*>{&a, &c, &b}));
    EXPECT_EQ(l.First(), nullptr);
}

// Add appends after whatever is last now: after an Insert at the end, after
// the last item was deleted, into a list emptied by deletions.
TEST(Lists, AddAppendsAfterTheCurrentLastItem) {
    int a = 1, b = 2, c = 3, d = 4, e = 5;
    CIntList l;
    auto items = [&] {
        std::vector<int> v;
        for (void* p = l.First(); p; p = l.Next()) v.push_back(*static_cast<int*>(p));
        return v;
    };
    l.Add(&a);
    l.Insert(&c);  // sorts to the end
    l.Add(&b);
    EXPECT_EQ(items(), (std::vector<int>{1, 3, 2}));
    l.Delete(&b);
    l.Add(&d);
    EXPECT_EQ(items(), (std::vector<int>{1, 3, 4}));
    l.Delete(&a);
    l.Delete(&c);
    l.Delete(&d);
    l.Add(&e);
    EXPECT_EQ(items(), (std::vector<int>{5}));
}

TEST(Lists, StringListOwnsCopies) {
    char buf[] = "abc";
    CStringList l;
    l.Add(buf);
    buf[0] = 'X';
    char* copy = l.First();
    EXPECT_STREQ(copy, "abc");
    EXPECT_NE(copy, buf);
    l.Insert("abc");
    EXPECT_NE(l.First(), copy) << "the newer equal copy comes first";
    EXPECT_EQ(l.Next(), copy);
    l.Delete(copy);  // frees the copy (the sanitizer build checks the rest)
    EXPECT_EQ(Items(l), (std::vector<std::string>{"abc"}));
}

TEST(Lists, AddrListIsAStringList) {
    CAddrList l;
    l.Insert("zed@example.org");
    l.Insert("amy@example.org");
    CStringList& base = l;
    EXPECT_EQ(Items(base), (std::vector<std::string>{"amy@example.org", "zed@example.org"}));
}

TEST(Lists, DuplicateString) {
    for (const char* s : {"", "a", "hello world"}) {
        char* d = DuplicateString(s);
        EXPECT_NE(d, s);
        EXPECT_EQ(std::memcmp(d, s, std::strlen(s) + 1), 0) << '"' << s << '"';
        delete[] d;
    }
}

TEST(ListsDeathTest, NullItemsAreProgrammingErrors) {
    CIntList l;
    CStringList sl;
    EXPECT_DEATH(l.Add(nullptr), "pvThing != NULL");
    EXPECT_DEATH(l.Insert(nullptr), "pvThing != NULL");
    EXPECT_DEATH(l.Delete(nullptr), "pvThing != NULL");
    EXPECT_DEATH(sl.Add(nullptr), "pszString != NULL");
    EXPECT_DEATH(sl.Insert(nullptr), "pszString != NULL");
}

}  // namespace
