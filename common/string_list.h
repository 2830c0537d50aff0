#pragma once

#include <string>
#include <vector>

namespace velto {

// A list of UTF-8 texts, in the order given; the engine's lines, paths and names.
using TStringList = std::vector<std::string>;

} // namespace velto
