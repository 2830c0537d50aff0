// The icon and launch picture tab: one chosen icon and one chosen launch picture become every
// picture file the project's icon and launch-image properties name, written beside the project.

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>
#include <deque>
#include <exception>

#include "common/error.h"
#include "common/lang.h"
#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "deployment/project_config.h"
#include "desktop/dialogs.h"
#include "desktop/form_text.h"
#include "desktop/picture_tools.h"
#include "desktop/stavro_form.h"

namespace velto {

namespace {

// Shared by the icon and launch picture pickers; the text before '|' is the caption and the
// patterns after it are what the dialog matches.
const QString PictureFileFilter =
    QStringLiteral("图片文件(*.png;*.jpg;*.jpeg;*.bmp;*.gif)|*.png;*.jpg;*.jpeg;*.bmp;*.gif");

// One square icon file of Size pixels, named Size, Separator, Size and .png when FixedName is
// empty, e.g. {48, "_", ""} gives 48_48.png, while {83, "x", "83.5x83.5.png"} keeps its fixed
// name; 83x83.png is also written by a later entry.
struct TIconEntry {
    int Size;
    const char* Separator;
    const char* FixedName; // empty: named by its size
};

// Every icon the project's properties name, and a few more sizes the stores ask for.
const TIconEntry IconList[] = {
    {24, "_", ""},
    {36, "_", ""},
    {48, "_", ""},
    {72, "_", ""},
    {96, "_", ""},
    {28, "x", ""},
    {29, "x", ""},
    {32, "x", ""},
    {36, "x", ""},
    {40, "x", ""},
    {48, "x", ""},
    {50, "x", ""},
    {57, "x", ""},
    {58, "x", ""},
    {60, "x", ""},
    {72, "x", ""},
    {76, "x", ""},
    {80, "x", ""},
    {83, "x", "83.5x83.5.png"},
    {87, "x", ""},
    {96, "x", ""},
    {100, "x", ""},
    {108, "x", ""},
    {114, "x", ""},
    {120, "x", ""},
    {144, "x", ""},
    {152, "x", ""},
    {180, "x", ""},
    {83, "x", ""},
    {167, "x", ""},
};

// The notification icons of the Getui push SDK, inside its resource folders in the project.
const char* const PushSDKDirs[] = {
    "GetuiPushSDK\\Android_2_10_2\\res\\",
    "GetuiPushSDK\\Android_4_3_2\\res\\",
    "GetuiPushSDK\\Android_2_13_0_0\\res\\",
};

// One notification icon: File is relative to a folder of PushSDKDirs and the picture is a
// Size-by-Size square, e.g. drawable-mdpi\push.png is 64 by 64.
struct TPushIcon {
    const char* File;
    int Size;
};

// Each entry is written once per folder of PushSDKDirs, so these 10 entries make 30 files.
const TPushIcon PushIcons[] = {
    {"drawable-hdpi\\push.png", 96},    {"drawable-hdpi\\push_small.png", 36},
    {"drawable-ldpi\\push.png", 48},    {"drawable-ldpi\\push_small.png", 18},
    {"drawable-mdpi\\push.png", 64},    {"drawable-mdpi\\push_small.png", 24},
    {"drawable-xhdpi\\push.png", 128},  {"drawable-xhdpi\\push_small.png", 48},
    {"drawable-xxhdpi\\push.png", 192}, {"drawable-xxhdpi\\push_small.png", 72},
};

// A size in pixels; LaunchName turns it into a file name, e.g. {640, 960} into 640x960.png.
struct TLaunchSize {
    int Width;
    int Height;
};

// Android splash pictures are always stretched.
const TLaunchSize AndroidLaunchSizes[] = {{426, 320}, {470, 320}, {640, 480}, {960, 720}};

// Used by both the plain stretch and the background colour combine; portrait and landscape forms
// are separate entries, such as 1242x2208 and 2208x1242.
const TLaunchSize IOSLaunchSizes[] = {
    {320, 480},   {640, 960},   {640, 1136},  {750, 1334},  {1242, 2208}, {2208, 1242},
    {2048, 1536}, {2048, 1496}, {1536, 2048}, {1496, 2048}, {1536, 2008}, {1024, 768},
    {1024, 748},  {768, 1024},  {768, 1004},  {1136, 640},  {1334, 750},  {828, 1792},
    {1792, 828},  {1125, 2436}, {2436, 1125}, {1242, 2688}, {2688, 1242}, {1668, 2224},
    {2224, 1668}, {1668, 2388}, {2388, 1668}, {2048, 2732}, {2732, 2048},
};

// The colours of the background list, white first.
const std::pair<const char*, QRgb> BackColors[] = {
    {"White", 0xFFFFFF},  {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000},
    {"Olive", 0x808000},  {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},
    {"Gray", 0x808080},   {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},
    {"Yellow", 0xFFFF00}, {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},
};

// Creates a widget with no parent and gives it the object name that findChild later finds it by;
// whatever layout or parent it joins takes ownership.
template <typename T> T* MakeNamed(const char* AName) {
    auto* widget = new T;
    widget->setObjectName(QString::fromLatin1(AName));
    return widget;
}

// A stretched picture view inside a white frame of the given size.
QLabel* MakePictureView(const char* AName, int AWidth, int AHeight) {
    auto* view = MakeNamed<QLabel>(AName);
    view->setFixedSize(AWidth, AHeight);
    view->setScaledContents(true);
    // Without auto-fill the white Window colour would not paint, so the frame would not show white
    // before a picture is chosen.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    return view;
}

// Adds the widgets left to right in the given order; the closing stretch keeps them packed at the
// left rather than spread over the row.
QHBoxLayout* PictureRow(std::initializer_list<QWidget*> AWidgets) {
    auto* layout = new QHBoxLayout;
    for (QWidget* widget : AWidgets)
        layout->addWidget(widget);
    layout->addStretch(1);
    return layout;
}

// Throws an EVeltoError of kind EConvertError naming the quoted text and the kind of value, e.g.
// abc and "integer value".
[[noreturn]] void RaiseConvertError(const QString& AText, const char* AKind) {
    throw EVeltoError("EConvertError", QuotedStr(S(AText)) + " is not a valid " + AKind);
}

// The picture a preview shows; the previous one stays when the file cannot be read.
void LoadPreview(QLabel* AView, const QString& AFileName) {
    // load fails on a missing or unreadable file, so the throw comes before setPixmap and the view
    // keeps its old picture.
    QPixmap pixmap;
    if (!pixmap.load(AFileName))
        throw EVeltoError("EInvalidGraphic", "Cannot load picture " + QuotedStr(S(AFileName)));
    AView->setPixmap(pixmap);
}

} // namespace

// Builds three rows on one page: the icon, the launch picture, and the launch background settings;
// widgets the commands read are kept in members, the buttons are found later by object name.
QWidget* TfrmStavro::CreateIconTab() {
    auto* page = MakeNamed<QWidget>("tsIconConfig");
    auto* layout = new QVBoxLayout(page);
    // A caption left out leaves the button's text empty; only the two test buttons get their names
    // as captions.
    const auto button = [](const char* AName, const QString& ACaption = QString()) -> QWidget* {
        auto* b = MakeNamed<QPushButton>(AName);
        b->setText(ACaption);
        return b;
    };
    const auto label = [](const char* AName, const QString& ACaption = QString()) -> QWidget* {
        auto* l = MakeNamed<QLabel>(AName);
        l->setText(ACaption);
        return l;
    };

    // A 144 by 144 frame; the chosen icon is stretched into it.
    imgProjectIcon = MakePictureView("imgProjectIcon", 144, 144);
    edtIconCornerSizePercent = MakeNamed<QLineEdit>("edtIconCornerSizePercent");
    // Holds a fraction such as 0.15, parsed with QLocale by the icon generator and Button5Click.
    edtIconCornerSizePercent->setText(QStringLiteral("0"));
    layout->addLayout(PictureRow(
        {label("lblAppIconHint"), imgProjectIcon, button("btnSelectProjectIcon"),
         label("lblIconCornerSize", QStringLiteral("圆角角度尺寸百分比(0.15)")),
         edtIconCornerSizePercent, button("btnGenerateProjectIconEverySize"),
         button("btnProcessProjectIcon"), button("Button5", QStringLiteral("Button5"))}));

    imgProjectLaunchImage = MakePictureView("imgProjectLaunchImage", 160, 240);
    layout->addLayout(PictureRow(
        {label("lblAppLaunchImageHint"), imgProjectLaunchImage,
         button("btnSelectProjectLaunchImage"), button("btnGenerateProjectLaunchImageEverySize"),
         button("btnProcessProjectLaunchImage"), button("Button4", QStringLiteral("Button4"))}));

    edtScaleBaseHeight = MakeNamed<QLineEdit>("edtScaleBaseHeight");
    // The default base height passed to CombineSizePictureByBackColor; it must parse as an integer
    // when combining.
    edtScaleBaseHeight->setText(QStringLiteral("960"));
    cmbProjectLaunchBackColor = MakeNamed<QComboBox>("cmbProjectLaunchBackColor");
    // Each item keeps its QColor as item data, which cmbProjectLaunchBackColorClick reads back.
    for (const auto& [name, rgb] : BackColors)
        cmbProjectLaunchBackColor->addItem(QString::fromLatin1(name), QColor(rgb));
    // Adding the first item already selected index 0 before any handler was connected, so the code
    // box stays empty until the explicit call after ConnectPictureCommands.
    cmbProjectLaunchBackColor->setCurrentIndex(0);
    edtProjectLaunchBackColor = MakeNamed<QLineEdit>("edtProjectLaunchBackColor");
    // Room for the eight digits of a code such as FF000080.
    edtProjectLaunchBackColor->setMinimumWidth(
        edtProjectLaunchBackColor->fontMetrics().horizontalAdvance(QStringLiteral("FF000080")) +
        24);
    layout->addLayout(PictureRow({label("lblLaunchImageScaleBaseHeightHint"), edtScaleBaseHeight,
                                  label("lblLaunchImageBackColorHint"), cmbProjectLaunchBackColor,
                                  label("lblBackColorHexCodeHint"), edtProjectLaunchBackColor,
                                  button("btnCombineLaunchImageByBackColor")}));
    // Pushes the three rows to the top of the page.
    layout->addStretch(1);
    // Must run after every row is added, since it looks the buttons up as children of the page
    // that imgProjectIcon sits on.
    ConnectPictureCommands();
    // The code box shows the colour the list starts with.
    cmbProjectLaunchBackColorClick();
    return page;
}

// Wires each button by object name to its handler, each call run inside Guarded; the names here
// must match those given in CreateIconTab.
void TfrmStavro::ConnectPictureCommands() {
    using THandler = void (TfrmStavro::*)();
    const std::pair<const char*, THandler> commands[] = {
        {"btnSelectProjectIcon", &TfrmStavro::btnSelectProjectIconClick},
        {"btnSelectProjectLaunchImage", &TfrmStavro::btnSelectProjectLaunchImageClick},
        {"btnGenerateProjectIconEverySize", &TfrmStavro::btnGenerateProjectIconEverySizeClick},
        {"btnGenerateProjectLaunchImageEverySize",
         &TfrmStavro::btnGenerateProjectLaunchImageEverySizeClick},
        {"btnCombineLaunchImageByBackColor", &TfrmStavro::btnCombineLaunchImageByBackColorClick},
        {"btnProcessProjectIcon", &TfrmStavro::btnProcessProjectIconClick},
        {"btnProcessProjectLaunchImage", &TfrmStavro::btnProcessProjectLaunchImageClick},
        {"Button4", &TfrmStavro::Button4Click},
        {"Button5", &TfrmStavro::Button5Click},
    };
    // The tab page owns every control of the tab by now.
    const QWidget* page = imgProjectIcon->parentWidget();
    for (const auto& [name, handler] : commands) {
        auto* button = page->findChild<QPushButton*>(QString::fromLatin1(name));
        // A structured binding cannot be captured directly before C++20, so handler is copied into
        // the lambda by an init-capture.
        connect(button, &QPushButton::clicked, this,
                [this, handler = handler] { Guarded([this, handler] { (this->*handler)(); }); });
    }
    // Picking from the list rewrites the code box; typing a code does not change the list.
    connect(cmbProjectLaunchBackColor, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { cmbProjectLaunchBackColorClick(); }); });
}

// Output folder of the two test buttons: the root of drive C on Windows, the system temporary
// folder elsewhere, ending in a separator so a file name can be appended.
QString TfrmStavro::PictureTestDir() {
#ifdef _WIN32
    return QStringLiteral("C:\\");
#else
    return QDir::tempPath() + QLatin1Char('/');
#endif
}

void TfrmStavro::btnSelectProjectIconClick() {
    const QString file =
        TFileDialog::GetOpenFileName(this, PictureFileFilter, QStringLiteral("*.png"));
    if (file.isEmpty())
        return;
    // Stored before the preview loads, so Button5Click sees this name even when LoadPreview
    // throws; the name the generator uses changes only after a successful load.
    FIconDialogFileName = file;
    LoadPreview(imgProjectIcon, file);
    FProjectIconFileName = file;
}

void TfrmStavro::btnSelectProjectLaunchImageClick() {
    const QString file =
        TFileDialog::GetOpenFileName(this, PictureFileFilter, QStringLiteral("*.png"));
    if (file.isEmpty())
        return;
    // The launch picture name is kept only when its preview loaded.
    LoadPreview(imgProjectLaunchImage, file);
    FProjectLaunchImageFileName = file;
}

// Returns the project file's folder, or an empty string after showing a message when the project
// file or picture is missing; every caller stops on empty.
std::string TfrmStavro::PictureSaveDir(const std::string& APicture, const char* AEnglishMessage) {
    const std::string project = S(ProjectFilePath());
    if (!FileExists(project) || APicture.empty() || !FileExists(APicture)) {
        TMessageDialog::ShowMessage(this, Q(GetLangString({"工程文件或图片文件不存在", AEnglishMessage})));
        return {};
    }
    return ExtractFilePath(project);
}

void TfrmStavro::RunPictureJobs(const char* AButton, const std::string& ASaveDir,
                                const std::vector<TPictureJob>& AJobs) {
    const int total = static_cast<int>(AJobs.size());
    // Modal to this window only; with autoReset and autoClose off it stays open at its final value
    // until close below.
    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("dlgPictureProgress"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButtonText(Q(GetLangString({"取消", "Cancel"})));
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(0);
    progress.setRange(0, total);
    progress.setValue(0);

    // The GUI thread hands out the pictures, at most one per worker at a time, so that Cancel
    // takes effect before the next picture is started.
    QThreadPool pool;
    // At least one worker even where idealThreadCount reports 0 or less.
    pool.setMaxThreadCount(std::max(QThread::idealThreadCount(), 1));
    QEventLoop loop;
    size_t next = 0;
    int running = 0;
    int done = 0;
    std::exception_ptr error;
    // Declared before it is defined because finished calls it and the jobs it starts call
    // finished.
    std::function<void()> startMore;
    // A modal progress dialog handles events in setValue, where the next results may arrive:
    // they wait in a queue, so pictures are counted one after the other.
    std::deque<std::exception_ptr> results;
    bool counting = false;
    // Runs on the GUI thread once per finished picture; a failure keeps only the first error,
    // which stops further starts, and a success advances the count and the progress bar.
    const auto finished = [&](std::exception_ptr AError) {
        results.push_back(AError);
        if (counting)
            return;
        counting = true;
        while (!results.empty()) {
            const std::exception_ptr result = results.front();
            results.pop_front();
            // running counts pictures started but not yet reported; failures count down too, so
            // the wait can end.
            --running;
            if (result) {
                if (!error)
                    error = result;
                continue;
            }
            ++done;
            progress.setValue(done);
            emit PictureWritten(done, total);
        }
        counting = false;
        // Refills free workers, or quits the loop when nothing is left running.
        startMore();
    };
    startMore = [&] {
        // Stops starting pictures once one failed or Cancel was pressed; pictures already running
        // still finish and report. With 4 workers and 10 jobs, each result frees a slot for the
        // next job.
        while (running < pool.maxThreadCount() && next < AJobs.size() && !error &&
               !progress.wasCanceled()) {
            const TPictureJob& job = AJobs[next++];
            ++running;
            progress.setLabelText(
                Q(GetLangString({"正在生成图片: ", "Writing picture: "}) + job.Name));
            // The job, progress and finished are captured by reference; they all outlive the
            // workers because waitForDone below returns only after every task ended.
            pool.start([&job, &progress, &finished] {
                std::exception_ptr failure;
                try {
                    job.Write();
                } catch (...) {
                    failure = std::current_exception();
                }
                // The result travels through the GUI thread's event queue with progress as
                // context, so finished never runs on a worker thread.
                QMetaObject::invokeMethod(
                    &progress, [&finished, failure] { finished(failure); }, Qt::QueuedConnection);
            });
        }
        // Ends the wait once nothing runs; with an empty job list loop.exec is never entered and
        // the log says 0 pictures.
        if (running == 0)
            loop.quit();
    };
    startMore();
    if (running > 0)
        loop.exec();
    // Every worker has posted its result by now; this waits for their tasks to return.
    pool.waitForDone();
    progress.close();
    // The first failure is thrown after the dialog closed, and no log line is written.
    if (error)
        std::rethrow_exception(error);

    const auto* button = findChild<QPushButton*>(QString::fromLatin1(AButton));
    // Log lines start with the button caption, or with the object name when no such button is
    // found.
    const std::string command = (button ? S(button->text()) : std::string(AButton)) + ": ";
    const std::string dir = FromNativePath(ToNativePath(ASaveDir));
    // Only Cancel leaves done below total here, since an error was rethrown above.
    if (done < total)
        DoRecordDeployConfigLog(
            command + GetLangString({"已取消, " + std::to_string(done) + "/" +
                                         std::to_string(total) + "张图片已写入" + dir,
                                     "cancelled, " + std::to_string(done) + " of " +
                                         std::to_string(total) + " pictures written to " + dir}));
    else
        DoRecordDeployConfigLog(
            command + GetLangString({std::to_string(done) + "张图片已写入" + dir,
                                     std::to_string(done) + " pictures written to " + dir}));
}

// Queues one job per IconList entry into the project folder and one per notification icon into
// each push folder, all from the same icon and corner size.
void TfrmStavro::btnGenerateProjectIconEverySizeClick() {
    const std::string icon = S(FProjectIconFileName);
    const std::string saveDir = PictureSaveDir(icon, "Project file or immage file is not exist");
    if (saveDir.empty())
        return;
    bool ok = false;
    // Unlike Button5Click, text that does not parse quietly becomes 0 here instead of raising an
    // error.
    double cornerSize = QLocale().toDouble(edtIconCornerSizePercent->text(), &ok);
    if (!ok)
        cornerSize = 0;
    std::vector<TPictureJob> jobs;
    for (const TIconEntry& e : IconList) {
        const std::string name =
            *e.FixedName ? std::string(e.FixedName)
                         : std::to_string(e.Size) + e.Separator + std::to_string(e.Size) + ".png";
        jobs.push_back({name, [=] {
                            SizePicture(icon, e.Size, e.Size, saveDir, e.Separator, e.FixedName,
                                        cornerSize);
                        }});
    }
    for (const char* dir : PushSDKDirs)
        for (const TPushIcon& p : PushIcons) {
            const std::string path = saveDir + dir + p.File;
            // Made here, so that no two workers race to create the same folder.
            ForceDirectories(ExtractFilePath(path));
            // The job name is the relative path, shown in the progress label while it is written.
            jobs.push_back({std::string(dir) + p.File,
                            [=] { SizePicture(icon, p.Size, p.Size, path, "x", "", cornerSize); }});
        }
    RunPictureJobs("btnGenerateProjectIconEverySize", saveDir, jobs);
}

namespace {

std::string LaunchName(int AWidth, int AHeight) {
    return std::to_string(AWidth) + "x" + std::to_string(AHeight) + ".png";
}

} // namespace

// Every Android and iOS size is a plain stretch of the launch picture, with corner size 0.
void TfrmStavro::btnGenerateProjectLaunchImageEverySizeClick() {
    const std::string launch = S(FProjectLaunchImageFileName);
    const std::string saveDir = PictureSaveDir(launch, "Project file or immage file is not exist");
    if (saveDir.empty())
        return;
    std::vector<TPictureJob> jobs;
    // The jobs capture by value, so each keeps its own size, file and folder after this method
    // returns.
    const auto stretch = [&](const TLaunchSize& s) {
        jobs.push_back({LaunchName(s.Width, s.Height),
                        [=] { SizePicture(launch, s.Width, s.Height, saveDir, "x", "", 0); }});
    };
    for (const TLaunchSize& s : AndroidLaunchSizes)
        stretch(s);
    for (const TLaunchSize& s : IOSLaunchSizes)
        stretch(s);
    RunPictureJobs("btnGenerateProjectLaunchImageEverySize", saveDir, jobs);
}

void TfrmStavro::cmbProjectLaunchBackColorClick() {
    const QColor color = cmbProjectLaunchBackColor->currentData().value<QColor>();
    if (!color.isValid())
        return;
    // Always eight upper-case hex digits with FF first, e.g. Maroon 0x800000 gives FF800000.
    edtProjectLaunchBackColor->setText(QStringLiteral("FF%1%2%3")
                                           .arg(color.red(), 2, 16, QLatin1Char('0'))
                                           .arg(color.green(), 2, 16, QLatin1Char('0'))
                                           .arg(color.blue(), 2, 16, QLatin1Char('0'))
                                           .toUpper());
}

// Unlike the plain generator, the iOS sizes are combined with the background colour and base
// height; the Android sizes are still stretched.
void TfrmStavro::btnCombineLaunchImageByBackColorClick() {
    const QString code = edtProjectLaunchBackColor->text();
    if (code.isEmpty()) {
        TMessageDialog::ShowMessage(
            this, Q(GetLangString({"请先指定颜色", "Please select color first"})));
        return;
    }
    // Reads two hex digits from AFrom; a code too short gives an empty or one-digit piece, and a
    // piece that is not hex raises an error.
    const auto hexByte = [&code](qsizetype AFrom) {
        const QString digits = code.mid(AFrom, 2);
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        if (!ok)
            RaiseConvertError(QLatin1Char('$') + digits, "integer value");
        return static_cast<TPictureColor>(value);
    };
    // Skips the first two digits and puts the next pair in the lowest byte: FF800000 gives 0x80 +
    // (0x00 << 8) + (0x00 << 16) = 0x000080.
    const TPictureColor color = hexByte(2) + (hexByte(4) << 8) + (hexByte(6) << 16);
    bool ok = false;
    const int baseHeight = edtScaleBaseHeight->text().toInt(&ok);
    if (!ok)
        RaiseConvertError(edtScaleBaseHeight->text(), "integer value");

    // The colour and height are checked before the files, so a bad code or height raises an error
    // even when no picture was chosen.
    const std::string launch = S(FProjectLaunchImageFileName);
    const std::string saveDir = PictureSaveDir(launch, "Project file or image file is not exist");
    if (saveDir.empty())
        return;
    std::vector<TPictureJob> jobs;
    for (const TLaunchSize& s : AndroidLaunchSizes)
        jobs.push_back({LaunchName(s.Width, s.Height),
                        [=] { SizePicture(launch, s.Width, s.Height, saveDir, "x", "", 0); }});
    for (const TLaunchSize& s : IOSLaunchSizes)
        jobs.push_back({LaunchName(s.Width, s.Height), [=] {
                            CombineSizePictureByBackColor(launch, color, baseHeight, s.Width,
                                                          s.Height, saveDir, "x");
                        }});
    RunPictureJobs("btnCombineLaunchImageByBackColor", saveDir, jobs);
}

void TfrmStavro::btnProcessProjectIconClick() {
    // Writes the icon settings into the project through the configuration; no picture is generated
    // here.
    FProjectConfig->SaveProjectIconToProject(S(ProjectFilePath()));
}

void TfrmStavro::btnProcessProjectLaunchImageClick() {
    FProjectConfig->SaveProjectLaunchImageToProject(S(ProjectFilePath()));
}

// Writes one rounded-corner test picture, test.png, from the last icon picked in the dialog into
// PictureTestDir; unparsable corner text raises an error.
void TfrmStavro::Button5Click() {
    bool ok = false;
    const double cornerSize = QLocale().toDouble(edtIconCornerSizePercent->text(), &ok);
    if (!ok)
        RaiseConvertError(edtIconCornerSizePercent->text(), "floating point value");
    CornerPicture(S(FIconDialogFileName), S(PictureTestDir()), "test.png", cornerSize);
    DoRecordDeployConfigLog("Button5: " + GetLangString({"已写入", "written to "}) +
                            S(PictureTestDir()) + "test.png");
}

void TfrmStavro::Button4Click() {
    // Cuts the launch picture to 1080 by 1400 and writes it as temp.png in PictureTestDir.
    CutPicture(S(FProjectLaunchImageFileName), 1080, 1400, S(PictureTestDir()), "temp.png");
    DoRecordDeployConfigLog("Button4: " + GetLangString({"已写入", "written to "}) +
                            S(PictureTestDir()) + "temp.png");
}

} // namespace velto
