#include "common/external_tool.h"

#include "common/error.h"
#include "common/platform/encoding.h"
#include "common/platform/process.h"

#include <string_view>

namespace velto {

namespace {

constexpr std::string_view StartLinePrefix = "准备执行命令:";
constexpr std::string_view EndLine = "命令执行结束";

// Turns the raw pieces read from a child into UTF-8 text.
class TOutputDecoder {
public:
    std::string Decode(std::string_view APiece) {
        // Pieces used to be handed on as zero-terminated strings: a NUL ends the piece.
        const size_t nul = APiece.find('\0');
        if (nul != std::string_view::npos)
            APiece = APiece.substr(0, nul);
        if (!FCarrySplitCharacters)
            return APiece.empty() ? std::string() : DecodeText(APiece, TTextEncoding::ANSI);

        // A character cut by the read size waits for the rest of its bytes in the next piece.
        FPending.append(APiece);
        const size_t complete = CompleteUtf8PrefixLength(FPending);
        if (complete == 0)
            return {};
        std::string text =
            DecodeText(std::string_view(FPending).substr(0, complete), TTextEncoding::ANSI);
        FPending.erase(0, complete);
        return text;
    }

    // Whatever is still held once the child has ended, decoded as it is.
    std::string Flush() {
        std::string text =
            FPending.empty() ? std::string() : DecodeText(FPending, TTextEncoding::ANSI);
        FPending.clear();
        return text;
    }

private:
    const bool FCarrySplitCharacters = AnsiIsUtf8();
    std::string FPending;
};

#ifdef _WIN32
// The console shows the ANSI code page; text it cannot represent goes out as UTF-8.
std::string ToConsoleBytes(const std::string& AText) {
    try {
        return EncodeText(AText, TTextEncoding::ANSI);
    } catch (const EEncodingError&) {
        return AText;
    }
}
#endif

} // namespace

std::string ExecuteCommand(const std::string& CommandLine, const std::string& Work,
                           const std::string& ATag,
                           const TGetCommandLineOutputEvent& AGetCommandLineOutputEvent,
                           int* AExitCode) {
    std::string result;
    if (AGetCommandLineOutputEvent)
        AGetCommandLineOutputEvent(CommandLine, ATag, std::string(StartLinePrefix) + CommandLine);

    TOutputDecoder decoder;
    const auto deliver = [&](const std::string& AText) {
        if (AText.empty())
            return;
        result += AText;
        if (AGetCommandLineOutputEvent)
            AGetCommandLineOutputEvent(CommandLine, ATag, AText);
    };
    // A program that cannot be started is reported only by the missing output.
    RunProcess(
        CommandLine, Work, [&](std::string_view APiece) { deliver(decoder.Decode(APiece)); },
        AExitCode);
    deliver(decoder.Flush());

    if (AGetCommandLineOutputEvent)
        AGetCommandLineOutputEvent(CommandLine, ATag, std::string(EndLine));
    return result;
}

void TCommandLineOutputHelper::DoGetCommandLineOutput(const std::string& /*ACommandLine*/,
                                                      const std::string& ATag,
                                                      const std::string& AOutput) {
    std::string line = ATag.empty() ? AOutput : ATag + ":" + AOutput;
#ifdef _WIN32
    line = ToConsoleBytes(line);
#endif
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), FStream) != line.size() ||
        std::fflush(FStream) != 0)
        throw EFileError("Cannot write to standard output");
}

std::string TCommandLineOutputHelper::AsJSON() const {
    return AsJSONObject().dump();
}

nlohmann::json TCommandLineOutputHelper::AsJSONObject() const {
    return nlohmann::json::object();
}

TCommandLineOutputHelper& GlobalCommandLineOutputHelper() {
    static TCommandLineOutputHelper helper;
    return helper;
}

TGetCommandLineOutputEvent ConsoleOutputReceiver() {
    return
        [](const std::string& ACommandLine, const std::string& ATag, const std::string& AOutput) {
            GlobalCommandLineOutputHelper().DoGetCommandLineOutput(ACommandLine, ATag, AOutput);
        };
}

} // namespace velto
