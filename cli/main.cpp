// veltosdk: every engine operation from the command line, for build machines and scripts.
//
//   veltosdk [--lang zh|en] [--quiet] COMMAND ...
//
// Commands: apply, bundles, preview, check, rjar, doctor, and where built with Qt icons and
// launch (each with --help). Exit codes are the same for all: 0 done, 1 a step failed or check
// found problems, 2 bad usage or input, 3 unexpected error.

#include <cstdio>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "deployment/deployment.h"

namespace {

using namespace velto;
using namespace velto::cli;

// Errors that say an input is missing or malformed, rather than that something broke.
bool IsInputError(const EVeltoError& AError) {
    static const std::set<std::string> InputErrors = {
        "EUsageError", "Exception", "EXMLParseError", "EXMLDocError",  "EIniFileError",
        "EJSONError",  "EZipError", "EEncodingError", "ERegistryError"};
    return InputErrors.count(AError.ClassName()) > 0;
}

void PrintError(const std::string& AText) {
    std::fprintf(stderr, "veltosdk: %s\n", AText.c_str());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    // The engine's texts start in the system's language, as in the window.
    LangKind = StartLangKind(GetWindowsLanguage());

    CLI::App app("veltosdk: applies SDK configurations to Delphi projects, and generates their "
                 "R.jar",
                 "veltosdk");
    app.footer(ExitCodesHelp);
    app.set_version_flag("--version", std::string("veltosdk ") + VELTOSDK_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    std::string lang;
    app.add_option("--lang", lang, "Language of the output (default: the system's)")
        ->check(CLI::IsMember({"zh", "en"}));
    app.add_flag("-q,--quiet", Console().Quiet,
                 "Print only problems and the output asked for (diffs, tables, check results)");

    std::vector<TCommand> commands = {
        RegisterApplyCommand(app), RegisterBundlesCommand(app), RegisterPreviewCommand(app),
        RegisterCheckCommand(app), RegisterRJarCommand(app),    RegisterDoctorCommand(app)};
#ifdef VELTOSDK_HAVE_PICTURES
    commands.push_back(RegisterIconsCommand(app));
    commands.push_back(RegisterLaunchCommand(app));
#endif

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? ecDone : ecBadInput;
    }
    if (lang == "zh")
        LangKind = lkZH;
    else if (lang == "en")
        LangKind = lkEN;
    Console().Install();

    try {
        for (const TCommand& command : commands)
            if (command.App->parsed())
                return command.Run();
        return ecBadInput;
    } catch (const EUsageError& e) {
        PrintError(e.what());
        return ecBadInput;
    } catch (const EVeltoError& e) {
        PrintError(e.ClassName() + ": " + e.what());
        return IsInputError(e) ? ecBadInput : ecUnexpected;
    } catch (const std::exception& e) {
        PrintError(std::string("Exception: ") + e.what());
        return ecUnexpected;
    }
}
