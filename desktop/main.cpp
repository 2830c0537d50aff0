#include <QApplication>

#include "desktop/dialogs.h"
#include "desktop/stavro_form.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    velto::InstallEngineMessageBoxHandler();
    velto::TfrmStavro frmStavro;
    frmStavro.show();
    return QApplication::exec();
}
