// The jar tab driven through the real window: folders from the registry stand-in, scripts and
// sources read back from disk, and the script start caught by a recording launcher.

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "common/ini_file.h"
#include "common/lang.h"
#include "common/platform/path.h"
#include "deployment/jar_scripts.h"
#include "desktop/dialogs.h"
#include "desktop/stavro_form.h"
#include "support/temp_dir.h"
#include "support/widget_finder.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// Each test gets a fresh window on a temporary app folder, a registry file kept in that folder, a
// temporary project folder, and a launcher that records scripts instead of starting them.
// Config.ini is read back from the app folder through Ini.
class JarTabTest : public ::testing::Test {
protected:
    // FAppDir.path() is usable here only because FAppDir is declared before FRegistry, and members
    // are built in declaration order. Moving the field below FRegistry would read a QTemporaryDir
    // that is not yet built.
    JarTabTest()
        : FRegistry("VELTOSDK_REGISTRY", (FAppDir.path() + "/HKCU.reg").toUtf8().constData()) {}

    void SetUp() override {
        ASSERT_TRUE(FAppDir.isValid());
        TDialogSeam::Reset();
        FSavedLang = LangKind;
        LangKind = lkEN;
        // SetScriptLauncher hands back the launcher it replaces, which TearDown puts back. The
        // lambda captures this, so it must not outlive the fixture.
        FSavedLauncher =
            SetScriptLauncher([this](const std::string& AScript) { FLaunched.push_back(AScript); });
        // The window is built last, after English is chosen and the launcher is swapped. Its texts
        // are then English and any script start reaches FLaunched. Given the app folder, it keeps
        // Config.ini where Ini looks.
        FForm = std::make_unique<TfrmStavro>(FAppDir.path());
    }
    void TearDown() override {
        // The window goes first, while the recording launcher and English are still in place. Then
        // the launcher, the dialog seam and the language are restored.
        FForm.reset();
        SetScriptLauncher(FSavedLauncher);
        TDialogSeam::Reset();
        LangKind = FSavedLang;
    }

    // Searches only the current window, which a test may replace (see
    // SaveButtonKeepsTypedFoldersForTheNextStart).
    template <typename T> T* Find(const char* AName) const { return test::Find<T>(*FForm, AName); }
    QLineEdit* Edit(const char* AName) const { return Find<QLineEdit>(AName); }
    void Click(const char* AButton) const { test::Click(*FForm, AButton); }
    void SetProject(const std::string& APath) const {
        Find<QComboBox>("edtProjectFilePath")->setEditText(QString::fromStdString(APath));
    }
    void SetFolders() const {
        // Windows-style folders that need not exist; the tests only look for them in the written
        // script and in Config.ini.
        Edit("edtJDKDir")->setText("C:\\jdk8");
        Edit("edtAndroidSDKDir")->setText("C:\\android");
        Edit("edtAndroidSDKPlatform")->setText("C:\\android\\platforms\\android-26");
        Edit("edtAndroidSDKBuildTools")->setText("C:\\android\\build-tools\\26.0.2");
    }
    std::string Ini(const char* AKey) const {
        // Reads from the unnamed section. The default "?" keeps a missing key apart from a stored
        // empty value, which the registry test expects.
        return TIniFile((FAppDir.path() + "/Config.ini").toStdString()).ReadString("", AKey, "?");
    }
    QString Log() const { return test::LogText(*FForm); }
    // Scripts started in their own console window: the .bat on Windows. Elsewhere the window
    // runs the sh twin itself and starts nothing.
    static std::vector<std::string> Started(const std::string& ABatPath) {
#ifdef _WIN32
        // The path is compared as the window builds it, mixed delimiters included.
        return {ABatPath};
#else
        (void)ABatPath;
        return {};
#endif
    }
    // A stand-in for a JDK tool: a sh script with the given body.
    void WriteTool(const char* AName, const std::string& ABody) const {
        // The tool goes under <project>/jdk/bin, so a JDK folder of <project>/jdk makes the script
        // run it.
        const fs::path tool = FProjectDir.Path() / "jdk" / "bin" / AName;
        fs::create_directories(tool.parent_path());
        WriteBytes(tool, "#!/bin/sh\n" + ABody);
        // owner_all makes the script executable; it also clears the group and other bits.
        fs::permissions(tool, fs::perms::owner_all);
    }

    QTemporaryDir FAppDir;
    test::ScopedEnv FRegistry;
    test::TempDir FProjectDir;
    TScriptLauncher FSavedLauncher;
    std::vector<std::string> FLaunched;
    std::unique_ptr<TfrmStavro> FForm;
    TLangKind FSavedLang = lkEN;
};

TEST_F(JarTabTest, StartsWithTheSettingsOfAFreshInstall) {
    const QString sdk = "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\17.0\\PlatformSDKs\\"
                        "android-sdk-windows";
    // The defaults a window shows when its app folder holds no Config.ini.
    EXPECT_EQ(Find<QComboBox>("cmbDelphiVersions")->currentText(), "21.0");
    EXPECT_EQ(Edit("edtJDKDir")->text(), "C:\\Program Files\\Java\\jdk1.8.0_151");
    EXPECT_EQ(Edit("edtAndroidSDKDir")->text(), sdk);
    EXPECT_EQ(Edit("edtAndroidSDKPlatform")->text(), sdk + "\\platforms\\android-22");
    EXPECT_EQ(Edit("edtAndroidSDKBuildTools")->text(), sdk + "\\build-tools\\22.0.1");
    EXPECT_EQ(Find<QPlainTextEdit>("memUsedAndroidJars")->toPlainText(),
              "%ANDROID_PLATFORM%\\android.jar");
    EXPECT_EQ(Edit("edtJarName")->text(), "wxapi.jar");
    EXPECT_EQ(Edit("edtWeiXinAndroidPackage")->text(), "com.zelmarq.veltoui");
    EXPECT_TRUE(Find<QPlainTextEdit>("memJavaSourceFiles")->toPlainText().endsWith("*.java"));
    // isVisibleTo answers without the window being shown, as it is never shown here.
    EXPECT_FALSE(Find<QWidget>("pcJavaSourceFiles")->isVisibleTo(FForm.get()));
}

TEST_F(JarTabTest, LoadsTheFoldersOfAnInstalledVersionFromTheRegistry) {
    const std::string sdkRoot = FProjectDir.Path().string();
    std::string escapedRoot;
    // .reg string values double each backslash, so C:\a is written as C:\\a. A POSIX temporary
    // path has none and stays as it is.
    for (char c : sdkRoot)
        escapedRoot += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // The file VELTOSDK_REGISTRY points to. The default key names the SDK entry that holds the
    // four paths.
    WriteBytes(FAppDir.path().toStdString() + "/HKCU.reg",
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\PlatformSDKs]\r\n"
               "\"Default_Android\"=\"AndroidSDK-2525\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\PlatformSDKs\\"
               "AndroidSDK-2525]\r\n"
               "\"JDKKeyToolPath\"=\"C:\\\\jdk-11\\\\bin\\\\keytool.exe\"\r\n"
               "\"SystemRoot\"=\"" +
                   escapedRoot +
                   "\"\r\n"
                   "\"SDKApiLevelPath\"=\"C:\\\\sdk\\\\platforms\\\\android-32\"\r\n"
                   "\"SDKAaptPath\"=\"C:\\\\sdk\\\\build-tools\\\\32.0.0\\\\aapt.exe\"\r\n\r\n");
    Find<QComboBox>("cmbDelphiVersions")->setEditText("22.0");
    Click("btnLoadAndroidSDKFromReg");
    // Derived values: the JDK folder is keytool's path without bin\keytool.exe. Build tools is the
    // aapt path without aapt.exe, so it keeps its trailing backslash. The platform is taken as is.
    EXPECT_EQ(Edit("edtJDKDir")->text().toStdString(), "C:\\jdk-11");
    EXPECT_EQ(Edit("edtAndroidSDKDir")->text().toStdString(), sdkRoot);
    EXPECT_EQ(Edit("edtAndroidSDKPlatform")->text().toStdString(),
              "C:\\sdk\\platforms\\android-32");
    EXPECT_EQ(Edit("edtAndroidSDKBuildTools")->text().toStdString(),
              "C:\\sdk\\build-tools\\32.0.0\\");
    // Loading also saves: the folders and the chosen version reach Config.ini without the save
    // button.
    EXPECT_EQ(Ini("JDKDir"), "C:\\jdk-11");
    EXPECT_EQ(Ini("AndroidSDKBuildTools"), "C:\\sdk\\build-tools\\32.0.0\\");
    EXPECT_EQ(Ini("JDKDelphiVersion"), "22.0");

    // A version that is not installed leaves the boxes as the engine hands them back: empty.
    Find<QComboBox>("cmbDelphiVersions")->setEditText("99.0");
    Click("btnLoadAndroidSDKFromReg");
    for (const char* box :
         {"edtJDKDir", "edtAndroidSDKDir", "edtAndroidSDKPlatform", "edtAndroidSDKBuildTools"})
        EXPECT_EQ(Edit(box)->text(), "") << box;
    EXPECT_EQ(Ini("JDKDir"), "");
    EXPECT_EQ(Ini("AndroidSDKDir"), "");
    // Neither load starts a script.
    EXPECT_TRUE(FLaunched.empty());
}

TEST_F(JarTabTest, SaveButtonKeepsTypedFoldersForTheNextStart) {
    SetFolders();
    // The save button. The new window then reads Config.ini from the same app folder. The old
    // window is destroyed only after the new one is built.
    Click("Button3");
    FForm = std::make_unique<TfrmStavro>(FAppDir.path());
    EXPECT_EQ(Edit("edtJDKDir")->text(), "C:\\jdk8");
    EXPECT_EQ(Edit("edtAndroidSDKBuildTools")->text(), "C:\\android\\build-tools\\26.0.2");
}

TEST_F(JarTabTest, GeneralBuildWritesItsScriptBesideTheProjectAndStartsIt) {
    SetProject(FProjectDir.File("app.dproj"));
    SetFolders();
    Edit("edtJarName")->setText("pay.jar");
    // One wildcard line and one single file; both must reach the script unchanged.
    Find<QPlainTextEdit>("memJavaSourceFiles")
        ->setPlainText("C:\\pay\\src\\com\\pay\\*.java\nC:\\pay\\src\\com\\pay\\util\\Sign.java");
    Click("btnGenerateJar");

    // Work happens in VeltoSDK_JarGen beside the project: a folder named after the jar, and a
    // script named gen + jar name + .bat.
    const fs::path root = FProjectDir.Path() / "VeltoSDK_JarGen";
    EXPECT_TRUE(fs::is_directory(root / "pay.jar"));
    const std::string script = ReadBytes(root / "genpay.jar.bat");
    for (const char* expected :
         {"C:\\jdk8", "C:\\android\\platforms\\android-26", "C:\\android\\build-tools\\26.0.2",
          "C:\\pay\\src\\com\\pay\\*.java", "C:\\pay\\src\\com\\pay\\util\\Sign.java",
          "android.jar", "pay-dexed.jar"})
        EXPECT_NE(script.find(expected), std::string::npos) << expected;
    // PathDelim after the project folder, a backslash after VeltoSDK_JarGen, as the window forms
    // the path it starts.
    const std::string bat =
        (FProjectDir.Path().string() + PathDelim) + "VeltoSDK_JarGen\\" + "genpay.jar.bat";
    EXPECT_EQ(FLaunched, Started(bat));
    // The folders typed in survive a restart.
    EXPECT_EQ(Ini("AndroidSDKPlatform"), "C:\\android\\platforms\\android-26");
}

TEST_F(JarTabTest, GeneralBuildWithoutAProjectWorksBesideTheTool) {
    SetProject("");
    // Without a project, the window's own folder takes the project folder's place. AppDir ends
    // with a delimiter, so it is joined directly.
    Click("btnGenerateJar");
    const fs::path root = fs::path(FAppDir.path().toStdString()) / "VeltoSDK_JarGen";
    EXPECT_TRUE(fs::exists(root / "genwxapi.jar.bat"));
    EXPECT_TRUE(fs::is_directory(root / "wxapi.jar"));
    EXPECT_EQ(FLaunched,
              Started(FForm->AppDir().toStdString() + "VeltoSDK_JarGen\\" + "genwxapi.jar.bat"));
}

TEST_F(JarTabTest, WeiXinBuildPutsTheTemplatesIntoTheAppPackage) {
    SetProject(FProjectDir.File("app.dproj"));
    SetFolders();
    Edit("edtJarName")->setText("other.jar");
    Edit("edtWeiXinAndroidPackage")->setText("com.example.app");
    Click("btnGenerateWeiXinJar");

    const fs::path root = FProjectDir.Path() / "VeltoSDK_JarGen";
    const fs::path build = root / "WeiXinSDK";
    // The package name com.example.app becomes the source folder path, with wxapi added.
    const fs::path sources = build / "src" / "com" / "example" / "app" / "wxapi";
    const std::string entry = ReadBytes(sources / "WXEntryActivity.java");
    const std::string pay = ReadBytes(sources / "WXPayEntryActivity.java");
    const std::string listener = ReadBytes(sources / "OnWeixinListener.java");
    const std::string unit = ReadBytes(build / "Androidapi.JNI.wxapi.pas");
    for (const std::string* text : {&entry, &pay, &listener, &unit})
        EXPECT_EQ(text->find("zelmarq"), std::string::npos) << *text;
    for (const std::string* text : {&entry, &pay, &listener})
        EXPECT_NE(text->find("package com.example.app.wxapi;"), std::string::npos) << *text;
    EXPECT_NE(entry.find("public class WXEntryActivity extends Activity"), std::string::npos);
    EXPECT_NE(entry.find("import com.example.app.wxapi.OnWeixinListener;;"), std::string::npos);
    EXPECT_NE(entry.find("mListener.onHandleIntent(intent, this);"), std::string::npos);
    EXPECT_NE(pay.find("public class WXPayEntryActivity extends Activity"), std::string::npos);
    EXPECT_NE(listener.find("public abstract void onHandleIntent(Intent paramIntent,Activity "
                            "AActivity);"),
              std::string::npos);
    EXPECT_NE(unit.find("unit Androidapi.JNI.wxapi;"), std::string::npos);
    EXPECT_NE(unit.find("[JavaSignature('com/example/app/wxapi/WXPayEntryActivity')]"),
              std::string::npos);
    EXPECT_NE(unit.find("// com.example.app.wxapi.OnWeixinListener"), std::string::npos);

    const std::string script = ReadBytes(root / "Gen_Jar_wxapi.bat");
    // This build always makes WeiXinSDK\wxapi.jar; the jar name box (other.jar) is ignored.
    EXPECT_NE(script.find("WeiXinSDK\\wxapi.jar"), std::string::npos) << script;
    EXPECT_EQ(script.find("other.jar"), std::string::npos);
    EXPECT_NE(script.find("C:\\jdk8"), std::string::npos);
    const std::string bat =
        (FProjectDir.Path().string() + PathDelim) + "VeltoSDK_JarGen\\" + "Gen_Jar_wxapi.bat";
    EXPECT_EQ(FLaunched, Started(bat));
    EXPECT_EQ(Ini("JDKDir"), "C:\\jdk8");
#ifndef _WIN32
    // There is no JDK in C:\jdk8 here: the run says so at its end.
    EXPECT_TRUE(Log().endsWith("Jar not built: the script failed with exit code 1 (" +
                               QString::fromStdString(FProjectDir.Path().string()) +
                               "/VeltoSDK_JarGen/Gen_Jar_wxapi.sh)"))
        << Log().toStdString();
#endif
}

#ifndef _WIN32
// The fake JDK first fails at javac, then succeeds, and the log is checked after each click.
TEST_F(JarTabTest, BuildRunsInThePaneAndSaysWhetherTheJarWasBuilt) {
    SetProject(FProjectDir.File("app.dproj"));
    SetFolders();
    // Points the window at the fake tools written below.
    Edit("edtJDKDir")->setText(QString::fromStdString((FProjectDir.Path() / "jdk").string()));
    Edit("edtJarName")->setText("pay.jar");
    const fs::path jar = FProjectDir.Path() / "VeltoSDK_JarGen" / "pay.jar" / "pay.jar";
    const QString jarText = QString::fromStdString(jar.string());
    // A jar of an earlier run must not pass for this one.
    fs::create_directories(jar.parent_path());
    // A stale jar. The failed run must leave no file at this path, so "Jar built" cannot rest on
    // an old file.
    WriteBytes(jar, "old");
    // The C++ text holds \\n, so the script passes \n to printf and javac prints two lines, then
    // fails.
    WriteTool("javac", "printf 'Pay.java:3: error: cannot find symbol\\n  Sign s;'\nexit 1\n");
    // The fake jar tool creates an empty file at its second argument. The jar exists after the
    // second run only if the script passes the jar path there.
    WriteTool("jar", "echo jar-ran\n: > \"$2\"\n");

    Click("btnGenerateJar");
    const QStringList lines = Log().split('\n');
    // Each line of tool output is prefixed with the jar name and a colon.
    EXPECT_TRUE(lines.contains("pay.jar:Pay.java:3: error: cannot find symbol"))
        << Log().toStdString();
    EXPECT_TRUE(lines.contains("pay.jar:  Sign s;")) << Log().toStdString();
    // The script stops at the failed javac, so jar never runs.
    EXPECT_FALSE(Log().contains("jar-ran"));
    EXPECT_TRUE(Log().contains("Jar not built: the script failed with exit code 1"));
    EXPECT_FALSE(fs::exists(jar));
    EXPECT_TRUE(FLaunched.empty());

    WriteTool("javac", "echo compiled\n");
    // Cleared so that the second run's checks see only its own lines; the last check depends on
    // the log ending there.
    Find<QPlainTextEdit>("memLog")->clear();
    Click("btnGenerateJar");
    EXPECT_TRUE(Log().contains("pay.jar:compiled")) << Log().toStdString();
    EXPECT_TRUE(Log().contains("pay.jar:jar-ran"));
    EXPECT_TRUE(Log().endsWith("Jar built: " + jarText)) << Log().toStdString();
    EXPECT_TRUE(fs::exists(jar));
}
#endif

} // namespace
} // namespace velto
