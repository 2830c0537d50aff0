/*
 * Starts the desktop program: sets the application version, the desktop file name and the themed
 * window icon, installs the engine's message-box handler, then shows the main window and runs Qt's
 * event loop.
 */
#include <QApplication>
#include <QIcon>

#include "desktop/dialogs.h"
#include "desktop/stavro_form.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(VELTOSDK_VERSION));
    // The installed launcher and icon (packaging/veltosdk-stavro.*), for the desktop's task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral("veltosdk-stavro"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("veltosdk-stavro")));
    velto::InstallEngineMessageBoxHandler();
    velto::TfrmStavro frmStavro;
    frmStavro.show();
    return QApplication::exec();
}
