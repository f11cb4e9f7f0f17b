// The body-part reader is the class library's now (bodypart.h), shared with
// the news program's article window; this name stays for the mail
// program's sources that still use it.
#pragma once
#include "bodypart.h"
