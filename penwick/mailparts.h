// The order in which the viewer shows a message's leaf parts: the order of
// the message, except that of the versions of a multipart/alternative the
// plain text comes first only when it has text to show; otherwise the HTML
// version comes first, and the others follow it.
#pragma once
#include <windows.h>

#include <vector>

class CMIMEBodyPart;
class CMIMEMsg;

std::vector<CMIMEBodyPart*> DisplayOrder(CMIMEMsg* pMessage);

// Whether the part's type and subtype are these (without regard to case;
// a null subtype matches any).
BOOL IsPartType(const CMIMEBodyPart* pPart, LPCSTR pszType, LPCSTR pszSubType);
