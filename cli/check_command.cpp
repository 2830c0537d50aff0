// check: validates a configuration before it reaches a project, so a build stops early with the
// key to fix.

#include <regex>
#include <set>

#include <pugixml.hpp>

#include "cli/cli.h"
#include "deployment/deployment.h"

namespace velto::cli {

namespace {

// One non-empty configuration value and the key it came from, so that a problem names the key to
// change.
struct TEntry {
    std::string Key; // "[Section] key"
    std::string Value;
};

// The non-empty values of an indexed section, with the keys the reader scans (0 to AMaxIndex).
std::vector<TEntry> IndexedEntries(const TIniFile& AIni, const std::string& ASection,
                                   int AMaxIndex) {
    std::vector<TEntry> entries;
    // Every index from 0 to AMaxIndex is read, so a gap in the numbering does not end the scan;
    // empty values are skipped.
    for (int i = 0; i <= AMaxIndex; ++i) {
        std::string value = AIni.ReadString(ASection, std::to_string(i), "");
        if (!value.empty())
            entries.push_back({"[" + ASection + "] " + std::to_string(i), std::move(value)});
    }
    return entries;
}

// Collects problems as 'key: text' lines; nothing is printed until the command has run every
// check.
class TChecker {
public:
    std::vector<std::string> Problems;

    void Add(const std::string& AKey, const std::string& AText) {
        Problems.push_back(AKey + ": " + AText);
    }

    // Substitutes the variables in each entry, reports names still looking like $(NAME), and
    // checks that the entries together are well-formed XML, joined as the engine joins them.
    void CheckXMLEntries(std::vector<TEntry> AEntries, const TConfigVariableList& AVariables,
                         const std::string& ASeparator, bool APlistPairs) {
        // Matches $( followed by one or more characters that are neither parentheses nor
        // whitespace, then ); the regex is built once, on first use.
        static const std::regex Placeholder(R"(\$\([^()\s]+\))");
        for (TEntry& entry : AEntries) {
            // ProcessConfigVariables works on a list, so the value is wrapped in a one-line list
            // and read back. AEntries is a copy, so the substitution does not reach the caller.
            TStringList line = {entry.Value};
            ProcessConfigVariables(line, AVariables);
            entry.Value = line.front();
            // Kept per entry, so a name repeated in one value is reported once, but reported again
            // for another entry.
            std::set<std::string> reported;
            for (auto it =
                     std::sregex_iterator(entry.Value.begin(), entry.Value.end(), Placeholder);
                 it != std::sregex_iterator(); ++it)
                if (reported.insert(it->str()).second)
                    Add(entry.Key, it->str() + " " + GetLangString({"未定义", "is not defined"}));
        }
        if (AEntries.empty())
            return;

        // The entries are wrapped in one root element so several top-level elements parse as one
        // document. starts holds the offset where each entry begins in the joined text.
        const std::string open = "<entries>";
        std::string text = open;
        std::vector<size_t> starts;
        for (const TEntry& entry : AEntries) {
            if (!starts.empty())
                text += ASeparator;
            starts.push_back(text.size());
            text += entry.Value;
        }
        const size_t entriesEnd = text.size();
        text += "</entries>";
        // Maps a parser offset to the last entry starting at or before it. For 'a' and 'b' joined
        // by a newline, the text is '<entries>a', newline, 'b</entries>', starts are 9 and 11, and
        // offset 11 gives 'b'. Offsets inside the opening tag fall to the first entry, and those
        // past the end to the last.
        auto entryAt = [&](ptrdiff_t AOffset) -> const TEntry& {
            size_t index = 0;
            while (index + 1 < starts.size() && static_cast<size_t>(AOffset) >= starts[index + 1])
                ++index;
            return AEntries[index];
        };

        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
        if (!parsed) {
            // An error at or past the end of the entries (12 in the example above) lies in the
            // closing tag, where an element left open is detected.
            const bool atEnd = static_cast<size_t>(parsed.offset) >= entriesEnd;
            Add(entryAt(parsed.offset).Key,
                GetLangString({"替换变量后不是格式正确的XML: ",
                               "is not well-formed XML after variable substitution: "}) +
                    parsed.description() +
                    (atEnd ? GetLangString({" (有元素未结束)", " (an element is not closed)"})
                           : ""));
            // After a parse error the pair check is skipped, since there is no tree to walk.
            return;
        }
        if (!APlistPairs)
            return;
        // The plist entries are read as pairs: a <key>, then its value.
        size_t position = 0;
        pugi::xml_node last;
        // Only element children are counted, so text and comments between entries do not shift the
        // pairing; positions 0, 2, 4 and so on must be <key>.
        for (pugi::xml_node node : document.document_element().children()) {
            if (node.type() != pugi::node_element)
                continue;
            if (position % 2 == 0 && std::string(node.name()) != "key")
                Add(entryAt(node.offset_debug()).Key,
                    GetLangString({"plist条目应为<key>及其值成对出现, 此处应为<key>而不是<",
                                   "plist entries come in pairs of <key> and value; expected "
                                   "<key> here, not <"}) +
                        node.name() + ">");
            last = node;
            ++position;
        }
        // An odd element count means the last element has no partner; for example
        // <key>A</key><string>x</string><key>B</key> counts 3.
        if (position % 2 == 1)
            Add(entryAt(last.offset_debug()).Key,
                GetLangString({"最后的<key>没有值", "the last <key> has no value"}));
    }

    // A path of the configuration, resolved against the project's folder as the engine does.
    void CheckPath(const std::string& AKey, const std::string& APath,
                   const std::string& AProjectDir) {
        // A relative path is taken against the project's folder; either a file or a folder passes.
        const std::string resolved = ConvertRelativePathToAbsolutePath(AProjectDir, APath);
        if (!FileExists(resolved) && !DirectoryExists(resolved))
            Add(AKey, GetLangString({"路径不存在: ", "does not exist: "}) + resolved);
    }
};

} // namespace

TCommand RegisterCheckCommand(CLI::App& AApp) {
    struct TArgs {
        std::string Config, Project;
        std::vector<std::string> Vars;
    };
    auto args = std::make_shared<TArgs>();
    CLI::App* command = AddCommand(
        AApp, "check",
        "Validate a configuration without applying it: the file reads, every manifest and "
        "plist entry is well-formed XML after variable substitution, every $(NAME) is defined, "
        "and, with --project, every rule, jar and aar path exists");
    command->add_option("CONFIG", args->Config, "The SDK configuration (INI file)")->required();
    command->add_option("--project", args->Project,
                        "Resolve the rule, jar and aar paths against this project's folder");
    command->add_option("--var", args->Vars, VarOptionHelp)
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    return {
        command, [args] {
            const std::string config = ExistingFile(args->Config, "configuration file");
            std::string projectDir;
            // Without --project the path checks below are skipped; when it is given, the project
            // file must exist.
            if (!args->Project.empty())
                projectDir = ExtractFilePath(ExistingFile(args->Project, "project file"));
            TProjectConfig configuration;
            configuration.LoadFromINI(config);
            // Overrides are applied before the checks, so a name the configuration leaves
            // undefined can be supplied with --var.
            ApplyVariableOverrides(configuration, args->Vars);
            const TIniFile ini(config);
            const TConfigVariableList& variables = *configuration.FAndroidVariableList;

            TChecker checker;
            // Permission and application entries are joined with newlines and only parsed. Plist
            // entries are joined with nothing and also checked as key-value pairs.
            checker.CheckXMLEntries(IndexedEntries(ini, "AndroidUsersPermissions", 400), variables,
                                    "\n", false);
            checker.CheckXMLEntries(IndexedEntries(ini, "AndroidApplicationChildNodes", 300),
                                    variables, "\n", false);
            checker.CheckXMLEntries(IndexedEntries(ini, "IOSPlistRootNodes", 100), variables, "",
                                    true);
            if (!projectDir.empty()) {
                // Sections 'DeployConfigList 0' to 'DeployConfigList 100' are probed, and only
                // those present have their LocalDir checked.
                for (int i = 0; i <= 100; ++i) {
                    const std::string section = "DeployConfigList " + std::to_string(i);
                    if (ini.SectionExists(section))
                        checker.CheckPath("[" + section + "] LocalDir",
                                          ini.ReadString(section, "LocalDir", ""), projectDir);
                }
                for (const char* section : {"AndroidJar", "AndroidAar"})
                    for (const TEntry& entry : IndexedEntries(ini, section, 100))
                        checker.CheckPath(entry.Key, entry.Value, projectDir);
            }

            const std::string shown = config;
            for (const std::string& problem : checker.Problems)
                Console().Result(shown + ": " + problem + "\n");
            // Every problem is printed as a result first, so standard output lists them all before
            // the exit code reports failure.
            if (!checker.Problems.empty())
                return ecFailed;
            Console().Progress(shown + ": " + GetLangString({"没有发现问题", "no problems found"}));
            return ecDone;
        }};
}

} // namespace velto::cli
