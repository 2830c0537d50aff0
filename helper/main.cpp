// VeltoSDKHelper: generates a project's R.jar from the command line, for a build step.
//
//   VeltoSDKHelper [project.dproj]
//
// Works for the Android platform with the Android SDK settings of IDE version 21.0, prints the
// tools' output on standard output and logs to log/VeltoUI <date>.log beside the program. The
// exit code is 0 whatever happens; the printed texts say what went wrong.

#include <cstdio>
#include <exception>
#include <string>

#include "common/base_log.h"
#include "common/command_line.h"
#include "common/error.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "deployment/r_jar.h"

namespace {

// The sample project tried when no path is given.
const char* const DefaultProjectFilePath =
    "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\Projects\\VeltoSDKDemo\\VeltoSDKDemo.dproj";

void PrintLine(const std::string& AText) {
    std::fprintf(stdout, "%s\n", AText.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    using namespace velto;
    // A build step must never wait for a click: message boxes go to standard error.
    SetMessageBoxHandler([](const std::string& AText) {
        std::fprintf(stderr, "%s\n", AText.c_str());
        std::fflush(stderr);
    });
    try {
        std::string AParams;
        for (int i = 0; i < argc; ++i)
            AParams += std::string(argv[i]) + " ";
        GetGlobalLog().SetIsWriteLog(true);
        HandleException(nullptr, AParams);

        std::string AProjectFilePath = argc > 1 ? argv[1] : "";
        if (AProjectFilePath.empty())
            AProjectFilePath = DefaultProjectFilePath;
        if (FileExists(AProjectFilePath))
            GenerateProject_R_Java_Jar(AProjectFilePath, "Android", "21.0", ConsoleOutputReceiver());
    } catch (const EVeltoError& e) {
        PrintLine(e.ClassName() + ": " + e.what());
    } catch (const std::exception& e) {
        PrintLine(std::string("Exception: ") + e.what());
    }
    return 0;
}
