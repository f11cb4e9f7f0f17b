// The news program's article summaries.
#include "newssumm.h"

#include <climits>

#include "hdrscan.h"
#include "parsdate.h"
#include "utility.h"

SUMMARYINFO::SUMMARYINFO() : pszFrom(nullptr), pszSubject(nullptr), time(0), lArticleNum(0) {}

SUMMARYINFO::~SUMMARYINFO() {
    delete[] pszFrom;
    delete[] pszSubject;
}

int CSummaryList::Compare(void* pvThing1, void* pvThing2) {
    long l1 = static_cast<SUMMARYINFO*>(pvThing1)->lArticleNum;
    long l2 = static_cast<SUMMARYINFO*>(pvThing2)->lArticleNum;
    if (l1 < l2) return -1;
    return l1 == l2 ? 0 : 1;
}

void CSummaryList::DeleteData(void* pvThing) { delete static_cast<SUMMARYINFO*>(pvThing); }

CSummaryList::~CSummaryList() {
    for (SUMMARYINFO* psi = First(); psi; psi = Next()) delete psi;
}

namespace {

// A summary's time is 32 bits wide; a date beyond it shows at the end.
LONG ClampTime(long long t) {
    if (t > INT32_MAX) return INT32_MAX;
    if (t < INT32_MIN) return -1;
    return static_cast<LONG>(t);
}

}  // namespace

SUMMARYINFO* MakeSummary(long lArticleNum, const char* pszFrom, const char* pszSubject, const char* pszDate) {
    SUMMARYINFO* psi = new SUMMARYINFO;
    psi->lArticleNum = lArticleNum;
    psi->pszFrom = DuplicateString(pszFrom ? pszFrom : "");
    psi->pszSubject = DuplicateString(pszSubject ? pszSubject : "");
    psi->time = pszDate ? ClampTime(ParseDateString(pszDate)) : 0;
    return psi;
}

SUMMARYINFO* GetSummaryInfo(LPCSTR pszFileName, long lArticleNum) {
    HEADERFIELD af[] = {{"From:", {}, false}, {"Subject:", {}, false}, {"Date:", {}, false}};
    ScanHeaderFile(pszFileName, af, 3);
    auto Value = [](const HEADERFIELD& f) { return f.bFound ? f.value.c_str() : nullptr; };
    return MakeSummary(lArticleNum, Value(af[0]), Value(af[1]), Value(af[2]));
}

char* GetHeaderData(LPCSTR pszHeader, LPCSTR pszFileName) {
    HEADERFIELD f = {pszHeader, {}, false};
    if (!ScanHeaderFile(pszFileName, &f, 1) || !f.bFound) return nullptr;
    return DuplicateString(f.value.c_str());
}

void FormatSummaryLine(const SUMMARYINFO* psi, char* szSummaryLine) {
    FormatSummaryColumns(psi->time, psi->pszFrom, psi->pszSubject, szSummaryLine);
}
