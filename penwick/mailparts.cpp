// The viewer's order of a message's leaf parts (see mailparts.h).
#include "mailparts.h"

#include <memory>

#include "cbase64.h"
#include "cmime.h"
#include "bodypart.h"

namespace {

// Only a to z change, whatever the locale; bytes from 0x80 up must match exactly.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

BOOL SameNoCase(LPCSTR psz1, LPCSTR psz2) {
    if (!psz1 || !psz2) return FALSE;
    for (; *psz1 && Upper(*psz1) == Upper(*psz2); ++psz1, ++psz2) {
    }
    // The loop stops at the first difference or at the end of psz1, so this is TRUE only if both
    // strings ended together: "text" against "TEXTS" compares 0 with S.
    return Upper(*psz1) == Upper(*psz2);
}

// Whether the plain part holds anything but white space once decoded:
// its lines are read only until something shows.
BOOL HasText(CMIMEBodyPart* pPart) {
    // A part that cannot be opened counts as blank, which lets the HTML version go first.
    if (!pPart->Open()) return FALSE;
    CBase64Dec decoder;
    CBodyPartReader reader(pPart, &decoder);
    const char* psz;
    int n;
    BOOL bHeader;
    BOOL bText = FALSE;
    while (!bText && reader.Next(&psz, &n, &bHeader))
        for (int i = 0; i < n && !bHeader && !bText; ++i)
            bText = psz[i] != ' ' && psz[i] != '\t' && psz[i] != '\r' && psz[i] != '\n';
    pPart->Close();
    return bText;
}

// Looks through nested containers, so a multipart/related around an HTML page counts as HTML.
BOOL HoldsHtml(const CMIMEBodyPart* pPart) {
    if (!pPart->FirstChild()) return IsPartType(pPart, "text", "html");
    for (const CMIMEBodyPart* p = pPart->FirstChild(); p; p = p->Sibling())
        if (HoldsHtml(p)) return TRUE;
    return FALSE;
}

void Collect(CMIMEBodyPart* pPart, std::vector<CMIMEBodyPart*>& order) {
    if (!pPart->FirstChild()) {
        order.push_back(pPart);
        return;
    }
    CMIMEBodyPart* pFirst = nullptr;
    if (IsPartType(pPart, "multipart", "alternative")) {
        CMIMEBodyPart* pPlain = nullptr;
        CMIMEBodyPart* pHtml = nullptr;
        for (CMIMEBodyPart* p = pPart->FirstChild(); p; p = p->Sibling()) {
            if (!pPlain && !p->FirstChild() && IsPartType(p, "text", "plain")) pPlain = p;
            if (HoldsHtml(p)) pHtml = p;  // the last version is the richest
        }
        // HTML moves ahead only when the plain version is absent or blank: blank plain, HTML
        // becomes HTML, blank plain.
        if (pHtml && !(pPlain && HasText(pPlain))) pFirst = pHtml;
    }
    if (pFirst) Collect(pFirst, order);
    // The rest keep their stored order; skipping pFirst keeps its leaves from being listed twice.
    for (CMIMEBodyPart* p = pPart->FirstChild(); p; p = p->Sibling())
        if (p != pFirst) Collect(p, order);
}

}  // namespace

// A null pszSubType accepts every subtype; a part with a null type matches nothing.
BOOL IsPartType(const CMIMEBodyPart* pPart, LPCSTR pszType, LPCSTR pszSubType) {
    return SameNoCase(pPart->Type(), pszType) && (!pszSubType || SameNoCase(pPart->SubType(), pszSubType));
}

std::vector<CMIMEBodyPart*> DisplayOrder(CMIMEMsg* pMessage) {
    std::vector<CMIMEBodyPart*> order;
    CMIMEBodyPart* pRoot = pMessage->FirstPart();
    if (!pRoot) return order;
    while (pRoot->Parent()) pRoot = pRoot->Parent();
    // Collect only goes downwards, so it has to start at the topmost part.
    Collect(pRoot, order);
    return order;
}
