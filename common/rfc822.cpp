// RFC 822 and MIME header lexer, and the Date: and Message-ID: texts of
// outgoing mail.
#include "rfc822.h"

#include <cstdio>
#include <ctime>

#include "parsdate.h"
#include "winsock.h"
#include "wscassert.h"

static const char szSpecials[] = "()<>@,;:\\\".[]";
static const char szTSpecials[] = "()<>@,;:\\\"/[]?=";

namespace {

bool IsControl(char ch) {
    unsigned char uch = static_cast<unsigned char>(ch);
    return uch < 32 || uch == 127;
}

// Copies a run of atom or MIME-token characters; the terminator is a
// control character and so ends the run.
LPCSTR LexRun(LPCSTR pszText, char* pszBuffer, int nLen, LPCSTR szSet) {
    int n = 0;
    while (n < nLen - 1 && !IsControl(*pszText) && *pszText != ' ' && !IsInSet(*pszText, szSet))
        pszBuffer[n++] = *pszText++;
    pszBuffer[n] = '\0';
    return pszText;
}

// Copies a delimited construct up to an unescaped stop character (or the
// end of the text, or a full buffer). With bNest, '(' and ')' pair up and
// only the ')' that closes the outermost level stops the copy.
LPCSTR LexDelimited(LPCSTR pszText, char* pszBuffer, int nLen, LPCSTR szStop, bool bNest) {
    int n = 0;
    int iNestLevel = 0;
    while (*pszText && n < nLen - 1) {
        char ch = *pszText;
        if (ch == '\\') {
            if (!pszText[1]) {
                ++pszText;  // a backslash at the end of the text: malformed
                break;
            }
            pszBuffer[n++] = pszText[1];
            pszText += 2;
            continue;
        }
        if (bNest && ch == '(') {
            ++iNestLevel;
        } else if (bNest && ch == ')' && iNestLevel > 0) {
            --iNestLevel;
        } else if (IsInSet(ch, szStop)) {
            break;
        }
        pszBuffer[n++] = ch;
        ++pszText;
    }
    pszBuffer[n] = '\0';
    return pszText;
}

// The quoted string, domain literal and comment cases of GetToken.
LPCSTR LexClosed(LPCSTR pszText, char* pszBuffer, int nLen, int* piType, char chClose, int iType) {
    LPCSTR pszStop;
    switch (chClose) {
    case '"': pszStop = LexQText(pszText + 1, pszBuffer, nLen); break;
    case ']': pszStop = LexDText(pszText + 1, pszBuffer, nLen); break;
    default: pszStop = LexCText(pszText + 1, pszBuffer, nLen); break;
    }
    if (*pszStop == chClose) {
        *piType = iType;
        return pszStop + 1;
    }
    *piType = TOKEN_MALFORMED;
    return pszStop;
}

}  // namespace

LPCSTR SkipLWSP(LPCSTR pszText) {
    while (*pszText == ' ' || *pszText == '\t') ++pszText;
    return pszText;
}

BOOL IsInSet(char ch, LPCSTR szSet) {
    for (; *szSet; ++szSet)
        if (*szSet == ch) return TRUE;
    return FALSE;
}

LPCSTR LexAtom(LPCSTR pszText, char* pszBuffer, int nLen) { return LexRun(pszText, pszBuffer, nLen, szSpecials); }

LPCSTR LexMIMEToken(LPCSTR pszText, char* pszBuffer, int nLen) {
    return LexRun(pszText, pszBuffer, nLen, szTSpecials);
}

LPCSTR LexQText(LPCSTR pszText, char* pszBuffer, int nLen) {
    return LexDelimited(pszText, pszBuffer, nLen, "\"", false);
}

// A nested '[' stops the copy too, which makes the literal malformed.
LPCSTR LexDText(LPCSTR pszText, char* pszBuffer, int nLen) {
    return LexDelimited(pszText, pszBuffer, nLen, "[]", false);
}

LPCSTR LexCText(LPCSTR pszText, char* pszBuffer, int nLen) {
    return LexDelimited(pszText, pszBuffer, nLen, ")", true);
}

LPCSTR GetToken(BOOL bMIME, LPCSTR pszText, char* pszBuffer, int nLen, int* piType) {
    ASSERT(pszBuffer != NULL);
    ASSERT(nLen >= 2);
    pszText = SkipLWSP(pszText);
    char ch = *pszText;
    if (ch == '\0') {
        pszBuffer[0] = '\0';
        *piType = TOKEN_END;
        return pszText;
    }
    if (ch == '"') return LexClosed(pszText, pszBuffer, nLen, piType, '"', TOKEN_QUOTEDSTRING);
    if (ch == '[') return LexClosed(pszText, pszBuffer, nLen, piType, ']', TOKEN_DOMAINLITERAL);
    if (ch == '(') return LexClosed(pszText, pszBuffer, nLen, piType, ')', TOKEN_COMMENT);

    LPCSTR szSet = bMIME ? szTSpecials : szSpecials;
    if (IsControl(ch) || IsInSet(ch, szSet)) {
        pszBuffer[0] = ch;
        pszBuffer[1] = '\0';
        *piType = IsControl(ch) ? TOKEN_CONTROLCHAR : bMIME ? TOKEN_TSPECIAL : TOKEN_SPECIAL;
        return pszText + 1;
    }
    if (bMIME) {
        *piType = TOKEN_MIMETOKEN;
        return LexMIMEToken(pszText, pszBuffer, nLen);
    }
    *piType = TOKEN_ATOM;
    return LexAtom(pszText, pszBuffer, nLen);
}

// ---- Date: and Message-ID: of outgoing mail ----

static unsigned long counter = 0;

#if !defined(WIN16)
// Minutes east of UT, daylight saving included: the local clock of tNow
// read against UT's, which is at most a day away.
static long ZoneOffsetMinutes(time_t tNow, const struct tm& tmLocal) {
    struct tm tmUT;
    gmtime_r(&tNow, &tmUT);
    long lDays = tmLocal.tm_year != tmUT.tm_year ? (tmLocal.tm_year < tmUT.tm_year ? -1 : 1)
                                                 : tmLocal.tm_yday - tmUT.tm_yday;
    return lDays * 1440 + (tmLocal.tm_hour - tmUT.tm_hour) * 60 + (tmLocal.tm_min - tmUT.tm_min);
}
#endif

void GetCurrentRFC822Date(char* pszBuffer) {
    time_t tNow = time(nullptr);
    struct tm tmLocal;
    localtime_r(&tNow, &tmLocal);
#if defined(WIN16)
    // The 16-bit text: years since 1900 and the zone's name.
    const char* pszZone = tzname[tmLocal.tm_isdst > 0 ? 1 : 0];
    snprintf(pszBuffer, 40, "%s, %02d %s %02d %02d:%02d:%02d %s", szDayName[tmLocal.tm_wday], tmLocal.tm_mday,
             szMonthName[tmLocal.tm_mon], tmLocal.tm_year, tmLocal.tm_hour, tmLocal.tm_min, tmLocal.tm_sec,
             pszZone ? pszZone : "UT");
#else
    long lOffset = ZoneOffsetMinutes(tNow, tmLocal);
    char chSign = lOffset < 0 ? '-' : '+';
    if (lOffset < 0) lOffset = -lOffset;
    snprintf(pszBuffer, 40, "%s, %02d %s %02d %02d:%02d:%02d %c%02d%02d", szDayName[tmLocal.tm_wday],
             tmLocal.tm_mday, szMonthName[tmLocal.tm_mon], tmLocal.tm_year + 1900, tmLocal.tm_hour, tmLocal.tm_min,
             tmLocal.tm_sec, chSign, static_cast<int>(lOffset / 60), static_cast<int>(lOffset % 60));
#endif
}

void GetMessageID(char* pszBuffer) {
    time_t tNow = time(nullptr);
    struct tm tmLocal;
    localtime_r(&tNow, &tmLocal);
    char szHost[100];
    if (gethostname(szHost, static_cast<int>(sizeof szHost)) != 0 || szHost[0] == '\0')
        snprintf(szHost, sizeof szHost, "localhost");
    szHost[sizeof szHost - 1] = '\0';
    snprintf(pszBuffer, 125, "%02d%02d%02d%02d%02d%02d.%lu@%s", tmLocal.tm_mon + 1, tmLocal.tm_mday, tmLocal.tm_year,
             tmLocal.tm_hour, tmLocal.tm_min, tmLocal.tm_sec, counter, szHost);
    counter = (counter + 1) & 0xffffffffUL;
}
