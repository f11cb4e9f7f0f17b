// CAddrList: a string list of recipient mail addresses; a distinct type
// for what is otherwise a CStringList.
#pragma once
#include "cstrlist.h"

class CAddrList : public CStringList {};
