// VeltoSDKHelper: generates a project's R.jar from the command line, for a build step.
//
//   VeltoSDKHelper [project.dproj]
//   VeltoSDKHelper --help | -h | --version
//
// Works for the Android platform with the Android SDK settings of IDE version 21.0, prints the
// tools' output on standard output and logs to log/VeltoUI <date>.log beside the program (in the
// per-user state folder when installed, see LogFilesDir). A
// relative project path is taken from the current folder; without one, a sample project is tried.
// Exit codes, so that a build step can stop on a failure:
//   0  the R.jar was built, or the app's resources were unchanged, or no project was given and
//      the sample project does not exist
//   1  the generation failed; the printed texts say why
//   2  the given project file does not exist (one line on standard error)
//   3  an unexpected error, printed as "Class: message" on standard output

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "deployment/deployment.h"

namespace {

enum TExitCode { ecDone = 0, ecGenerationFailed = 1, ecNoProject = 2, ecError = 3 };

// The sample project tried when no path is given.
const char* const DefaultProjectFilePath =
    "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\Projects\\VeltoSDKDemo\\VeltoSDKDemo.dproj";

const char* const Usage =
    "Usage: VeltoSDKHelper [project.dproj]\n"
    "Generates the R.jar of a Delphi project's Android aars and adds it to the project.\n"
    "\n"
    "  project.dproj  the project file (a relative path is taken from the current folder)\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "Exit codes: 0 built or unchanged, 1 generation failed, 2 project file not found,\n"
    "3 unexpected error.\n";

void PrintLine(const std::string& AText) {
    std::fprintf(stdout, "%s\n", AText.c_str());
    std::fflush(stdout);
}

std::string AbsolutePath(const std::string& APath) {
    if (velto::IsAbsolutePath(APath))
        return APath;
    std::error_code ec;
    const std::filesystem::path absolute =
        std::filesystem::absolute(velto::ToNativePath(APath), ec);
    return ec ? APath : velto::FromNativePath(absolute.lexically_normal());
}

} // namespace

int main(int argc, char** argv) {
    using namespace velto;
    const std::vector<std::string> args = CommandLineArgumentsUtf8(argc, argv);
    const std::string option = args.size() > 1 ? args[1] : "";
    if (option == "--help" || option == "-h") {
        std::fputs(Usage, stdout);
        return ecDone;
    }
    if (option == "--version") {
        PrintLine(std::string("VeltoSDKHelper ") + VELTOSDK_VERSION);
        return ecDone;
    }

    // A build step must never wait for a click: message boxes go to standard error.
    SetMessageBoxHandler([](const std::string& AText) {
        std::fprintf(stderr, "%s\n", AText.c_str());
        std::fflush(stderr);
    });
    try {
        std::string AParams;
        for (const std::string& arg : args)
            AParams += arg + " ";
        GetGlobalLog().SetIsWriteLog(true);
        HandleException(nullptr, AParams);

        std::string AProjectFilePath = option;
        const bool given = !AProjectFilePath.empty();
        if (!given)
            AProjectFilePath = DefaultProjectFilePath;
        else
            AProjectFilePath = AbsolutePath(AProjectFilePath);
        if (!FileExists(AProjectFilePath)) {
            if (!given)
                return ecDone;
            std::fprintf(stderr, "VeltoSDKHelper: project file '%s' does not exist\n",
                         AProjectFilePath.c_str());
            return ecNoProject;
        }
        return GenerateProject_R_Java_Jar(AProjectFilePath, "Android", "21.0",
                                          ConsoleOutputReceiver())
                   ? ecDone
                   : ecGenerationFailed;
    } catch (const EVeltoError& e) {
        PrintLine(e.ClassName() + ": " + e.what());
    } catch (const std::exception& e) {
        PrintLine(std::string("Exception: ") + e.what());
    }
    return ecError;
}
