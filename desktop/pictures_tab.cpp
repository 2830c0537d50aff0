// The icon and launch picture tab: one chosen icon and one chosen launch picture become every
// picture file the project's icon and launch-image properties name, written beside the project.

#include "desktop/pictures_tab.h"

#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/dialogs.h"
#include "desktop/form_rows.h"
#include "desktop/form_text.h"
#include "desktop/window_context.h"
#include "pictures/picture_run.h"
#include "pictures/picture_tools.h"

namespace velto {

namespace {

// The filter has the form "description|patterns", the form TFileDialog takes; both select dialogs
// below use it with *.png as the default extension.
const QString PictureFileFilter =
    QStringLiteral("图片文件(*.png;*.jpg;*.jpeg;*.bmp;*.gif)|*.png;*.jpg;*.jpeg;*.bmp;*.gif");

// The colours of the background list, white first.
const std::pair<const char*, QRgb> BackColors[] = {
    {"White", 0xFFFFFF},  {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000},
    {"Olive", 0x808000},  {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},
    {"Gray", 0x808080},   {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},
    {"Yellow", 0xFFFF00}, {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},
};

// A stretched picture view inside a white frame of the given size.
QLabel* MakePictureView(const char* AName, int AWidth, int AHeight) {
    // The fixed size is the frame; setScaledContents stretches any loaded pixmap to it, and the
    // white window colour fills the frame until a picture is shown.
    auto* view = MakeNamed<QLabel>(AName);
    view->setFixedSize(AWidth, AHeight);
    view->setScaledContents(true);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    return view;
}

// Raises an EConvertError whose message is the text, quoted by QuotedStr, followed by "is not a
// valid" and the kind, such as "integer value" or "floating point value"; it never returns.
[[noreturn]] void RaiseConvertError(const QString& AText, const char* AKind) {
    throw EVeltoError("EConvertError", QuotedStr(S(AText)) + " is not a valid " + AKind);
}

// The picture a preview shows; the previous one stays when the file cannot be read.
void LoadPreview(QLabel* AView, const QString& AFileName) {
    // pixmap.load fails on a missing or unreadable file, and the throw comes before setPixmap, so
    // the view keeps its old picture.
    QPixmap pixmap;
    if (!pixmap.load(AFileName))
        throw EVeltoError("EInvalidGraphic", "Cannot load picture " + QuotedStr(S(AFileName)));
    AView->setPixmap(pixmap);
}

} // namespace

// Each MakeButton object name below must match a key in the ConnectCommands table further down,
// because commands are bound by name; the tab's own name is "tsIconConfig".
TPicturesTab::TPicturesTab(TWindowContext& AContext) : TFormTab(AContext, "tsIconConfig") {
    auto* layout = new QVBoxLayout(this);

    imgProjectIcon = MakePictureView("imgProjectIcon", 144, 144);
    edtIconCornerSizePercent = MakeEdit("edtIconCornerSizePercent", QStringLiteral("0"));
    layout->addLayout(Row(
        {MakeLabel("lblAppIconHint"), imgProjectIcon, MakeButton("btnSelectProjectIcon"),
         MakeLabel("lblIconCornerSize", QStringLiteral("圆角角度尺寸百分比(0.15)")),
         edtIconCornerSizePercent, MakeButton("btnGenerateProjectIconEverySize"),
         MakeButton("btnProcessProjectIcon"), MakeButton("Button5", QStringLiteral("Button5"))}));

    imgProjectLaunchImage = MakePictureView("imgProjectLaunchImage", 160, 240);
    layout->addLayout(Row({MakeLabel("lblAppLaunchImageHint"), imgProjectLaunchImage,
                           MakeButton("btnSelectProjectLaunchImage"),
                           MakeButton("btnGenerateProjectLaunchImageEverySize"),
                           MakeButton("btnProcessProjectLaunchImage"),
                           MakeButton("Button4", QStringLiteral("Button4"))}));

    // 960 is the starting base height that the combine command reads; the edit accepts any text
    // and is checked only when the command runs.
    edtScaleBaseHeight = MakeEdit("edtScaleBaseHeight", QStringLiteral("960"));
    cmbProjectLaunchBackColor = MakeNamed<QComboBox>("cmbProjectLaunchBackColor");
    // Each item's data is the QColor built from its QRgb value; cmbProjectLaunchBackColorClick
    // reads that data back to fill the code box.
    for (const auto& [name, rgb] : BackColors)
        cmbProjectLaunchBackColor->addItem(QString::fromLatin1(name), QColor(rgb));
    cmbProjectLaunchBackColor->setCurrentIndex(0);
    edtProjectLaunchBackColor = MakeEdit("edtProjectLaunchBackColor");
    // Room for the eight digits of a code such as FF000080.
    edtProjectLaunchBackColor->setMinimumWidth(
        edtProjectLaunchBackColor->fontMetrics().horizontalAdvance(QStringLiteral("FF000080")) +
        24);
    layout->addLayout(Row({MakeLabel("lblLaunchImageScaleBaseHeightHint"), edtScaleBaseHeight,
                           MakeLabel("lblLaunchImageBackColorHint"), cmbProjectLaunchBackColor,
                           MakeLabel("lblBackColorHexCodeHint"), edtProjectLaunchBackColor,
                           MakeButton("btnCombineLaunchImageByBackColor")}));
    layout->addStretch(1);

    // Every entry routes the named button's click to the member function through the shared window
    // context.
    FContext.ConnectCommands<TPicturesTab>(
        *this,
        {
            {"btnSelectProjectIcon", &TPicturesTab::btnSelectProjectIconClick},
            {"btnSelectProjectLaunchImage", &TPicturesTab::btnSelectProjectLaunchImageClick},
            {"btnGenerateProjectIconEverySize",
             &TPicturesTab::btnGenerateProjectIconEverySizeClick},
            {"btnGenerateProjectLaunchImageEverySize",
             &TPicturesTab::btnGenerateProjectLaunchImageEverySizeClick},
            {"btnCombineLaunchImageByBackColor",
             &TPicturesTab::btnCombineLaunchImageByBackColorClick},
            {"btnProcessProjectIcon", &TPicturesTab::btnProcessProjectIconClick},
            {"btnProcessProjectLaunchImage", &TPicturesTab::btnProcessProjectLaunchImageClick},
            {"Button4", &TPicturesTab::Button4Click},
            {"Button5", &TPicturesTab::Button5Click},
        });
    // A change of list item refills the hex code box; it goes through FContext.Guarded like the
    // button commands.
    connect(cmbProjectLaunchBackColor, &QComboBox::currentIndexChanged, this,
            [this] { FContext.Guarded([this] { cmbProjectLaunchBackColorClick(); }); });
    // The code box shows the colour the list starts with.
    cmbProjectLaunchBackColorClick();
}

// The folder the Button4 and Button5 test commands write to; callers append a bare file name, so
// the trailing delimiter is required.
QString TPicturesTab::PictureTestDir() {
#ifdef _WIN32
    return QStringLiteral("C:\\");
#else
    return QDir::tempPath() + QLatin1Char('/');
#endif
}

// An empty name means the dialog was cancelled, and nothing changes.
void TPicturesTab::btnSelectProjectIconClick() {
    const QString file =
        TFileDialog::GetOpenFileName(FContext.Window(), PictureFileFilter, QStringLiteral("*.png"));
    if (file.isEmpty())
        return;
    // Stored before LoadPreview, which can throw, so Button5 still gets the dialog's file when its
    // preview fails; FProjectIconFileName is set only once the preview has loaded.
    FIconDialogFileName = file;
    LoadPreview(imgProjectIcon, file);
    FProjectIconFileName = file;
}

// Same as the icon command, except that no dialog name is kept: a picture that fails to load
// leaves both the preview and FProjectLaunchImageFileName as they were.
void TPicturesTab::btnSelectProjectLaunchImageClick() {
    const QString file =
        TFileDialog::GetOpenFileName(FContext.Window(), PictureFileFilter, QStringLiteral("*.png"));
    if (file.isEmpty())
        return;
    LoadPreview(imgProjectLaunchImage, file);
    FProjectLaunchImageFileName = file;
}

// APicture.empty() is tested before FileExists, so an empty name gives the message without
// touching the file system.
std::string TPicturesTab::PictureSaveDir(const std::string& APicture, const char* AEnglishMessage) {
    const std::string project = S(FContext.ProjectFilePath());
    if (!FileExists(project) || APicture.empty() || !FileExists(APicture)) {
        TMessageDialog::ShowMessage(
            FContext.Window(), Q(GetLangString({"工程文件或图片文件不存在", AEnglishMessage})));
        return {};
    }
    // The result is the folder part of the project path, which all three generate commands use as
    // the folder to write into.
    return ExtractFilePath(project);
}

// total is the job count, which the progress range and the final message both use.
void TPicturesTab::RunPictureJobs(const char* AButton, const std::string& ASaveDir,
                                  const std::vector<TPictureJob>& AJobs) {
    const int total = static_cast<int>(AJobs.size());
    // The dialog is window-modal and appears at once (minimum duration 0); auto-reset and
    // auto-close are off, so it stays up when the value reaches the maximum, and the code closes
    // it itself.
    QProgressDialog progress(FContext.Window());
    progress.setObjectName(QStringLiteral("dlgPictureProgress"));
    progress.setWindowTitle(FContext.Window()->windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButtonText(Q(GetLangString({"取消", "Cancel"})));
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(0);
    progress.setRange(0, total);
    progress.setValue(0);

    TPictureRunObserver observer;
    // Each job's start puts its name, after a localised prefix, in the dialog's label.
    observer.Started = [&progress](const TPictureJob& AJob) {
        progress.setLabelText(
            Q(GetLangString({"正在生成图片: ", "Writing picture: "}) + AJob.Name));
    };
    // Each finished picture moves the bar and emits PictureWritten; returning false after Cancel
    // is pressed tells the run to stop.
    observer.Written = [this, &progress](int ADone, int ATotal) {
        progress.setValue(ADone);
        emit PictureWritten(ADone, ATotal);
        return !progress.wasCanceled();
    };
    TPictureRunResult result;
    // An error from the run closes the dialog before it is rethrown, so the modal dialog never
    // outlives a failed run.
    try {
        result = velto::RunPictureJobs(AJobs, observer);
    } catch (...) {
        progress.close();
        throw;
    }
    progress.close();
    const int done = result.Done;

    // The message starts with the button's current caption, so it is worded in the current
    // language.
    const std::string command = FContext.ButtonCaption(AButton) + ": ";
    const std::string dir = FromNativePath(ToNativePath(ASaveDir));
    // A run that ends with fewer pictures written than jobs is reported as cancelled, for example
    // "cancelled, 3 of 10 pictures written to" followed by the folder.
    if (done < total)
        FContext.DoRecordDeployConfigLog(
            command + GetLangString({"已取消, " + std::to_string(done) + "/" +
                                         std::to_string(total) + "张图片已写入" + dir,
                                     "cancelled, " + std::to_string(done) + " of " +
                                         std::to_string(total) + " pictures written to " + dir}));
    else
        FContext.DoRecordDeployConfigLog(
            command + GetLangString({std::to_string(done) + "张图片已写入" + dir,
                                     std::to_string(done) + " pictures written to " + dir}));
}

// Uses the file whose preview loaded, not the last file the dialog returned.
void TPicturesTab::btnGenerateProjectIconEverySizeClick() {
    const std::string icon = S(FProjectIconFileName);
    const std::string saveDir = PictureSaveDir(icon, "Project file or immage file is not exist");
    if (saveDir.empty())
        return;
    bool ok = false;
    // Parsed with the default locale's decimal separator; text that does not parse, such as an
    // empty box, means a corner size of 0 (square corners) and raises no error, unlike Button5.
    double cornerSize = QLocale().toDouble(edtIconCornerSizePercent->text(), &ok);
    if (!ok)
        cornerSize = 0;
    RunPictureJobs("btnGenerateProjectIconEverySize", saveDir,
                   ProjectIconJobs(icon, saveDir, cornerSize));
}

void TPicturesTab::btnGenerateProjectLaunchImageEverySizeClick() {
    const std::string launch = S(FProjectLaunchImageFileName);
    const std::string saveDir = PictureSaveDir(launch, "Project file or immage file is not exist");
    if (saveDir.empty())
        return;
    RunPictureJobs("btnGenerateProjectLaunchImageEverySize", saveDir,
                   ProjectLaunchImageJobs(launch, saveDir));
}

// A list item with no valid colour data leaves the code box alone.
void TPicturesTab::cmbProjectLaunchBackColorClick() {
    const QColor color = cmbProjectLaunchBackColor->currentData().value<QColor>();
    if (!color.isValid())
        return;
    // Writes "FF" and then the red, green and blue bytes as upper-case hex; Maroon (0x800000)
    // becomes FF800000.
    edtProjectLaunchBackColor->setText(QStringLiteral("FF%1%2%3")
                                           .arg(color.red(), 2, 16, QLatin1Char('0'))
                                           .arg(color.green(), 2, 16, QLatin1Char('0'))
                                           .arg(color.blue(), 2, 16, QLatin1Char('0'))
                                           .toUpper());
}

void TPicturesTab::btnCombineLaunchImageByBackColorClick() {
    const QString code = edtProjectLaunchBackColor->text();
    if (code.isEmpty()) {
        TMessageDialog::ShowMessage(
            FContext.Window(), Q(GetLangString({"请先指定颜色", "Please select color first"})));
        return;
    }
    // Reads the two hex digits at AFrom; a code that is too short gives fewer digits, which fail
    // to parse and raise EConvertError with the digits after a '$'.
    const auto hexByte = [&code](qsizetype AFrom) {
        const QString digits = code.mid(AFrom, 2);
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        if (!ok)
            RaiseConvertError(QLatin1Char('$') + digits, "integer value");
        return static_cast<TPictureColor>(value);
    };
    // The first two digits are skipped, and red goes in the low byte: "FF112233" gives 0x11 +
    // (0x22 << 8) + (0x33 << 16) = 0x332211.
    const TPictureColor color = hexByte(2) + (hexByte(4) << 8) + (hexByte(6) << 16);
    bool ok = false;
    // The base height must be a whole number; the colour and height are checked before the project
    // and picture, so bad input raises even when no project is chosen.
    const int baseHeight = edtScaleBaseHeight->text().toInt(&ok);
    if (!ok)
        RaiseConvertError(edtScaleBaseHeight->text(), "integer value");

    const std::string launch = S(FProjectLaunchImageFileName);
    const std::string saveDir = PictureSaveDir(launch, "Project file or image file is not exist");
    if (saveDir.empty())
        return;
    RunPictureJobs("btnCombineLaunchImageByBackColor", saveDir,
                   ProjectCombinedLaunchImageJobs(launch, saveDir, color, baseHeight));
}

// Points the project file's icon properties at the pictures; whether the project exists is left to
// ProjectConfig.
void TPicturesTab::btnProcessProjectIconClick() {
    FContext.ProjectConfig().SaveProjectIconToProject(S(FContext.ProjectFilePath()));
}

void TPicturesTab::btnProcessProjectLaunchImageClick() {
    FContext.ProjectConfig().SaveProjectLaunchImageToProject(S(FContext.ProjectFilePath()));
}

// Unlike the generate command, a corner size that does not parse raises EConvertError.
void TPicturesTab::Button5Click() {
    bool ok = false;
    const double cornerSize = QLocale().toDouble(edtIconCornerSizePercent->text(), &ok);
    if (!ok)
        RaiseConvertError(edtIconCornerSizePercent->text(), "floating point value");
    // Takes FIconDialogFileName, so it works from the last file the dialog returned even if its
    // preview failed.
    CornerPicture(S(FIconDialogFileName), S(PictureTestDir()), "test.png", cornerSize);
    FContext.DoRecordDeployConfigLog("Button5: " + GetLangString({"已写入", "written to "}) +
                                     S(PictureTestDir()) + "test.png");
}

void TPicturesTab::Button4Click() {
    // Cuts the current launch picture to the given 1080 by 1400 size into temp.png in the test
    // folder.
    CutPicture(S(FProjectLaunchImageFileName), 1080, 1400, S(PictureTestDir()), "temp.png");
    FContext.DoRecordDeployConfigLog("Button4: " + GetLangString({"已写入", "written to "}) +
                                     S(PictureTestDir()) + "temp.png");
}

} // namespace velto
