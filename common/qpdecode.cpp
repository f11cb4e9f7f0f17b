// Quoted-printable decoding for reading a message or an article.
#include "qpdecode.h"

#include "wscassert.h"

int ConvertHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int ConvertQPToText(const char* pszInput, char* pszOutput, int nLen) {
    ASSERT(pszInput != NULL);
    ASSERT(pszOutput != NULL);
    ASSERT(nLen > 0);
    int iInputIndex = 0;
    int iOutputIndex = 0;
    while (iOutputIndex < nLen - 1 && pszInput[iInputIndex] != '\0') {
        char c = pszInput[iInputIndex];
        if (c != '=') {
            pszOutput[iOutputIndex++] = c;
            ++iInputIndex;
            continue;
        }
        char chNext = pszInput[iInputIndex + 1];
        if (chNext == '\r' || chNext == '\0') break;  // soft line break, or "=" at the very end
        int iHigh = ConvertHexDigit(chNext);
        int iLow = iHigh < 0 ? -1 : ConvertHexDigit(pszInput[iInputIndex + 2]);
        if (iLow < 0) {
            // Not an escape: a stray "=" stands for itself, and the text
            // after it is neither swallowed nor read past its end.
            pszOutput[iOutputIndex++] = c;
            ++iInputIndex;
            continue;
        }
        pszOutput[iOutputIndex++] = static_cast<char>(16 * iHigh + iLow);
        iInputIndex += 3;
    }
    pszOutput[iOutputIndex] = '\0';
    return iOutputIndex;
}
