#pragma once

// Pieces the subcommands of veltosdk share: exit codes, the console the engine's messages reach,
// argument checks and the run-only configuration settings.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "deployment/deployment.h"

namespace velto {
class TProjectConfig;
}

namespace velto::cli {

// The same in every subcommand, and printed in every --help.
enum TExitCode {
    ecDone = 0,       // done, or nothing to do
    ecFailed = 1,     // a step failed (its reason is printed), or check found problems
    ecBadInput = 2,   // bad usage, or an input file that is missing or malformed
    ecUnexpected = 3, // anything else: a file that cannot be written, an internal error
};

extern const char* const ExitCodesHelp;

// Bad usage or input found by the program itself; the message names the file or the option.
class EUsageError : public EVeltoError {
public:
    explicit EUsageError(const std::string& AMessage) : EVeltoError("EUsageError", AMessage) {}
};

// Where the output goes. Progress (the engine's messages, summaries) goes to standard output,
// or to standard error while standard output carries a diff, or nowhere with --quiet; problems
// (message boxes, errors) always go to standard error.
class TConsole {
public:
    // Installs the engine's message channel and message-box handler.
    void Install();

    bool Quiet = false;
    // Progress moves to standard error so that standard output holds nothing but the diff.
    bool ProgressToStdErr = false;

    void Progress(const std::string& AText);
    // A message of the engine: progress, held back with --quiet (see ReleaseHeldMessages).
    void EngineMessage(const std::string& AText);
    void Problem(const std::string& AText);
    // Requested output (tables, diffs, check results): standard output, also with --quiet.
    void Result(const std::string& AText);

    // Message boxes shown since the last Reset: the engine's way to report a failure that the
    // user must act on.
    int ProblemCount() const { return FProblemCount; }
    void Reset() {
        FProblemCount = 0;
        FHeld.clear();
    }
    // With --quiet the engine's messages are held back; after a failed step they explain it,
    // so they are printed on standard error then.
    void ReleaseHeldMessages();

private:
    int FProblemCount = 0;
    std::vector<std::string> FHeld;
};

TConsole& Console();

// One subcommand: its parser and what runs when the user chose it.
struct TCommand {
    CLI::App* App = nullptr;
    std::function<int()> Run;
};

// A subcommand with the shared footer (exit codes).
CLI::App* AddCommand(CLI::App& AParent, const std::string& AName, const std::string& ADescription);

// An existing input file as an absolute path; raises EUsageError naming the file otherwise.
std::string ExistingFile(const std::string& APath, const std::string& AWhat);
// A path made absolute against the current folder, not checked.
std::string AbsolutePath(const std::string& APath);

// --var NAME=VALUE for this run only: sets the variable whose name is NAME, or $(NAME) when
// NAME alone is not one; adds it otherwise (a bare NAME as $(NAME)). Raises EUsageError for a
// setting without '=' or without a name.
void ApplyVariableOverrides(TProjectConfig& AConfig, const std::vector<std::string>& ASettings);
// The help text of --var.
extern const char* const VarOptionHelp;

// The IDE version to use: the one given, else the newest installed, else "21.0".
std::string ChooseIDEVersion(const std::string& AGiven);

// Registration of the subcommands, one file each (icons and launch share pictures_command.cpp,
// built only with Qt: VELTOSDK_HAVE_PICTURES).
TCommand RegisterApplyCommand(CLI::App& AApp);
TCommand RegisterBundlesCommand(CLI::App& AApp);
TCommand RegisterPreviewCommand(CLI::App& AApp);
TCommand RegisterCheckCommand(CLI::App& AApp);
TCommand RegisterRJarCommand(CLI::App& AApp);
TCommand RegisterDoctorCommand(CLI::App& AApp);
TCommand RegisterIconsCommand(CLI::App& AApp);
TCommand RegisterLaunchCommand(CLI::App& AApp);

} // namespace velto::cli
