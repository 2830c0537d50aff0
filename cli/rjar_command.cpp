// rjar: the R.jar of a project's aars, as VeltoSDKHelper makes it, with the IDE version and
// platform to choose and exit codes for a build step.

#include "cli/cli.h"
#include "deployment/deployment.h"

namespace velto::cli {

// The shared TArgs outlives this call through the run lambda. Platform starts as "Android", and
// the check accepts only Android or Android64.
TCommand RegisterRJarCommand(CLI::App& AApp) {
    struct TArgs {
        std::string Project, Version, Platform = "Android";
    };
    auto args = std::make_shared<TArgs>();
    CLI::App* command = AddCommand(
        AApp, "rjar",
        "Generate the R.jar of the project's unpacked aars from its Release build and add it to "
        "the project; skipped when the built resources did not change");
    command->add_option("PROJECT", args->Project, "The project file (.dproj)")->required();
    command->add_option("--ide-version", args->Version,
                        "IDE version whose Android SDK settings are used (default: the newest "
                        "installed)");
    command->add_option("--platform", args->Platform, "Android platform of the build")
        ->capture_default_str()
        ->check(CLI::IsMember({"Android", "Android64"}));
    return {command, [args] {
                const std::string project = ExistingFile(args->Project, "project file");
                // Clears problems counted by anything before this run, so the check below covers
                // only the generation.
                Console().Reset();
                const bool done = GenerateProject_R_Java_Jar(
                    project, args->Platform, ChooseIDEVersion(args->Version),
                    [](const std::string&, const std::string& ATag, const std::string& AOutput) {
                        Console().EngineMessage(ATag.empty() ? AOutput : ATag + ":" + AOutput);
                    });
                // Success needs both a true result and no problem reported meanwhile. Otherwise
                // the messages held back during the run are released before the failure code is
                // returned.
                if (done && Console().ProblemCount() == 0)
                    return ecDone;
                Console().ReleaseHeldMessages();
                return ecFailed;
            }};
}

} // namespace velto::cli
