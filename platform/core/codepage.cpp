// The code page the personality declares; the window system's controls
// (platform/ui/codepage.cpp) convert text by it.
#include "windows.h"

UINT GetACP(void) {
#if defined(WIN16)
    return CP_WESTERN;
#else
    return CP_UTF8;
#endif
}
