#pragma once

#include <QString>
#include <functional>
#include <string>

#include "common/external_tool.h"
#include "desktop/form_tab.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace velto {

class TIniFile;

// The jar tab: builds Android jars from Java sources with the JDK and Android SDK tools, through
// scripts that run in their own console.
class TJarBuilderTab : public TFormTab {
    Q_OBJECT
public:
    // AAppDir: the window's settings folder, where jars are built when no project is chosen.
    TJarBuilderTab(TWindowContext& AContext, QString AAppDir);

    // Writes the window's settings (Config.ini), the tool folders of this tab among them.
    std::function<void()> OnSaveSettings;

    // The versions of Delphi installed, from the IDE's registry settings.
    void LoadInstalledDelphiVersions();
    QString DelphiVersion() const;
    // The tool folders and the Delphi version as Config.ini keeps them; a missing key keeps what
    // the box shows.
    void LoadSettings(const TIniFile& AIni);
    void SaveSettings(TIniFile& AIni) const;

    void btnLoadAndroidSDKFromRegClick();
    void Button3Click();
    void btnGenerateJarClick();
    void btnGenerateWeiXinJarClick();
    // The folder both jar builds work below: beside the project, or beside the tool when no
    // project is chosen; ends with a backslash.
    QString JarGenRootDir() const;

private:
#ifndef _WIN32
    // Runs a jar build through ARun, which hands the script's output to the receiver it is
    // given, and says in the message pane whether the jar was built.
    void RunJarBuild(const std::string& ABuildDir, const std::string& AJarFilePath,
                     const std::string& AScript,
                     const std::function<int(const TGetCommandLineOutputEvent&)>& ARun);
#endif
    QString FAppDir;
    QComboBox* cmbDelphiVersions = nullptr;
    QLineEdit* edtJDKDir = nullptr;
    QLineEdit* edtAndroidSDKDir = nullptr;
    QLineEdit* edtAndroidSDKPlatform = nullptr;
    QLineEdit* edtAndroidSDKBuildTools = nullptr;
    QPlainTextEdit* memUsedAndroidJars = nullptr;
    QLineEdit* edtJarName = nullptr;
    QPlainTextEdit* memJavaSourceFiles = nullptr;
    QLineEdit* edtWeiXinAndroidPackage = nullptr;
    QTabWidget* pcJavaSourceFiles = nullptr;
    QPlainTextEdit* memWXEntryActivity = nullptr;
    QPlainTextEdit* memWXPayEntryActivity = nullptr;
    QPlainTextEdit* memOnWeixinListener = nullptr;
    QPlainTextEdit* memWxApiPas = nullptr;
};

} // namespace velto
