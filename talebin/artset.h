// A set of article numbers kept as sorted ranges that neither overlap nor
// touch, as a .newsrc line writes the articles read: "1-1402,1405".
#pragma once
#include <string>
#include <vector>

class CArticleSet {
public:
    struct RANGE {
        long lFirst;
        long lLast;  // inclusive
    };

    bool Empty() const { return m_ranges.empty(); }
    bool Contains(long lArticle) const;
    // Numbers below 1 are no articles and are left out.
    void Add(long lFirst, long lLast);
    void Add(long lArticle) { Add(lArticle, lArticle); }
    void Remove(long lFirst, long lLast);
    void Remove(long lArticle) { Remove(lArticle, lArticle); }
    void Add(const CArticleSet& set);
    void Remove(const CArticleSet& set);
    void Clear() { m_ranges.clear(); }
    // How many members lie within lFirst to lLast.
    long CountIn(long lFirst, long lLast) const;
    // The lowest number from which lLast down holds nWanted numbers that
    // are not members, or lFloor when there are fewer between them.
    long StartOfNewest(long lFloor, long lLast, long nWanted) const;

    // The ranges in .newsrc form: "1-1402,1405" (empty for no members).
    std::string Format() const;
    // Reads that form, blanks allowed around the numbers; FALSE when some
    // of it was no range (what could be read is kept).
    bool Parse(const char* psz);

    const std::vector<RANGE>& Ranges() const { return m_ranges; }
    bool operator==(const CArticleSet& other) const;

private:
    // The first range that ends at or after lArticle.
    size_t FirstEndingFrom(long lArticle) const;

    std::vector<RANGE> m_ranges;
};
