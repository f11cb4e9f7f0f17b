// The quoted-printable encoder is the class library's now (qpencode.h);
// this name stays for the mail program's sources that still use it.
#pragma once
#include "qpencode.h"
