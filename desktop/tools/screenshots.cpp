// Saves pictures of the window for the README: one per tab page, then the window's feedback (the
// message pane after Process Config, the progress dialog of an icon run, an error box):
//
//   veltosdk_screenshots OUTPUT_DIR [PROJECT_FILE [CONFIG_FILE]]
//
// The window starts in English on a throw-away app folder. PROJECT_FILE's folder is copied to a
// folder of the same name in the system's temporary folder (/tmp/VeltoDemo for the demo), so the
// pictures show a short path and the runs never touch the original; CONFIG_FILE is copied into it
// and opened. Without PROJECT_FILE only the tab pages are saved. Pictures are numbered in the order
// taken and named by what they show, 01-deploy-rules.png and so on. Run it with
// QT_QPA_PLATFORM=offscreen to need no display.

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include "common/lang.h"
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

// Marks a project copy as this tool's, so a later run may replace it; a folder without it is
// somebody's own and stays untouched.
const char* const CopyMark = ".veltosdk_screenshots";

QString PageSlug(const QWidget* APage) {
    const auto found = PageSlugs.find(APage->objectName());
    return found != PageSlugs.end() ? found->second : APage->objectName().toLower();
}

void Settle() {
    // Layouts and pending paints run from the event loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

template <typename T> T* Child(const QWidget& AWindow, const char* AName) {
    auto* child = AWindow.findChild<T*>(QString::fromLatin1(AName));
    if (!child)
        throw std::runtime_error(std::string("the window has no ") + AName);
    return child;
}

void ShowPage(const QWidget& AWindow, const char* APage) {
    auto* pages = Child<QTabWidget>(AWindow, "pcClient");
    pages->setCurrentWidget(Child<QWidget>(AWindow, APage));
    Settle();
}

// A copy of the project's folder that is removed again when the pictures are taken.
class TProjectCopy {
public:
    explicit TProjectCopy(const QString& AProjectFile) {
        namespace fs = std::filesystem;
        const QFileInfo project(AProjectFile);
        const fs::path source = project.absolutePath().toStdString();
        FDir =
            (QDir::tempPath() + QLatin1Char('/') + project.absoluteDir().dirName()).toStdString();
        if (fs::exists(FDir)) {
            if (!fs::exists(FDir / CopyMark))
                throw std::runtime_error(FDir.string() +
                                         " exists and was not made by this tool; move it away");
            fs::remove_all(FDir);
        }
        // The mark comes first, so a copy that breaks off halfway is still known as ours.
        fs::create_directories(FDir);
        std::FILE* mark = std::fopen((FDir / CopyMark).c_str(), "wb");
        if (!mark)
            throw std::runtime_error("cannot write in " + FDir.string());
        std::fclose(mark);
        try {
            fs::copy(source, FDir, fs::copy_options::recursive);
        } catch (...) {
            std::error_code ignored;
            fs::remove_all(FDir, ignored);
            throw;
        }
        FProject = QString::fromStdString((FDir / project.fileName().toStdString()).string());
    }
    ~TProjectCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(FDir, ignored);
    }
    TProjectCopy(const TProjectCopy&) = delete;
    TProjectCopy& operator=(const TProjectCopy&) = delete;

    QString Project() const { return FProject; }
    QString File(const QString& AName) const {
        return QString::fromStdString((FDir / AName.toStdString()).string());
    }

private:
    std::filesystem::path FDir;
    QString FProject;
};

// Takes the pictures in order and numbers them.
class TShots {
public:
    explicit TShots(QString AOutDir) : FOutDir(std::move(AOutDir)) {}

    void Save(const QPixmap& APicture, const QString& ASlug, const QString& AWhat) {
        const QString file = QStringLiteral("%1/%2-%3.png")
                                 .arg(FOutDir)
                                 .arg(++FCount, 2, 10, QLatin1Char('0'))
                                 .arg(ASlug);
        if (APicture.isNull() || !APicture.save(file, "PNG"))
            throw std::runtime_error("cannot write " + file.toStdString());
        std::printf("%s  (%s)\n", qPrintable(file), qPrintable(AWhat));
    }
    int Count() const { return FCount; }

private:
    QString FOutDir;
    int FCount = 0;
};

// The window with a dialog drawn over it where the dialog stands; offscreen, every top-level
// widget is drawn on its own, and there is no frame, so the dialog gets a thin border.
QPixmap WindowWithDialog(QWidget& AWindow, QWidget& ADialog) {
    QPixmap picture = AWindow.grab();
    const QPixmap dialog = ADialog.grab();
    QPoint at = ADialog.geometry().topLeft() - AWindow.geometry().topLeft();
    const QRect inside = QRect(QPoint(1, 1), picture.size() - QSize(2, 2));
    if (!inside.contains(QRect(at, dialog.size())))
        at = QPoint((picture.width() - dialog.width()) / 2,
                    (picture.height() - dialog.height()) / 2);
    QPainter painter(&picture);
    painter.drawPixmap(at, dialog);
    painter.setPen(AWindow.palette().color(QPalette::Dark));
    painter.drawRect(QRect(at - QPoint(1, 1), dialog.size() + QSize(1, 1)));
    return picture;
}

// A plain app icon for the icon run to work on.
QString WriteDemoIcon(const QString& AFile) {
    QImage icon(512, 512, QImage::Format_ARGB32);
    icon.fill(QColor(0x1E, 0x6F, 0xC8));
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF5, 0xA6, 0x23));
    painter.drawEllipse(QRect(96, 96, 320, 320));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(220);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(icon.rect(), Qt::AlignCenter, QStringLiteral("V"));
    painter.end();
    if (!icon.save(AFile, "PNG"))
        throw std::runtime_error("cannot write " + AFile.toStdString());
    return AFile;
}

void Click(const QWidget& AWindow, const char* AButton) {
    Child<QPushButton>(AWindow, AButton)->click();
    Settle();
}

void SaveTabPages(QWidget& AWindow, TShots& AShots) {
    auto* pages = Child<QTabWidget>(AWindow, "pcClient");
    int saved = 0;
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i))
            continue;
        pages->setCurrentIndex(i);
        Settle();
        AShots.Save(AWindow.grab(), PageSlug(pages->widget(i)), pages->tabText(i));
        ++saved;
    }
    if (saved == 0)
        throw std::runtime_error("no tab page is visible");
}

// The deployment page after Process Config, its done line in the message pane.
void SaveProcessConfig(velto::TfrmStavro& AWindow, TShots& AShots) {
    ShowPage(AWindow, "tsDeployConfig");
    auto* log = Child<QPlainTextEdit>(AWindow, "memLog");
    log->clear();
    const int errors = static_cast<int>(velto::TMessageDialog::ShownErrors().size());
    Click(AWindow, "btnProcessConfigToProject");
    if (velto::TMessageDialog::ShownErrors().size() != static_cast<qsizetype>(errors))
        throw std::runtime_error("Process Config failed: " +
                                 velto::TMessageDialog::ShownErrors().back().toStdString());
    if (log->toPlainText().isEmpty())
        throw std::runtime_error("Process Config left no line in the message pane");
    AShots.Save(AWindow.grab(), QStringLiteral("process-config"),
                QStringLiteral("after Process Config"));
}

// The icon run's progress dialog over the picture page, taken once a third of the pictures are
// written; the run then goes on to its end.
void SaveIconProgress(velto::TfrmStavro& AWindow, TShots& AShots, const QString& AIcon) {
    ShowPage(AWindow, "tsIconConfig");
    velto::TFileDialog::SetNextFileName(AIcon);
    Click(AWindow, "btnSelectProjectIcon");
    QPixmap picture;
    const QMetaObject::Connection hook = QObject::connect(
        &AWindow, &velto::TfrmStavro::PictureWritten, &AWindow, [&](int ADone, int ATotal) {
            auto* dialog =
                AWindow.findChild<QProgressDialog*>(QStringLiteral("dlgPictureProgress"));
            if (!picture.isNull() || !dialog || !dialog->isVisible() || ADone * 3 < ATotal)
                return;
            picture = WindowWithDialog(AWindow, *dialog);
        });
    Click(AWindow, "btnGenerateProjectIconEverySize");
    QObject::disconnect(hook);
    if (picture.isNull())
        throw std::runtime_error("the icon run ended before its progress dialog could be taken");
    AShots.Save(picture, QStringLiteral("icon-progress"), QStringLiteral("icons being written"));
}

// The box an engine error ends a command with, here from the deployment page's Process on a
// project file that is not well-formed XML.
void SaveErrorBox(velto::TfrmStavro& AWindow, TShots& AShots, const QString& AProject) {
    ShowPage(AWindow, "tsDeployConfig");
    QFile project(AProject);
    if (!project.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        project.write("<Project><PropertyGroup>\r\n") < 0)
        throw std::runtime_error("cannot write " + AProject.toStdString());
    project.close();
    const auto errors = velto::TMessageDialog::ShownErrors().size();
    Click(AWindow, "btnProcessDeployConfig");
    const QStringList shown = velto::TMessageDialog::ShownErrors();
    if (shown.size() == errors)
        throw std::runtime_error("Process on a broken project showed no error");
    const auto box = velto::TMessageDialog::MakeBox(&AWindow, velto::TMessageDialog::TKind::Error,
                                                    shown[errors]);
    box->show();
    Settle();
    AShots.Save(WindowWithDialog(AWindow, *box), QStringLiteral("error-box"),
                QStringLiteral("an error box"));
    box->close();
}

int Run(const QStringList& AArgs) {
    const QString outDir = QFileInfo(AArgs[1]).absoluteFilePath();
    if (!QDir().mkpath(outDir))
        throw std::runtime_error("cannot create " + outDir.toStdString());

    QTemporaryDir appDir;
    if (!appDir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // Neither the user's IDE settings nor a dialog waiting for a click may end up in the
    // pictures.
    if (qEnvironmentVariableIsEmpty("VELTOSDK_REGISTRY"))
        qputenv("VELTOSDK_REGISTRY", appDir.filePath(QStringLiteral("HKCU.reg")).toUtf8());
    velto::TDialogSeam::SetHeadless(true);

    std::unique_ptr<TProjectCopy> copy;
    if (AArgs.size() >= 3)
        copy = std::make_unique<TProjectCopy>(AArgs[2]);

    velto::LangKind = velto::lkEN;
    velto::TfrmStavro window(appDir.path());
    Child<QRadioButton>(window, "RadioButton2")->click();
    window.show();
    Settle();
    // As a user would: open the configuration, then choose the project.
    if (copy && AArgs.size() >= 4) {
        const QString config = copy->File(QFileInfo(AArgs[3]).fileName());
        // A configuration kept in the project's folder came along with it.
        if (!QFileInfo::exists(config) && !QFile::copy(AArgs[3], config))
            throw std::runtime_error("cannot copy " + AArgs[3].toStdString());
        velto::TFileDialog::SetNextFileName(config);
        Click(window, "btnOpenConfig");
    }
    if (copy) {
        velto::TFileDialog::SetNextFileName(copy->Project());
        Click(window, "btnSelectProject");
    }

    TShots shots(outDir);
    SaveTabPages(window, shots);
    if (copy) {
        SaveProcessConfig(window, shots);
        SaveIconProgress(window, shots, WriteDemoIcon(copy->File(QStringLiteral("icon.png"))));
    }
    // Whatever the window said while the pictures were taken, for whoever runs this; the error
    // box's error is asked for and left out.
    for (const QString& message : velto::TMessageDialog::ShownMessages())
        std::fprintf(stderr, "the window said: %s\n", qPrintable(message));
    if (copy)
        SaveErrorBox(window, shots, copy->Project());
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr,
                     "usage: veltosdk_screenshots OUTPUT_DIR [PROJECT_FILE [CONFIG_FILE]]\n");
        return 2;
    }
    try {
        return Run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltosdk_screenshots: %s\n", e.what());
        return 1;
    }
}
