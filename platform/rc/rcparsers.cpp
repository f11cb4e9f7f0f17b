// The table of resource-type parsers (types not listed are skipped with a
// warning until they are supported).
#include "rcparse.h"

namespace rc {

std::map<std::string, ResourceParser> ResourceParsers() { return {}; }

}  // namespace rc
