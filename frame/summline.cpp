// The fixed-width summary line.
#include "summline.h"

#include <cstdio>
#include <cstring>
#include <ctime>

const char* const Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

void CopyTruncated(char* szOut, size_t cbOut, const char* psz) {
    size_t n = psz ? std::strlen(psz) : 0;
    if (n > cbOut - 1) n = cbOut - 1;
    if (n) std::memcpy(szOut, psz, n);
    szOut[n] = '\0';
}

}  // namespace

void FormatSummaryColumns(LONG time, const char* pszFrom, const char* pszSubject, char* szSummaryLine) {
    char szTruncFrom[MAXFROM];
    char szTruncSubject[MAXSUBJECT];
    CopyTruncated(szTruncFrom, sizeof szTruncFrom, pszFrom);
    CopyTruncated(szTruncSubject, sizeof szTruncSubject, pszSubject);
    // A date that did not parse has no day to show; it says so in the
    // width of a date. localtime_r (standard C since C23) does not look the
    // zone up again for every line as localtime does.
    time_t t = time;
    struct tm tmLocal;
    const struct tm* ptm = time == -1 ? nullptr : localtime_r(&t, &tmLocal);
    // The year column holds two digits: 2024 shows as 24, not as the 124
    // years since 1900.
    if (ptm)
        std::snprintf(szSummaryLine, SUMMARYLINESIZE, "%02d-%s-%02d  %-20s  %-50s", ptm->tm_mday,
                      Months[ptm->tm_mon], ptm->tm_year % 100, szTruncFrom, szTruncSubject);
    else
        std::snprintf(szSummaryLine, SUMMARYLINESIZE, "%-9s  %-20s  %-50s", "(unknown)", szTruncFrom,
                      szTruncSubject);
}
