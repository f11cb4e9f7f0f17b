// What the resource compiler writes: C++ source holding the resources as
// data and registering them with the layer before main.
#pragma once
#include <string>
#include <vector>

namespace rc {

struct Output {
    // Definitions of the data arrays (one per resource).
    std::string data;
    // Initialisers of platform::ResourceEntry, one per resource.
    std::vector<std::string> entries;
    int counter = 0;

    std::string NewSymbol(const std::string& stem) { return "k" + stem + std::to_string(counter++); }
    std::string Render() const;
};

// A C string literal for the bytes (octal escapes for all but plain ASCII).
std::string CLiteral(const std::string& bytes);
// The name part of an entry initialiser: `"NAME", 0` or `nullptr, ID`.
std::string EntryName(const std::string& name, long id);

}  // namespace rc
