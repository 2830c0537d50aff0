#include "common/text_file.h"

#include "common/error.h"
#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "common/strings.h"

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
    // A BOM says UTF-8: bytes that are not (a comment pasted from another editor) stay as they
    // are, so that lines nobody edits are written back byte for byte.
    if (HasUtf8Bom(bytes))
        return SplitLines(std::string_view(bytes).substr(Utf8Bom.size()));
    if (IsValidUtf8(bytes))
        return SplitLines(bytes);
    // Otherwise the system's code page, or the Windows code page of its language. A byte that
    // neither holds would come back as a guess: the file is refused instead.
    if (!AnsiIsUtf8()) {
        try {
            return SplitLines(ConvertFromCodePage(bytes, AnsiCodePageName()));
        } catch (const EEncodingError&) {
        }
    }
    const std::string codePage = FallbackAnsiCodePageName();
    size_t invalid = std::string::npos;
    std::string text = ConvertFromCodePageLenient(bytes, codePage, &invalid);
    if (invalid != std::string::npos)
        throw EEncodingError("'" + AFilePath + "' cannot be read: the byte at offset " +
                             std::to_string(invalid) + " is neither UTF-8 nor " +
                             (AnsiIsUtf8() ? codePage : AnsiCodePageName() + " or " + codePage) +
                             " text");
    return SplitLines(text);
}

void WriteTextFileLinesUtf8Bom(const std::string& AFilePath, const TStringList& ALines) {
    WriteFileAtomic(AFilePath, std::string(Utf8Bom) + JoinLinesCRLF(ALines));
}

bool BiggerDouble(double A, double B) { return A - B > Precision; }

} // namespace velto
