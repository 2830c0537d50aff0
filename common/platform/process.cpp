/*
 * Converts between Windows command-line text and argument lists without touching the system.
 * SplitWindowsCommandLine walks the text once with one position: it skips blanks, reads the
 * program name with quotes only toggling grouping, then reads each later argument by counting
 * backslash runs and deciding at every quote whether it is escaped, doubled or a delimiter.
 * QuoteWindowsArgument produces text that this splitter reads back as the same argument.
 */
#include "common/platform/process.h"

namespace velto {

namespace {

bool IsBlank(char AChar) {
    return AChar == ' ' || AChar == '\t';
}

} // namespace

std::vector<std::string> SplitWindowsCommandLine(std::string_view ACommandLine) {
    std::vector<std::string> args;
    size_t pos = 0;
    const size_t length = ACommandLine.size();

    while (pos < length && IsBlank(ACommandLine[pos]))
        ++pos;
    // Blanks alone give no arguments, not an empty program name.
    if (pos == length)
        return args;

    // Program name: a file name cannot hold a quote, so quotes only toggle grouping and
    // backslashes are always literal (a path such as "C:\dir\" must not escape its quote).
    {
        std::string program;
        bool inQuotes = false;
        for (; pos < length; ++pos) {
            const char c = ACommandLine[pos];
            if (c == '"')
                inQuotes = !inQuotes;
            else if (!inQuotes && IsBlank(c))
                break;
            else
                program += c;
        }
        args.push_back(std::move(program));
    }

    for (;;) {
        while (pos < length && IsBlank(ACommandLine[pos]))
            ++pos;
        if (pos == length)
            break;

        std::string arg;
        bool inQuotes = false;
        while (pos < length) {
            size_t backslashes = 0;
            while (pos < length && ACommandLine[pos] == '\\') {
                ++backslashes;
                ++pos;
            }
            // Three backslashes then a quote give one backslash and a literal quote; two give one
            // backslash and toggle quoting.
            if (pos < length && ACommandLine[pos] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"'; // escaped quote
                } else if (inQuotes && pos + 1 < length && ACommandLine[pos + 1] == '"') {
                    arg += '"'; // "" inside quotes: literal quote, still quoted
                    ++pos;
                } else {
                    inQuotes = !inQuotes;
                }
                ++pos;
                continue;
            }
            // Backslashes before anything else stay as they were; a blank ends the argument only
            // outside quotes, so "" alone yields an empty argument.
            arg.append(backslashes, '\\');
            if (pos == length || (!inQuotes && IsBlank(ACommandLine[pos])))
                break;
            arg += ACommandLine[pos++];
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string QuoteWindowsArgument(std::string_view AArgument, bool AAlways) {
    // Left bare only when non-empty and free of blanks, newlines, vertical tabs and quotes; an
    // empty argument becomes "" so it still counts.
    if (!AAlways && !AArgument.empty() &&
        AArgument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(AArgument);
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char c : AArgument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes double only before a quote, which itself needs one more.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        out += c;
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

} // namespace velto
