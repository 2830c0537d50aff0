#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "desktop/dialogs.h"

// One QApplication for all window tests; no dialog ever waits for a person, and the engine's
// registry stand-in and log stay in a throw-away folder.
int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir sandbox;
    qputenv("VELTOSDK_REGISTRY", (sandbox.path() + "/HKCU.reg").toUtf8());
    qputenv("VELTOSDK_LOG_DIR", (sandbox.path() + "/log/").toUtf8());
    QApplication app(argc, argv);
    velto::TDialogSeam::SetHeadless(true);
    velto::InstallEngineMessageBoxHandler();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
