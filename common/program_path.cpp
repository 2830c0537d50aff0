/*
 * Cuts the executable's full path down to its folder and makes sure a path delimiter ends it.
 */
#include "common/program_path.h"

#include "common/platform/path.h"
#include "common/platform/system.h"

namespace velto {

std::string GetApplicationPath() {
    return IncludeTrailingPathDelimiter(ExtractFilePath(GetExecutableFileName()));
}

} // namespace velto
