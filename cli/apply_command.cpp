// apply and bundles: a whole configuration, or the project's SDK bundles, applied to a project,
// optionally as a dry run and with a diff of what changes.

#include <exception>

#include "cli/cli.h"
#include "cli/run_report.h"
#include "deployment/deployment.h"

namespace velto::cli {

namespace {

// The options that apply and bundles share. CLI11 writes into them while parsing, before the
// command's run function reads them.
struct TApplyOptions {
    bool DryRun = false;
    bool Diff = false;
    bool NoRegistry = false;
    std::vector<std::string> Vars;
};

void AddApplyOptions(CLI::App& ACommand, TApplyOptions& AOptions) {
    ACommand.add_flag("--dry-run", AOptions.DryRun,
                      "Change nothing anywhere: no file, no registry value, no tool run; show "
                      "what a real run would change");
    ACommand.add_flag("--diff", AOptions.Diff,
                      "Print a unified diff of every text file changed (or, with --dry-run, that "
                      "would change) on standard output, for 'patch -p1' in the current folder; "
                      "progress then goes to standard error");
    ACommand.add_flag("--no-registry", AOptions.NoRegistry,
                      "Do not register the iOS frameworks and libraries with the IDE's iOS SDKs");
    // Each --var takes exactly one NAME=VALUE; repeat the option for more settings.
    ACommand.add_option("--var", AOptions.Vars, VarOptionHelp)
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
}

// The project must be readable before the first step runs: the expansion of the rules renames
// resource files before the project is opened, and a project that fails later would leave them
// renamed for nothing.
std::string ReadableProject(const std::string& APath) {
    const std::string project = ExistingFile(APath, "project file");
    // The document is loaded only to see that it reads, then discarded.
    TXMLDocument().LoadFromFile(project);
    return project;
}

void PrepareConfig(TProjectConfig& AConfig, const TApplyOptions& AOptions) {
    // The --var settings are applied to the loaded configuration, so they override its values for
    // this run only.
    ApplyVariableOverrides(AConfig, AOptions.Vars);
    AConfig.FRegisterIOSLibraries = !AOptions.NoRegistry;
}

void PrintReport(const TRunRecord& ARecord, const TApplyOptions& AOptions) {
    // The diff goes out as a result, so it reaches standard output even with --quiet. The summary
    // is progress and is dropped then.
    if (AOptions.Diff)
        Console().Result(RecordDiff(ARecord));
    std::string summary = RecordSummary(ARecord, AOptions.DryRun);
    // Progress adds its own line end, so a trailing one from the summary is removed to avoid an
    // empty line.
    if (!summary.empty() && summary.back() == '\n')
        summary.pop_back();
    Console().Progress(summary);
}

// Runs AStep with every write recorded (kept in memory for a dry run) and reports what changed.
// A step that returns false, or that showed a message box, failed.
int RunRecorded(const TApplyOptions& AOptions, const std::function<bool()>& AStep) {
    // Set before anything prints, so that with --diff no progress line lands in standard output
    // among the diff.
    Console().ProgressToStdErr = AOptions.Diff;
    // The console is shared by all commands. Reset clears the message-box count and held messages
    // so that only this step's are judged.
    Console().Reset();
    bool done = false;
    {
        // The record is printed while the scope is still open, so the report covers every write
        // the step made.
        TRecordingScope scope(AOptions.DryRun);
        try {
            done = AStep();
        } catch (...) {
            // What a real run wrote before the error stays written; say what it was.
            if (!AOptions.DryRun)
                PrintReport(scope.Record(), AOptions);
            throw;
        }
        PrintReport(scope.Record(), AOptions);
    }
    // A step counts as done only if it returned true and showed no message box; a true return with
    // one message box still gives ecFailed.
    if (done && Console().ProblemCount() == 0)
        return ecDone;
    // Messages held back by --quiet explain the failure, so they are written to standard error
    // only on this path.
    Console().ReleaseHeldMessages();
    return ecFailed;
}

} // namespace

TCommand RegisterApplyCommand(CLI::App& AApp) {
    struct TArgs {
        std::string Config, Project;
        TApplyOptions Options;
    };
    // Shared so the parsed values outlive this function: CLI11 writes into them during parsing,
    // and the run function reads them later through its own copy of the pointer.
    auto args = std::make_shared<TArgs>();
    CLI::App* command = AddCommand(
        AApp, "apply",
        "Apply a whole SDK configuration to a project: Deployment entries, manifest, jars and "
        "aars, iOS linker options and plist, then the iOS frameworks with the IDE");
    command->add_option("CONFIG", args->Config, "The SDK configuration (INI file)")->required();
    command->add_option("PROJECT", args->Project, "The project file (.dproj)")->required();
    AddApplyOptions(*command, args->Options);
    return {command, [args] {
                // Both files are checked before anything is loaded, so a missing file is a usage
                // error raised before any step runs.
                const std::string config = ExistingFile(args->Config, "configuration file");
                const std::string project = ReadableProject(args->Project);
                TProjectConfig configuration;
                configuration.LoadFromINI(config);
                PrepareConfig(configuration, args->Options);
                // The step captures configuration and project by reference; this holds because
                // RunRecorded calls it before returning.
                return RunRecorded(args->Options,
                                   [&] { return configuration.ProcessAll(project); });
            }};
}

TCommand RegisterBundlesCommand(CLI::App& AApp) {
    struct TArgs {
        std::string Project;
        std::vector<std::string> Set;
        TApplyOptions Options;
    };
    auto args = std::make_shared<TArgs>();
    CLI::App* command = AddCommand(
        AApp, "bundles",
        "Apply every SDK bundle the project's enabled-SDK list names (PROJECT.VeltoSDKConfig), "
        "in list order; or, with --set, write that list");
    command->add_option("PROJECT", args->Project, "The project file (.dproj)")->required();
    CLI::Option* set =
        command
            ->add_option("--set", args->Set,
                         "Write the enabled-SDK list: the SDK bundle folders below the project's "
                         "folder, in order (none: an empty list); nothing is applied")
            ->expected(0, CLI::detail::expected_max_vector_size)
            ->type_name("NAME...");
    AddApplyOptions(*command, args->Options);
    return {command, [args, set] {
                const std::string project = ReadableProject(args->Project);
                // --set may take no names, and its count shows it was given, so a bare 'bundles P
                // --set' takes this branch with Set empty and writes an empty list.
                if (set->count() > 0 || !args->Set.empty())
                    return RunRecorded(args->Options, [&] {
                        SaveEnabledSDKS(project, args->Set);
                        return true;
                    });
                // Without --set, a missing list is a usage error, raised before any recording
                // starts.
                const std::string list = EnabledSDKsFilePath(project);
                if (!FileExists(list))
                    throw EUsageError("enabled-SDK list '" + list +
                                      "' does not exist; write it with: bundles PROJECT --set "
                                      "NAME...");
                return RunRecorded(args->Options, [&] {
                    // A bundle's configuration handed to this callback gets the --var overrides
                    // and the registry choice, as apply's configuration does.
                    return ProcessEnabledSDKS(project, list, [&](TProjectConfig& AConfig) {
                        PrepareConfig(AConfig, args->Options);
                    });
                });
            }};
}

} // namespace velto::cli
