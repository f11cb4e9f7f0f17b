// Parsers of the resource types beyond STRINGTABLE, keyed by the type's
// keyword (MENU, DIALOG, ACCELERATORS, ICON, ...). Each reads the resource's
// statement after its name and type keyword and adds it to the output.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "rclex.h"
#include "rcout.h"

namespace rc {

using ResourceParser =
    std::function<bool(Lexer& lx, Output& out, const std::string& name, long id, std::string* error)>;

std::map<std::string, ResourceParser> ResourceParsers();

}  // namespace rc
