// The 3D dialog controls library: the system draws its controls in its own
// look, so registering does nothing and succeeds, as on the layer's other
// target.
#include <ctl3d.h>

BOOL Ctl3dRegister(HINSTANCE) { return TRUE; }
BOOL Ctl3dAutoSubclass(HINSTANCE) { return TRUE; }
BOOL Ctl3dUnregister(HINSTANCE) { return TRUE; }
