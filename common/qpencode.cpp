// Quoted-printable encoding and multipart boundaries for what the programs write.
#include "qpencode.h"

#include <cstdlib>

#include "wscassert.h"

namespace {

const char szHexDigit[] = "0123456789ABCDEF";
// "=_" can begin no quoted-printable or base64 line, so a boundary with this
// prefix never occurs inside the parts it separates.
const char szStart[] = "=_ Boundary ";
const char szBCharsNoSpace[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'()+_,-./:=?";
const int nBCHARS = sizeof(szBCharsNoSpace) - 1;

bool IsLWSP(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void QuoteCharacter(unsigned char c, char* pszBuffer) {
    pszBuffer[0] = '=';
    pszBuffer[1] = szHexDigit[c / 16];
    pszBuffer[2] = szHexDigit[c % 16];
}

int ConvertToQP(char* pszAfter, int nAfterLen, const char* pszBefore) {
    ASSERT(pszAfter != NULL);
    ASSERT(pszBefore != NULL);
    // Room for one quoted character, a soft break and the terminator.
    ASSERT(nAfterLen >= 7);
    int iBefore = 0;
    int iAfter = 0;
    int nLineLength = 0;
    while (iAfter < nAfterLen - 6 && pszBefore[iBefore] != '\0') {
        unsigned char c = static_cast<unsigned char>(pszBefore[iBefore]);
        int nWritten = 1;
        if (IsLWSP(static_cast<char>(c))) {
            int iTestIndex = iBefore + 1;
            while (IsLWSP(pszBefore[iTestIndex])) ++iTestIndex;
            bool bNonLWSPFollows = pszBefore[iTestIndex] != '\0';
            if (bNonLWSPFollows) {
                pszAfter[iAfter] = static_cast<char>(c);
            } else {
                QuoteCharacter(c, pszAfter + iAfter);
                nWritten = 3;
            }
        } else if ((c >= '!' && c <= '<') || (c >= '>' && c <= '~')) {
            pszAfter[iAfter] = static_cast<char>(c);
        } else {
            QuoteCharacter(c, pszAfter + iAfter);
            nWritten = 3;
        }
        iAfter += nWritten;
        nLineLength += nWritten;
        ++iBefore;
        if (nLineLength > 74 && pszBefore[iBefore] != '\0') {
            pszAfter[iAfter++] = '=';
            pszAfter[iAfter++] = '\n';
            nLineLength = 0;
        }
    }
    if (pszBefore[iBefore] != '\0') {
        // Out of room: end on a soft break whose newline the caller writes.
        if (nLineLength == 0 && iAfter > 0)
            --iAfter;
        else
            pszAfter[iAfter++] = '=';
    }
    pszAfter[iAfter] = '\0';
    return iBefore;
}

void CreateBoundary(char* pszBuffer, int nLen) {
    ASSERT(pszBuffer != NULL);
    ASSERT(nLen > 0);
    int i = 0;
    for (; i < nLen - 1 && szStart[i] != '\0'; ++i) pszBuffer[i] = szStart[i];
    for (; i < nLen - 1; ++i) pszBuffer[i] = szBCharsNoSpace[std::rand() % nBCHARS];
    pszBuffer[i] = '\0';
}
