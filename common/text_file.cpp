#include "common/text_file.h"

#include "common/platform/file_system.h"
#include "common/platform/path.h"

namespace velto {

bool SaveStringToFile(const std::string& AString, const std::string& AFilePath,
                      TTextEncoding AEncoding) {
    const std::string bytes = EncodeText(AString, AEncoding);
    ForceDirectories(ExtractFileDir(AFilePath));
    WriteFileAtomic(AFilePath, bytes);
    return true;
}

std::string GetStringFromFile(const std::string& AFilePath, TTextEncoding AEncoding) {
    if (!FileExists(AFilePath))
        return {};
    return DecodeText(ReadFileBytes(AFilePath), AEncoding);
}

bool BiggerDouble(double A, double B) { return A - B > Precision; }

} // namespace velto
