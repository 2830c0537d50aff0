// Saves a picture of the window per tab page, for the README:
//
//   veltosdk_screenshots OUTPUT_DIR [PROJECT_FILE]
//
// The window starts in English on a throw-away app folder; with PROJECT_FILE, that project is the
// one chosen. Pictures are named by tab order and page, 01-deploy-rules.png and so on. Run it with
// QT_QPA_PLATFORM=offscreen to need no display.

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

#include "common/lang.h"
#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "desktop/dialogs.h"
#include "desktop/stavro_form.h"

namespace {

// Picture names of the tab pages; a page missing here is named after its object name.
const std::map<QString, QString> PageSlugs = {
    {QStringLiteral("tsDeployConfig"), QStringLiteral("deploy-rules")},
    {QStringLiteral("tsVariable"), QStringLiteral("sdk-variables")},
    {QStringLiteral("tsAndroidManifestConfig"), QStringLiteral("android-manifest")},
    {QStringLiteral("tsAndroidJar"), QStringLiteral("android-jars")},
    {QStringLiteral("tsIOSConfig"), QStringLiteral("ios")},
    {QStringLiteral("tsIconConfig"), QStringLiteral("icons")},
    {QStringLiteral("TabSheet1"), QStringLiteral("batch-sdks")},
    {QStringLiteral("tsWeiXinJar"), QStringLiteral("jar-builder")},
};

QString PageSlug(const QWidget* APage) {
    const auto found = PageSlugs.find(APage->objectName());
    return found != PageSlugs.end() ? found->second : APage->objectName().toLower();
}

void Settle() {
    // Layouts and pending paints run from the event loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: veltosdk_screenshots OUTPUT_DIR [PROJECT_FILE]\n");
        return 2;
    }
    const QString outDir = QFileInfo(args[1]).absoluteFilePath();
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    QTemporaryDir appDir;
    if (!appDir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    // Neither the user's IDE settings nor a dialog waiting for a click may end up in the
    // pictures.
    if (qEnvironmentVariableIsEmpty("VELTOSDK_REGISTRY"))
        qputenv("VELTOSDK_REGISTRY", appDir.filePath(QStringLiteral("HKCU.reg")).toUtf8());
    velto::TDialogSeam::SetHeadless(true);

    QString project;
    if (args.size() == 3) {
        project = QDir::toNativeSeparators(QFileInfo(args[2]).absoluteFilePath());
        // The project history as the window writes it: ANSI, CR LF, most recent first.
        velto::WriteFileAtomic(
            appDir.filePath(QStringLiteral("ProjectHistory.txt")).toStdString(),
            velto::EncodeText(velto::JoinLinesCRLF({project.toStdString()}),
                              velto::TTextEncoding::ANSI));
    }

    velto::LangKind = velto::lkEN;
    velto::TfrmStavro window(appDir.path());
    if (auto* english = window.findChild<QRadioButton*>(QStringLiteral("RadioButton2")))
        english->click();
    if (auto* projects = window.findChild<QComboBox*>(QStringLiteral("edtProjectFilePath"));
        projects && !project.isEmpty()) {
        const int index = projects->findText(project);
        if (index >= 0)
            projects->setCurrentIndex(index);
    }
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pcClient"));
    if (!pages) {
        std::fprintf(stderr, "the window has no pcClient\n");
        return 1;
    }
    window.show();
    Settle();

    int saved = 0;
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i))
            continue;
        pages->setCurrentIndex(i);
        Settle();
        const QString file = QStringLiteral("%1/%2-%3.png")
                                 .arg(outDir)
                                 .arg(saved + 1, 2, 10, QLatin1Char('0'))
                                 .arg(PageSlug(pages->widget(i)));
        if (!window.grab().save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s  (%s)\n", qPrintable(file), qPrintable(pages->tabText(i)));
        ++saved;
    }
    for (const QString& message : velto::TMessageDialog::ShownMessages())
        std::fprintf(stderr, "the window said: %s\n", qPrintable(message));
    if (saved == 0) {
        std::fprintf(stderr, "no tab page is visible\n");
        return 1;
    }
    return 0;
}
