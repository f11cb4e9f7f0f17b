// Stand-in for the address list (see csocket.h).
#pragma once
#include "cstrlist.h"
class CAddrList : public CStringList {};
