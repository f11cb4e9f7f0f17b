// A host entry laid out as Winsock lays it out: the hostent record at the
// start of the caller's buffer and everything it points to after it.
#pragma once
#include "aresdriver.h"

namespace platform {

// Writes the entry for `answer` into buf when it fits in buflen bytes and
// returns the bytes it takes (also when it does not fit: then nothing is
// written). The addresses keep the answer's order.
int LayOutHostEntry(char* buf, int buflen, const dns::Answer& answer);

}  // namespace platform
