// The quoted-printable decoder is the class library's now (qpdecode.h);
// this name stays for the mail program's sources that still use it.
#pragma once
#include "qpdecode.h"
