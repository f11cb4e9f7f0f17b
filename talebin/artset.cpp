// A set of article numbers as sorted ranges.
#include "artset.h"

#include <algorithm>

// Holds article numbers as inclusive ranges, sorted and with at least one missing number between
// neighbours, so their ends rise along with their starts. That order lets this binary search on
// lLast work, and any change must keep it. Contains, CountIn, StartOfNewest and the range forms of
// Add and Remove start from the index it gives, which is m_ranges.size() when no range ends that
// late.
size_t CArticleSet::FirstEndingFrom(long lArticle) const {
    auto it = std::lower_bound(m_ranges.begin(), m_ranges.end(), lArticle,
                               [](const RANGE& r, long l) { return r.lLast < l; });
    return static_cast<size_t>(it - m_ranges.begin());
}

bool CArticleSet::Contains(long lArticle) const {
    size_t i = FirstEndingFrom(lArticle);
    return i < m_ranges.size() && m_ranges[i].lFirst <= lArticle;
}

// The new range swallows every range it overlaps or touches.
void CArticleSet::Add(long lFirst, long lLast) {
    lFirst = std::max(lFirst, 1L);
    if (lLast < lFirst) return;
    // Searching from lFirst - 1 also finds a range that ends just before the new one. With
    // 1-5,9-10 stored, Add(6, 8) starts at 1-5, then takes 9-10 because 9 <= 8 + 1, leaving 1-10.
    size_t i = FirstEndingFrom(lFirst - 1);
    size_t j = i;
    while (j < m_ranges.size() && m_ranges[j].lFirst <= lLast + 1) {
        lFirst = std::min(lFirst, m_ranges[j].lFirst);
        lLast = std::max(lLast, m_ranges[j].lLast);
        ++j;
    }
    m_ranges.erase(m_ranges.begin() + static_cast<long>(i), m_ranges.begin() + static_cast<long>(j));
    m_ranges.insert(m_ranges.begin() + static_cast<long>(i), RANGE{lFirst, lLast});
}

void CArticleSet::Remove(long lFirst, long lLast) {
    if (lLast < lFirst) return;
    size_t i = FirstEndingFrom(lFirst);
    std::vector<RANGE> kept;
    size_t j = i;
    for (; j < m_ranges.size() && m_ranges[j].lFirst <= lLast; ++j) {
        // Both tests can hold for one range: removing 4-6 from 1-10 keeps 1-3 and 7-10.
        if (m_ranges[j].lFirst < lFirst) kept.push_back({m_ranges[j].lFirst, lFirst - 1});
        if (m_ranges[j].lLast > lLast) kept.push_back({lLast + 1, m_ranges[j].lLast});
    }
    m_ranges.erase(m_ranges.begin() + static_cast<long>(i), m_ranges.begin() + static_cast<long>(j));
    m_ranges.insert(m_ranges.begin() + static_cast<long>(i), kept.begin(), kept.end());
}

void CArticleSet::Add(const CArticleSet& set) {
    for (const RANGE& r : set.m_ranges) Add(r.lFirst, r.lLast);
}

void CArticleSet::Remove(const CArticleSet& set) {
    for (const RANGE& r : set.m_ranges) Remove(r.lFirst, r.lLast);
}

long CArticleSet::CountIn(long lFirst, long lLast) const {
    long n = 0;
    for (size_t i = FirstEndingFrom(lFirst); i < m_ranges.size() && m_ranges[i].lFirst <= lLast; ++i)
        n += std::min(lLast, m_ranges[i].lLast) - std::max(lFirst, m_ranges[i].lFirst) + 1;
    return n;
}

// Down from lLast through the gaps between the ranges, counting the
// numbers in them until nWanted are found.
long CArticleSet::StartOfNewest(long lFloor, long lLast, long nWanted) const {
    // With 1-5,9-10 stored, a floor of 1, lLast 12 and 4 wanted: 11-12 gives two, lTop drops to 8,
    // and the gap 6-8 holds the other two, so the result is 7.
    long lTop = lLast;
    for (size_t i = FirstEndingFrom(lLast) + 1; i-- > 0 && lTop >= lFloor;) {
        if (i >= m_ranges.size() || m_ranges[i].lFirst > lTop) continue;
        long lGapBottom = std::max(m_ranges[i].lLast + 1, lFloor);
        if (lTop - lGapBottom + 1 >= nWanted) return lTop - nWanted + 1;
        // When lTop lies inside this range there is no gap above it; subtracting the negative
        // count would raise nWanted.
        if (lTop >= lGapBottom) nWanted -= lTop - lGapBottom + 1;
        lTop = m_ranges[i].lFirst - 1;
    }
    if (lTop < lFloor) return lFloor;
    return lTop - lFloor + 1 >= nWanted ? lTop - nWanted + 1 : lFloor;
}

std::string CArticleSet::Format() const {
    std::string s;
    for (const RANGE& r : m_ranges) {
        if (!s.empty()) s += ',';
        s += std::to_string(r.lFirst);
        if (r.lLast != r.lFirst) s += '-' + std::to_string(r.lLast);
    }
    return s;
}

namespace {

void SkipBlanks(const char*& p) {
    while (*p == ' ' || *p == '\t') ++p;
}

// A number of the protocol's range (up to 2^31 - 1).
bool ReadNumber(const char*& p, long* pl) {
    if (*p < '0' || *p > '9') return false;
    long l = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        l = l * 10 + (*p - '0');
        // Tested at each digit, so an overlong number stops here with *pl untouched.
        if (l > 2147483647L) return false;
    }
    *pl = l;
    return true;
}

}  // namespace

bool CArticleSet::Parse(const char* psz) {
    m_ranges.clear();
    bool bAllRead = true;
    const char* p = psz;
    SkipBlanks(p);
    while (*p) {
        long lFirst = 0, lLast = 0;
        bool bRange = ReadNumber(p, &lFirst);
        SkipBlanks(p);
        lLast = lFirst;
        if (bRange && *p == '-') {
            ++p;
            SkipBlanks(p);
            bRange = ReadNumber(p, &lLast);
            SkipBlanks(p);
        }
        // An item must end at a comma or the end of the text, so "12x" is dropped whole while the
        // items after it are still read.
        if (bRange && (*p == ',' || *p == '\0')) Add(lFirst, lLast);
        else bAllRead = false;
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
        SkipBlanks(p);
    }
    return bAllRead;
}

bool CArticleSet::operator==(const CArticleSet& other) const {
    // Touching ranges are always merged, so equal sets have identical ranges and comparing them
    // pairwise is enough.
    return m_ranges.size() == other.m_ranges.size() &&
           std::equal(m_ranges.begin(), m_ranges.end(), other.m_ranges.begin(),
                      [](const RANGE& a, const RANGE& b) { return a.lFirst == b.lFirst && a.lLast == b.lLast; });
}
