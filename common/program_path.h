#pragma once

#include <string>

namespace velto {

// Directory of the running executable, ending in a path delimiter. Config.ini, the history files
// and the log folder live there.
std::string GetApplicationPath();

} // namespace velto
