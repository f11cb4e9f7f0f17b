// The 3D dialog controls library: present for the programs' start-up and
// close-down; the look is the widget toolkit's, so these do nothing.
#pragma once
#include <windows.h>

BOOL Ctl3dRegister(HINSTANCE hInstance);
BOOL Ctl3dAutoSubclass(HINSTANCE hInstance);
BOOL Ctl3dUnregister(HINSTANCE hInstance);
