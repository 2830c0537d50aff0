// preview: the Deployment entries a configuration's rules expand to, as a table or as JSON.

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "deployment/deployment.h"

namespace velto::cli {

namespace {

// Columns a text takes on a terminal: East Asian wide characters take two.
size_t DisplayWidth(const std::string& AText) {
    // The lead byte gives the sequence length and its payload bits, and each following byte adds
    // six bits; for "中" (E4 B8 AD) the length is 3 and the code is 0x4E2D, which falls in
    // 0x2E80–0xA4CF and so counts two columns.
    size_t width = 0;
    for (size_t i = 0; i < AText.size();) {
        const unsigned char c = static_cast<unsigned char>(AText[i]);
        const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
        // A sequence cut short at the end of the text decodes only the bytes present; i then steps
        // past the end and the loop stops.
        for (size_t k = 1; k < length && i + k < AText.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(AText[i + k]) & 0x3F);
        const bool wide =
            (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
            (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
            (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
            (code >= 0xFFE0 && code <= 0xFFE6);
        width += wide ? 2 : 1;
        i += length;
    }
    return width;
}

// Each column is as wide as its widest cell, counted in display columns so Chinese headers line
// up. Every cell but a row's last is padded to that width plus two spaces, so lines carry no
// trailing blanks. Rows may differ in length.
std::string AlignedTable(const std::vector<std::vector<std::string>>& ARows) {
    std::vector<size_t> widths;
    for (const auto& row : ARows)
        for (size_t column = 0; column < row.size(); ++column) {
            // Grows the width list for a row longer than any before it and never shrinks it.
            widths.resize(std::max(widths.size(), row.size()), 0);
            widths[column] = std::max(widths[column], DisplayWidth(row[column]));
        }
    std::string out;
    for (const auto& row : ARows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size())
                line += std::string(widths[column] - DisplayWidth(row[column]) + 2, ' ');
        }
        out += line + "\n";
    }
    return out;
}

} // namespace

// The options bind to fields of the shared TArgs, and the run lambda holds the same pointer, so
// the values parsed into it are still there when the command runs.
TCommand RegisterPreviewCommand(CLI::App& AApp) {
    struct TArgs {
        std::string Config, Project, Platform;
        bool Json = false;
    };
    auto args = std::make_shared<TArgs>();
    CLI::App* command = AddCommand(
        AApp, "preview",
        "Show the Deployment entries the configuration's rules expand to for the project; "
        "nothing is written");
    command->add_option("CONFIG", args->Config, "The SDK configuration (INI file)")->required();
    command->add_option("PROJECT", args->Project, "The project file (.dproj)")->required();
    command->add_option("--platform", args->Platform,
                        "Only the entries of this platform (Android, Android64, iOSDevice64, ...)");
    command->add_flag("--json", args->Json, "Print a JSON array, for scripts");
    return {command, [args] {
                const std::string config = ExistingFile(args->Config, "configuration file");
                const std::string project = ExistingFile(args->Project, "project file");
                TProjectConfig configuration;
                configuration.LoadFromINI(config);
                // Cleared before the expansion so that the final ProblemCount covers only this
                // preview's problems.
                Console().Reset();
                {
                    // The expansion renames SDK resource files on disk; a preview must not.
                    TRecordingScope scope(true);
                    configuration.FDeployConfigList->GeneratePreviewDeployFileList(project);
                }
                // ordered_json keeps each object's keys in insertion order, so scripts see
                // LocalName first.
                nlohmann::ordered_json json = nlohmann::ordered_json::array();
                // The localised header is the first row, so its widths count towards the column
                // widths.
                std::vector<std::vector<std::string>> rows = {
                    {GetLangString({"本地文件", "Local file"}), GetLangString({"平台", "Platform"}),
                     GetLangString({"远程目录", "Remote dir"}),
                     GetLangString({"远程文件名", "Remote name"})}};
                const TDeployFileList& entries =
                    configuration.FDeployConfigList->PreviewDeployFileList();
                for (int i = 0; i < entries.Count(); ++i) {
                    const TDeployFile& entry = *entries.Items(i);
                    // One table row and one JSON object per platform of each entry. The --platform
                    // filter ignores ASCII case, so "android" keeps "Android" rows.
                    for (int k = 0; k < entry.Platforms.Count(); ++k) {
                        const TDeployFilePlatform& platform = *entry.Platforms.Items(k);
                        if (!args->Platform.empty() &&
                            !SameTextAscii(platform.Platform_, args->Platform))
                            continue;
                        rows.push_back({entry.LocalName, platform.Platform_, platform.RemoteDir,
                                        platform.RemoteName});
                        json.push_back({{"LocalName", entry.LocalName},
                                        {"Class", entry.Class_},
                                        {"Platform", platform.Platform_},
                                        {"RemoteDir", platform.RemoteDir},
                                        {"RemoteName", platform.RemoteName},
                                        {"Overwrite", platform.Overwrite},
                                        {"Enabled", platform.Enabled}});
                    }
                }
                // Only the format asked for is printed; the table and the JSON are both built
                // either way.
                Console().Result(args->Json ? json.dump(2) + "\n" : AlignedTable(rows));
                // A rule whose files are missing was shown as a problem: the preview is short.
                return Console().ProblemCount() == 0 ? ecDone : ecFailed;
            }};
}

} // namespace velto::cli
