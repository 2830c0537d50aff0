/*
 * Implements the pieces the subcommands share: one console that routes the engine's messages and
 * message boxes to standard output or standard error, the help footer, input-path checks, the
 * --var overrides and the choice of IDE version. Console() returns the same object for the whole
 * run. Install hooks that object into the engine. The commands then set its flags and Reset it
 * before a step and read ProblemCount afterwards to judge the step.
 */
#include "cli/cli.h"

#include <filesystem>
#include <system_error>

#include "deployment/deployment.h"

namespace velto::cli {

const char* const ExitCodesHelp =
    "Exit codes: 0 done (or nothing to do), 1 a step failed or check found problems,\n"
    "2 bad usage or input (missing or malformed file), 3 unexpected error.";

const char* const VarOptionHelp =
    "Set a configuration variable for this run only (repeatable; never saved). NAME is the "
    "variable's name as the configuration spells it; a bare NAME also finds $(NAME), and a new "
    "bare NAME is added as $(NAME)";

namespace {

void WriteLine(std::FILE* AStream, const std::string& AText) {
    std::fwrite(AText.data(), 1, AText.size(), AStream);
    std::fputc('\n', AStream);
    // Each line is flushed at once, so lines on standard output and standard error keep their
    // order when both go to one terminal or log.
    std::fflush(AStream);
}

} // namespace

TConsole& Console() {
    static TConsole console;
    return console;
}

void TConsole::Install() {
    // A build step must never wait for a click: message boxes are printed and the run goes on.
    SetMessageBoxHandler([this](const std::string& AText) {
        // The box is counted before its text is printed, so ProblemCount tells a step that showed
        // a box from one that did not.
        ++FProblemCount;
        Problem(AText);
    });
    OnDeployConfigLog = [this](TObject*, const std::string& ALog) { EngineMessage(ALog); };
}

void TConsole::EngineMessage(const std::string& AText) {
    // With Quiet the message is kept for ReleaseHeldMessages instead of being dropped as Progress
    // would drop it.
    if (Quiet)
        FHeld.push_back(AText);
    else
        Progress(AText);
}

void TConsole::Progress(const std::string& AText) {
    if (!Quiet)
        WriteLine(ProgressToStdErr ? stderr : stdout, AText);
}

void TConsole::Problem(const std::string& AText) {
    WriteLine(stderr, AText);
}

void TConsole::Result(const std::string& AText) {
    // No line end is added and Quiet is not checked; callers pass complete lines or a whole diff.
    std::fwrite(AText.data(), 1, AText.size(), stdout);
    std::fflush(stdout);
}

void TConsole::ReleaseHeldMessages() {
    for (const std::string& text : FHeld)
        WriteLine(stderr, text);
    FHeld.clear();
}

CLI::App* AddCommand(CLI::App& AParent, const std::string& AName, const std::string& ADescription) {
    CLI::App* command = AParent.add_subcommand(AName, ADescription);
    command->footer(ExitCodesHelp);
    return command;
}

std::string AbsolutePath(const std::string& APath) {
    // Empty and absolute paths come back unchanged; if the current folder cannot be resolved, the
    // input is returned as given.
    if (APath.empty() || IsAbsolutePath(APath))
        return APath;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(ToNativePath(APath), ec);
    // lexically_normal drops '.' and resolves '..' by text alone, so 'sub/../a.ini' from /work
    // becomes /work/a.ini.
    return ec ? APath : FromNativePath(absolute.lexically_normal());
}

std::string ExistingFile(const std::string& APath, const std::string& AWhat) {
    const std::string path = AbsolutePath(APath);
    // The folder test comes first so that a folder gets its own message instead of 'does not
    // exist'.
    if (DirectoryExists(path))
        throw EUsageError(AWhat + " '" + path + "' is a folder, not a file");
    if (!FileExists(path))
        throw EUsageError(AWhat + " '" + path + "' does not exist");
    return path;
}

void ApplyVariableOverrides(TProjectConfig& AConfig, const std::vector<std::string>& ASettings) {
    TConfigVariableList& variables = *AConfig.FAndroidVariableList;
    for (const std::string& setting : ASettings) {
        // Split at the first '=', so the value may contain '=': 'A=b=c' sets A to 'b=c'. A missing
        // '=' or an empty name as in '=x' is rejected, while 'A=' sets an empty value.
        const size_t equals = setting.find('=');
        if (equals == std::string::npos || equals == 0)
            throw EUsageError("--var '" + setting + "': expected NAME=VALUE");
        const std::string name = setting.substr(0, equals);
        const std::string value = setting.substr(equals + 1);
        const bool bare = !(name.starts_with("$(") && name.ends_with(")"));
        // The exact name is tried first, then a bare NAME as $(NAME); a name already in $( ) form
        // is looked up only as written.
        TConfigVariable* variable = variables.FindItemByName(name);
        if (!variable && bare)
            variable = variables.FindItemByName("$(" + name + ")");
        if (!variable) {
            auto added = std::make_unique<TConfigVariable>();
            added->Name = bare ? "$(" + name + ")" : name;
            variable = added.get();
            variables.Add(std::move(added));
        }
        // A later setting of the same name finds the variable the earlier one set or added and
        // overwrites it.
        variable->Value = value;
    }
}

std::string ChooseIDEVersion(const std::string& AGiven) {
    if (!AGiven.empty())
        return AGiven;
    // Read without creating anything: choosing a version must not write the registry.
    auto key = CurrentUserRegistry()->OpenKey({"Software", "Embarcadero", "BDS"}, false);
    // A missing key gives an empty list. The last key name listed is taken, or the fixed default
    // when there are none.
    const TStringList versions = key ? key->GetKeyNames() : TStringList();
    return versions.empty() ? "21.0" : versions.back();
}

} // namespace velto::cli
