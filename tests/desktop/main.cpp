#include <QApplication>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "desktop/dialogs.h"

// One QApplication for all window tests; no dialog ever waits for a person, and the engine's
// registry stand-in and log stay in a throw-away folder.
int main(int argc, char* argv[]) {
    // Offscreen unless QT_QPA_PLATFORM or -platform says otherwise. Given as an argument, since
    // Wine does not hand QT_* variables of the Linux side to Windows programs.
    std::vector<char*> args(argv, argv + argc);
    bool platformGiven = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i)
        platformGiven = platformGiven || std::strcmp(argv[i], "-platform") == 0;
    char platformOption[] = "-platform";
    char offscreen[] = "offscreen";
    if (!platformGiven)
        args.insert(args.begin() + 1, {platformOption, offscreen});
    int qtArgc = static_cast<int>(args.size());
    args.push_back(nullptr);

    QTemporaryDir sandbox;
    qputenv("VELTOSDK_REGISTRY", (sandbox.path() + "/HKCU.reg").toUtf8());
    qputenv("VELTOSDK_LOG_DIR", (sandbox.path() + "/log/").toUtf8());
    QApplication app(qtArgc, args.data());
    velto::TDialogSeam::SetHeadless(true);
    velto::InstallEngineMessageBoxHandler();
    ::testing::InitGoogleTest(&qtArgc, args.data());
    return RUN_ALL_TESTS();
}
