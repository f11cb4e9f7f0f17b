// Icons, cursors, fonts and brushes as handles: stock objects and icons
// from the program's resources. Internal to the layer; the UI half turns
// them into the toolkit's icons, cursors and fonts.
#pragma once
#include <cstddef>

#include "windows.h"

namespace platform {

struct GdiObject {
    enum Kind { Icon, Cursor, Font, Brush } kind;
    int stockId = -1;             // IDI_/IDC_ number or the GetStockObject index; -1 for resources
    const void* data = nullptr;   // icon file bytes from the resources
    size_t size = 0;
};

const GdiObject* FindGdiObject(HANDLE h);

}  // namespace platform
