#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "common/app_dirs.h"
#include "common/lang.h"
#include "common/program_path.h"
#include "desktop/dialogs.h"
#include "desktop/stavro_form.h"
#include "support/temp_dir.h"
#include "support/widget_finder.h"

namespace velto {
namespace {

using test::Click;
using test::Find;
using test::ScopedEnv;

// The variable that moves the per-user folder, and the folders the prefix rule counts as a
// system's: Program Files on Windows, /usr/bin elsewhere.
#ifdef _WIN32
constexpr const char* UserConfigVariable = "APPDATA";
#else
constexpr const char* UserConfigVariable = "XDG_CONFIG_HOME";
#endif

// Where the window keeps Config.ini and its histories: beside a program run from its build
// folder, in the per-user configuration folder once the program is installed.
class AppFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        TDialogSeam::Reset();
        FSavedLang = LangKind;
    }
    void TearDown() override {
        SetProgramFolderForTesting(std::nullopt);
        LangKind = FSavedLang;
        TDialogSeam::Reset();
    }

    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    // A folder of installed programs. On Windows Program Files is pointed into the test's
    // folder, so that a window that took it for its own would not write outside it.
    std::string SystemProgramFolder() const {
#ifdef _WIN32
        return Path("Program Files/VeltoSDK/").toStdString();
#else
        return "/usr/bin/";
#endif
    }

    static QByteArray FileBytes(const QString& APath) {
        QFile file(APath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Starts the window the way the program does (no folder given), lets the user pick a
    // project and set the JDK folder, and closes it. Gives the window's folder with '/' (Windows
    // ends it with its own delimiter).
    static QString UseWindowOnce() {
        auto form = std::make_unique<TfrmStavro>();
        TFileDialog::SetNextFileName(QStringLiteral("/p/App.dproj"));
        Click(*form, "btnSelectProject");
        Find<QLineEdit>(*form, "edtJDKDir")->setText(QStringLiteral("/jdk"));
        form->close();
        return QDir::fromNativeSeparators(form->AppDir());
    }

    QTemporaryDir FDir;
    ScopedEnv FConfigHome{UserConfigVariable, nullptr};
#ifdef _WIN32
    ScopedEnv FProgramFiles{"ProgramFiles", Path("Program Files").toStdString().c_str()};
#endif
    ScopedEnv FAppDirEnv{"VELTOSDK_APP_DIR", nullptr};
    TLangKind FSavedLang = lkEN;
};

TEST_F(AppFolderTest, InstalledWindowKeepsItsFilesInThePerUserFolder) {
    const std::string config = Path("config").toStdString();
    ScopedEnv configHome(UserConfigVariable, config.c_str());
    const QString userDir = Path("config/veltosdk/");
    const QString programDir = Path("program/");
    // Installed by the prefix rule (root may write in /usr/bin), or by a read-only folder.
    for (const TProgramFolder& installed : {TProgramFolder{SystemProgramFolder(), true},
                                            TProgramFolder{programDir.toStdString(), false}}) {
        QDir(userDir).removeRecursively();
        SetProgramFolderForTesting(installed);
        EXPECT_EQ(UseWindowOnce(), userDir) << installed.Dir;
        // The folder is made on the first save.
        EXPECT_EQ(FileBytes(userDir + "ProjectHistory.txt"), "/p/App.dproj\r\n");
        EXPECT_TRUE(FileBytes(userDir + "Config.ini").contains("JDKDir=/jdk"));
        EXPECT_FALSE(QFile::exists(programDir + "Config.ini"));

        // The next start reads them back from there.
        TfrmStavro again;
        EXPECT_EQ(Find<QComboBox>(again, "edtProjectFilePath")->itemText(0), "/p/App.dproj");
        EXPECT_EQ(Find<QLineEdit>(again, "edtJDKDir")->text(), "/jdk");
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(GetApplicationPath()) + "Config.ini"));
}

TEST_F(AppFolderTest, BuildTreeCopyKeepsItsFilesBesideTheProgramAndAppDirWins) {
    ScopedEnv configHome(UserConfigVariable, Path("config").toStdString().c_str());
    ASSERT_TRUE(QDir().mkpath(Path("program")));
    SetProgramFolderForTesting(TProgramFolder{Path("program/").toStdString(), true});
    EXPECT_EQ(UseWindowOnce(), Path("program/"));
    EXPECT_EQ(FileBytes(Path("program/ProjectHistory.txt")), "/p/App.dproj\r\n");
    EXPECT_TRUE(QFile::exists(Path("program/Config.ini")));
    EXPECT_FALSE(QFile::exists(Path("config")));

    // VELTOSDK_APP_DIR, also for an installed program.
    SetProgramFolderForTesting(TProgramFolder{SystemProgramFolder(), true});
    ScopedEnv appDir("VELTOSDK_APP_DIR", Path("app").toStdString().c_str());
    EXPECT_EQ(UseWindowOnce(), Path("app/"));
    EXPECT_TRUE(QFile::exists(Path("app/Config.ini")));
    EXPECT_FALSE(QFile::exists(Path("config")));
}

TEST_F(AppFolderTest, AboutShowsTheVersionAndTheSettingsFolder) {
    for (const TLangKind lang : {lkEN, lkZH}) {
        LangKind = lang;
        TfrmStavro form(Path("app"));
        auto* about = Find<QPushButton>(form, "btnAbout");
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->text(), lang == lkEN ? "About" : "关于");
        about->click();
        const QString expected =
            lang == lkEN
                ? QStringLiteral("Stavro Tools For SDK " VELTOSDK_VERSION
                                 "\nSettings and history: ")
                : QStringLiteral("三方SDKStavro工具 " VELTOSDK_VERSION "\n设置和历史文件: ");
        EXPECT_EQ(TMessageDialog::ShownMessages().last(),
                  expected + QDir::toNativeSeparators(Path("app/")));
    }
}

} // namespace
} // namespace velto
