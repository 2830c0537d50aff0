// The picture tab driven through the real window: pictures chosen through the dialog seam, the
// generated files checked against the names the project's icon and launch properties use.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "common/lang.h"
#include "desktop/dialogs.h"
#include "desktop/stavro_form.h"
#include "support/temp_dir.h"
#include "support/widget_finder.h"

namespace velto {
namespace {

namespace fs = std::filesystem;

// Read-only sample projects. Tests copy what they change.
const fs::path FixturesDir = VELTOSDK_FIXTURES_DIR;

// Each test copies MobileApp.dproj into a temporary project folder and points a fresh English
// window at it. Pictures go beside the copy, and the copy's properties say which names and sizes
// to expect.
class PictureTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FAppDir.isValid());
        TDialogSeam::Reset();
        FSavedLang = LangKind;
        LangKind = lkEN;
        fs::copy_file(FixturesDir / "projects" / "MobileApp.dproj",
                      FProjectDir.Path() / "MobileApp.dproj");
        FForm = std::make_unique<TfrmStavro>(FAppDir.path());
        Find<QComboBox>("edtProjectFilePath")
            ->setEditText(QString::fromStdString(FProjectDir.File("MobileApp.dproj")));
        // Messages from building the window are dropped, so ShownMessages holds only what the test
        // caused.
        TMessageDialog::ClearShownMessages();
    }
    void TearDown() override {
        // The window goes before the language and dialog seam are restored.
        FForm.reset();
        LangKind = FSavedLang;
        TDialogSeam::Reset();
    }

    template <typename T> T* Find(const char* AName) const { return test::Find<T>(*FForm, AName); }
    void Click(const char* AButton) const { test::Click(*FForm, AButton); }
    QString LastLogLine() const { return test::LastLogLine(*FForm); }
    // The project's folder as the done lines name it, with the system's delimiters.
    QString ProjectDirText() const {
        // A '/' is appended before converting, so the text ends with the system's delimiter:
        // /tmp/p gives /tmp/p/.
        return QDir::toNativeSeparators(QString::fromStdString(FProjectDir.Path().string()) +
                                        QLatin1Char('/'));
    }

    // A picture outside the project folder, chosen through the given select button.
    QString Choose(const char* ASelectButton, int AWidth, int AHeight, const QColor& AColor,
                   const char* AName = "pick.png") const {
        // The picture is a solid colour and saved in the app folder, outside the project, then
        // handed to the next file dialog. EXPECT is used instead of ASSERT because ASSERT can only
        // return from void functions.
        QImage image(AWidth, AHeight, QImage::Format_ARGB32);
        image.fill(AColor);
        const QString path = FAppDir.path() + QLatin1Char('/') + QLatin1String(AName);
        EXPECT_TRUE(image.save(path));
        TFileDialog::SetNextFileName(path);
        Click(ASelectButton);
        return path;
    }
    QImage Picture(const QString& ARelative) const {
        // Relative to the project folder. A missing file gives a null image, whose size matches no
        // expected size.
        return QImage(QString::fromStdString(FProjectDir.File(ARelative.toStdString())));
    }
    // The picture file names the project's properties hold, e.g. "36x36.png" or "24_24.png".
    QStringList PropertyPictureNames() const {
        const QString text =
            QString::fromStdString(test::ReadBytes(FProjectDir.Path() / "MobileApp.dproj"));
        // Matches elements whose tag starts with Android_, iPhone_ or iPad_ and captures their
        // text. Several properties may name one file, hence removeDuplicates.
        static const QRegularExpression property(
            QStringLiteral("<(?:Android|iPhone|iPad)_\\w+>([^<]+)</"));
        QStringList names;
        for (const auto& m : property.globalMatch(text))
            names << m.captured(1);
        names.removeDuplicates();
        return names;
    }
    // Every named file exists beside the project and has the size its name gives.
    void ExpectPropertyPicturesWritten(const QStringList& ANames) const {
        // Digits, then 'x' or '_', then digits. A failed ASSERT here leaves only this helper, and
        // the calling test goes on.
        static const QRegularExpression size(QStringLiteral("^(\\d+)[x_](\\d+)\\.png$"));
        for (const QString& name : ANames) {
            const auto m = size.match(name);
            ASSERT_TRUE(m.hasMatch()) << name.toStdString();
            // The first number is the width and the second the height: 24_24.png must be 24 x 24.
            EXPECT_EQ(Picture(name).size(), QSize(m.captured(1).toInt(), m.captured(2).toInt()))
                << name.toStdString();
        }
    }

    QTemporaryDir FAppDir;
    test::TempDir FProjectDir;
    std::unique_ptr<TfrmStavro> FForm;
    TLangKind FSavedLang = lkEN;
};

TEST_F(PictureTabTest, IconRunWritesEveryIconTheProjectPropertiesName) {
    Choose("btnSelectProjectIcon", 64, 64, Qt::blue);
    // Corner rounding as a fraction of the width: 0.15 of 180 is 27 pixels.
    Find<QLineEdit>("edtIconCornerSizePercent")->setText(QStringLiteral("0.15"));
    Click("btnGenerateProjectIconEverySize");
    Click("btnProcessProjectIcon");
    EXPECT_TRUE(TMessageDialog::ShownMessages().isEmpty());
    // No override cursor must be left on the application stack.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the wait cursor is gone again

    const QStringList names = PropertyPictureNames();
    EXPECT_TRUE(names.contains(QStringLiteral("24_24.png")));
    EXPECT_TRUE(names.contains(QStringLiteral("83x83.png")));
    EXPECT_TRUE(names.contains(QStringLiteral("180x180.png")));
    ExpectPropertyPicturesWritten(names);

    // A fractional name is written at the whole size below it.
    EXPECT_EQ(Picture(QStringLiteral("83.5x83.5.png")).size(), QSize(83, 83));
    // Only the underscore form is written for 24 x 24.
    EXPECT_FALSE(fs::exists(FProjectDir.Path() / "24x24.png"));
    EXPECT_EQ(Picture(QStringLiteral("36_36.png")).size(), QSize(36, 36));
    // Rounded by 0.15 of the width.
    EXPECT_EQ(Picture(QStringLiteral("180x180.png")).pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(Picture(QStringLiteral("180x180.png")).pixelColor(90, 90), QColor(Qt::blue));
    for (const char* dir : {"Android_2_10_2", "Android_4_3_2", "Android_2_13_0_0"}) {
        const QString res = QStringLiteral("GetuiPushSDK/%1/res/").arg(QLatin1String(dir));
        // The push icons go into each of the three SDK folders at fixed sizes, whatever size the
        // source has.
        EXPECT_EQ(Picture(res + "drawable-xxhdpi/push.png").size(), QSize(192, 192)) << dir;
        EXPECT_EQ(Picture(res + "drawable-ldpi/push_small.png").size(), QSize(18, 18)) << dir;
    }
    EXPECT_EQ(LastLogLine(), "Generate every size to project directory: 60 pictures written to " +
                                 ProjectDirText());
}

TEST_F(PictureTabTest, IconRunShowsProgressAndCancelStopsBeforeTheNextPicture) {
    Choose("btnSelectProjectIcon", 64, 64, Qt::blue);
    QList<int> reported;
    // The slot is tied to the window as context and checks the dialog on each report. At the fifth
    // report it clicks the dialog's button, which is Cancel.
    QObject::connect(FForm.get(), &TfrmStavro::PictureWritten, FForm.get(),
                     [this, &reported](int ADone, int ATotal) {
                         reported << ADone;
                         EXPECT_EQ(ATotal, 60);
                         auto* progress = FForm->findChild<QProgressDialog*>("dlgPictureProgress");
                         ASSERT_NE(progress, nullptr);
                         EXPECT_EQ(progress->value(), ADone);
                         EXPECT_TRUE(progress->labelText().startsWith("Writing picture: "));
                         if (ADone == 5)
                             progress->findChild<QPushButton*>()->click();
                     });
    Click("btnGenerateProjectIconEverySize");

    // The pictures being drawn when Cancel was clicked are finished; no other one is started.
    const int workers = std::max(QThread::idealThreadCount(), 1);
    ASSERT_GE(reported.size(), 5);
    EXPECT_LE(reported.size(), 5 + workers - 1);
    // Reports come one at a time and in order: 1, 2, 3 and so on.
    for (int i = 0; i < reported.size(); ++i)
        EXPECT_EQ(reported[i], i + 1);
    // The dialog is gone once the run returns.
    EXPECT_EQ(FForm->findChild<QProgressDialog*>("dlgPictureProgress"), nullptr);

    // Every picture on disk is whole, and no temporary file is left.
    int pictures = 0;
    for (const auto& entry : fs::recursive_directory_iterator(FProjectDir.Path())) {
        // Every file but the copied project counts. A leftover temporary file fails the extension
        // check, and a half-written one fails to load.
        if (!entry.is_regular_file() || entry.path().extension() == ".dproj")
            continue;
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
        EXPECT_FALSE(QImage(QString::fromStdString(entry.path().string())).isNull())
            << entry.path();
        ++pictures;
    }
    // Exactly the reported pictures are on disk, so a report is sent only after its file is whole.
    EXPECT_EQ(pictures, reported.size());
    EXPECT_EQ(LastLogLine(), QStringLiteral("Generate every size to project directory: cancelled, "
                                            "%1 of 60 pictures written to ")
                                     .arg(reported.size()) +
                                 ProjectDirText());
}

TEST_F(PictureTabTest, LaunchRunsWriteEveryLaunchImageTheProjectPropertiesName) {
    Choose("btnSelectProjectLaunchImage", 64, 96, Qt::blue);
    Click("btnGenerateProjectLaunchImageEverySize");
    Click("btnProcessProjectLaunchImage");
    const QStringList names = PropertyPictureNames();
    EXPECT_TRUE(names.contains(QStringLiteral("426x320.png")));
    EXPECT_TRUE(names.contains(QStringLiteral("2732x2048.png")));
    ExpectPropertyPicturesWritten(names);
    EXPECT_EQ(Picture(QStringLiteral("1496x2048.png")).size(), QSize(1496, 2048));
    // Stretched: the whole 2208 x 1242 picture is the source's colour.
    EXPECT_EQ(Picture(QStringLiteral("2208x1242.png")).pixelColor(0, 600), QColor(Qt::blue));

    // Combined on red: iOS pictures keep the proportions, Android ones are still stretched.
    Find<QLineEdit>("edtProjectLaunchBackColor")->setText(QStringLiteral("00FF0000"));
    // A base height equal to the 96-pixel source height.
    Find<QLineEdit>("edtScaleBaseHeight")->setText(QStringLiteral("96"));
    Click("btnCombineLaunchImageByBackColor");
    EXPECT_TRUE(TMessageDialog::ShownMessages().isEmpty());
    ExpectPropertyPicturesWritten(names);
    const QImage wide = Picture(QStringLiteral("2208x1242.png"));
    // Kept in proportion, the 64 x 96 source fills only the middle of 2208 x 1242. The edge shows
    // the background and the centre shows the source.
    EXPECT_EQ(wide.pixelColor(0, 600), QColor(Qt::red));
    EXPECT_EQ(wide.pixelColor(1104, 600), QColor(Qt::blue));
    // Android launch pictures are still stretched over the background, so their edge stays blue.
    EXPECT_EQ(Picture(QStringLiteral("426x320.png")).pixelColor(0, 160), QColor(Qt::blue));
}

TEST_F(PictureTabTest, CommandsStopWithTheirMessage) {
    // The code box starts with the list's white; the user may empty it.
    Find<QLineEdit>("edtProjectLaunchBackColor")->clear();
    Click("btnGenerateProjectIconEverySize");
    Click("btnGenerateProjectLaunchImageEverySize");
    Click("btnCombineLaunchImageByBackColor");
    Find<QLineEdit>("edtProjectLaunchBackColor")->setText(QStringLiteral("FFFFFFFF"));
    Click("btnCombineLaunchImageByBackColor");
    // No picture is chosen, so the generate commands stop at the file check. The combine command
    // checks the colour first; with a colour it gives its own file message.
    EXPECT_EQ(TMessageDialog::ShownMessages(),
              QStringList({QStringLiteral("Project file or immage file is not exist"),
                           QStringLiteral("Project file or immage file is not exist"),
                           QStringLiteral("Please select color first"),
                           QStringLiteral("Project file or image file is not exist")}));

    // A bad colour code or base height fails before the files are checked.
    for (const auto& [code, height] :
         {std::pair{QStringLiteral("FFZZ0000"), QStringLiteral("960")},
          std::pair{QStringLiteral("FFFFFFFF"), QStringLiteral("tall")}}) {
        TMessageDialog::ClearShownMessages();
        Find<QLineEdit>("edtProjectLaunchBackColor")->setText(code);
        Find<QLineEdit>("edtScaleBaseHeight")->setText(height);
        Click("btnCombineLaunchImageByBackColor");
        ASSERT_EQ(TMessageDialog::ShownMessages().size(), 1);
        EXPECT_TRUE(TMessageDialog::ShownMessages()[0].contains(QStringLiteral("not a valid")))
            << TMessageDialog::ShownMessages()[0].toStdString();
    }
}

TEST_F(PictureTabTest, ColourListWritesItsCode) {
    auto* list = Find<QComboBox>("cmbProjectLaunchBackColor");
    // Each entry carries its QColor as item data. The code box shows it as eight hex digits, white
    // being FFFFFFFF.
    EXPECT_EQ(list->currentData().value<QColor>(), QColor(Qt::white));
    auto* code = Find<QLineEdit>("edtProjectLaunchBackColor");
    EXPECT_EQ(code->text(), QStringLiteral("FFFFFFFF"));
    // contentsRect has its final width only once the window is laid out and shown.
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    EXPECT_GE(code->contentsRect().width(),
              code->fontMetrics().horizontalAdvance(QStringLiteral("FF000080")));
    list->setCurrentIndex(list->findText(QStringLiteral("Navy")));
    EXPECT_EQ(Find<QLineEdit>("edtProjectLaunchBackColor")->text(), QStringLiteral("FF000080"));
    list->setCurrentIndex(list->findText(QStringLiteral("White")));
    EXPECT_EQ(Find<QLineEdit>("edtProjectLaunchBackColor")->text(), QStringLiteral("FFFFFFFF"));
}

TEST_F(PictureTabTest, CancelledOrUnreadableChoiceKeepsThePreviousPicture) {
    const QString first = Choose("btnSelectProjectIcon", 20, 20, Qt::blue);
    EXPECT_EQ(FForm->ProjectIconFileName(), first);
    EXPECT_FALSE(Find<QLabel>("imgProjectIcon")->pixmap().isNull());

    // An empty file name is how the seam stands for a cancelled dialog. The previous choice and
    // its preview stay.
    TFileDialog::SetNextFileName(QString());
    Click("btnSelectProjectIcon");
    EXPECT_EQ(FForm->ProjectIconFileName(), first);

    const QString notPicture = FAppDir.path() + QStringLiteral("/notes.png");
    test::WriteBytes(notPicture.toStdString(), "text");
    TFileDialog::SetNextFileName(notPicture);
    // A file that is not a picture is refused with one message. The launch image stays unset.
    Click("btnSelectProjectLaunchImage");
    EXPECT_TRUE(FForm->ProjectLaunchImageFileName().isEmpty());
    EXPECT_EQ(TMessageDialog::ShownMessages().size(), 1);
}

TEST_F(PictureTabTest, TestButtonsWriteIntoTheTemporaryFolder) {
#ifdef _WIN32
    // Windows keeps the tool's fixed folder, the root of drive C:, where a test must not write;
    // what the buttons write is checked where the folder is the temporary one.
    EXPECT_EQ(TfrmStavro::PictureTestDir(), QStringLiteral("C:\\"));
#else
    // The system's temporary folder, pointed at a throw-away one.
    const test::ScopedEnv tmp("TMPDIR", FAppDir.path().toUtf8().constData());
    const fs::path dir = TfrmStavro::PictureTestDir().toStdString();
    ASSERT_TRUE(fs::equivalent(dir, FAppDir.path().toStdString()));
    Choose("btnSelectProjectIcon", 40, 30, Qt::blue);
    Choose("btnSelectProjectLaunchImage", 1080, 1400, Qt::green, "launch.png");
    Find<QLineEdit>("edtIconCornerSizePercent")->setText(QStringLiteral("0.2"));
    Click("Button5");
    Click("Button4");
    EXPECT_TRUE(TMessageDialog::ShownMessages().isEmpty());
    const QImage test(QString::fromStdString((dir / "test.png").string()));
    // test.png keeps the icon's 40 x 30 size, and the 0.2 rounding leaves the corner pixel
    // transparent.
    EXPECT_EQ(test.size(), QSize(40, 30));
    EXPECT_EQ(test.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(QImage(QString::fromStdString((dir / "temp.png").string())).size(), QSize(920, 1200));
    // The log holds exactly these two lines, so neither button wrote anything else there.
    const QStringList lines = Find<QPlainTextEdit>("memLog")->toPlainText().split('\n');
    EXPECT_EQ(lines,
              (QStringList{"Button5: written to " + TfrmStavro::PictureTestDir() + "test.png",
                           "Button4: written to " + TfrmStavro::PictureTestDir() + "temp.png"}));
#endif
}

} // namespace
} // namespace velto
