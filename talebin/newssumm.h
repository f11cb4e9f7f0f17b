// The news program's article summaries: the summary record, its list in
// arrival order, and the summary made from an article's header fields.
#pragma once
#include <windows.h>

#include "records.h"
#include "summline.h"

// One article's summary; it owns its two strings.
struct SUMMARYINFO : CRecord {
    char* pszFrom;
    char* pszSubject;
    LONG time;  // seconds since 1970 UT; 0 without a Date:, -1 unreadable
    long lArticleNum;
    // What the threads are made of: the article's own Message-ID and its
    // References, each null when it has none.
    char* pszMessageID;
    char* pszReferences;

    SUMMARYINFO();
    ~SUMMARYINFO();
};

// Summaries in the order added (the server's order); the list owns them.
class CSummaryList : public CRecordList<SUMMARYINFO> {
public:
    int Compare(void* pvThing1, void* pvThing2) override;
};

// The header values a summary is made of; a null one is a missing header.
struct SUMMARYFIELDS {
    const char* pszFrom;
    const char* pszSubject;
    const char* pszDate;
    const char* pszMessageID;
    const char* pszReferences;
};

// The one place where header values become a summary, whether they come
// from a header file or from an overview line.
SUMMARYINFO* MakeSummary(long lArticleNum, const SUMMARYFIELDS& fields);

// A summary for each line of an overview file (the server's overview lines:
// number, Subject, From, Date, Message-ID and References first, separated
// by tabs), added to psl in the file's order; the number of summaries
// added. Lines without a number are skipped.
long AddOverviewSummaries(LPCSTR pszFileName, CSummaryList* psl);

// A new summary of the header file (a full path), read once; a file that
// cannot be opened gives empty From and Subject and time 0.
SUMMARYINFO* GetSummaryInfo(LPCSTR pszFileName, long lArticleNum);
// The unfolded value of one header ("From:", with its colon), a new array
// the caller frees; null when the file has no such line.
char* GetHeaderData(LPCSTR pszHeader, LPCSTR pszFileName);

// The list box line of one summary into szSummaryLine (SUMMARYLINESIZE bytes).
void FormatSummaryLine(const SUMMARYINFO* psi, char* szSummaryLine);
