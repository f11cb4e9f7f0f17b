// The news program's article summaries.
#include "newssumm.h"

#include <cstdlib>
#include <string>
#include <win/textfile.h>

#include "hdrscan.h"
#include "parsdate.h"
#include "utility.h"

SUMMARYINFO::SUMMARYINFO()
    : pszFrom(nullptr), pszSubject(nullptr), time(0), lArticleNum(0), pszMessageID(nullptr), pszReferences(nullptr) {}

SUMMARYINFO::~SUMMARYINFO() {
    delete[] pszFrom;
    delete[] pszSubject;
    delete[] pszMessageID;
    delete[] pszReferences;
}

int CSummaryList::Compare(void* pvThing1, void* pvThing2) {
    return Order(Record(pvThing1)->lArticleNum, Record(pvThing2)->lArticleNum);
}


SUMMARYINFO* MakeSummary(long lArticleNum, const SUMMARYFIELDS& fields) {
    SUMMARYINFO* psi = new SUMMARYINFO;
    psi->lArticleNum = lArticleNum;
    psi->pszFrom = DuplicateString(fields.pszFrom ? fields.pszFrom : "");
    psi->pszSubject = DuplicateString(fields.pszSubject ? fields.pszSubject : "");
    psi->time = fields.pszDate ? ClampSummaryTime(ParseDateString(fields.pszDate)) : 0;
    psi->pszMessageID = fields.pszMessageID ? DuplicateString(fields.pszMessageID) : nullptr;
    psi->pszReferences = fields.pszReferences ? DuplicateString(fields.pszReferences) : nullptr;
    return psi;
}

SUMMARYINFO* GetSummaryInfo(LPCSTR pszFileName, long lArticleNum) {
    HEADERFIELD af[] = {{"From:", {}, false},       {"Subject:", {}, false},    {"Date:", {}, false},
                        {"Message-ID:", {}, false}, {"References:", {}, false}};
    ScanHeaderFile(pszFileName, af, 5);
    auto Value = [](const HEADERFIELD& f) { return f.bFound ? f.value.c_str() : nullptr; };
    return MakeSummary(lArticleNum, {Value(af[0]), Value(af[1]), Value(af[2]), Value(af[3]), Value(af[4])});
}

long AddOverviewSummaries(LPCSTR pszFileName, CSummaryList* psl) {
    TextIFStream in(pszFileName);
    if (!in.is_open()) return 0;
    long lAdded = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first six fields; an empty one is a missing header.
        std::string field[6];
        size_t iStart = 0;
        for (int i = 0; i < 6 && iStart <= line.size(); i++) {
            size_t iTab = line.find('\t', iStart);
            field[i] = line.substr(iStart, iTab == std::string::npos ? std::string::npos : iTab - iStart);
            iStart = iTab == std::string::npos ? line.size() + 1 : iTab + 1;
        }
        char* pEnd = nullptr;
        long lArticle = std::strtol(field[0].c_str(), &pEnd, 10);
        if (field[0].empty() || *pEnd != '\0') continue;
        auto Value = [](const std::string& f) { return f.empty() ? nullptr : f.c_str(); };
        psl->Add(MakeSummary(lArticle, {Value(field[2]), Value(field[1]), Value(field[3]), Value(field[4]),
                                        Value(field[5])}));
        lAdded++;
    }
    return lAdded;
}

char* GetHeaderData(LPCSTR pszHeader, LPCSTR pszFileName) { return HeaderValue(pszFileName, pszHeader); }

void FormatSummaryLine(const SUMMARYINFO* psi, char* szSummaryLine) {
    FormatSummaryColumns(psi->time, psi->pszFrom, psi->pszSubject, szSummaryLine);
}
