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

TStringList ReadTextFileLines(const std::string& AFilePath) {
    const std::string bytes = ReadFileBytes(AFilePath);
    const std::string_view body =
        HasUtf8Bom(bytes) ? std::string_view(bytes).substr(3) : std::string_view(bytes);
    if (IsValidUtf8(body))
        return SplitLines(body);
    return SplitLines(DecodeText(bytes, TTextEncoding::ANSI));
}

void WriteTextFileLinesUtf8Bom(const std::string& AFilePath, const TStringList& ALines) {
    WriteFileAtomic(AFilePath, std::string(Utf8Bom) + JoinLinesCRLF(ALines));
}

std::string Trim(std::string_view AText) {
    size_t b = 0, e = AText.size();
    while (b < e && static_cast<unsigned char>(AText[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(AText[e - 1]) <= 32)
        --e;
    return std::string(AText.substr(b, e - b));
}

bool BiggerDouble(double A, double B) { return A - B > Precision; }

} // namespace velto
