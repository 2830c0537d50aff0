#include "common/file_common.h"

#include "common/platform/path.h"
#include "common/platform/system.h"

namespace velto {

// Folder of the running executable, ending with a path delimiter.
std::string GetApplicationPath() {
    return IncludeTrailingPathDelimiter(ExtractFilePath(GetExecutableFileName()));
}

} // namespace velto
