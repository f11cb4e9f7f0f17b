// Must not compile in the class library or a program: the layer's insides.
#include "platform/window.h"

int layering_probe_internal;
