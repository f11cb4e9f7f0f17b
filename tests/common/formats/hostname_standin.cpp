// The local host name for GetMessageID while the layer's sockets are not
// yet built into the library.
#include <unistd.h>

#include "winsock.h"

int gethostname(char* name, int namelen) { return ::gethostname(name, static_cast<size_t>(namelen)); }
