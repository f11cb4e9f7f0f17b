// Compiles in every module: the layer's Windows-style interface.
#include "windows.h"
#include "winsock.h"

int layering_probe_api = WM_USER;
