// The jar tab: builds Android jars from Java sources with the JDK and Android SDK tools, through
// a script. On Windows the script runs in its own console window and the window does not wait
// for it; elsewhere there is no such console, so the window runs the script itself, shows its
// output in the message pane and says at the end whether the jar was built.

#include "desktop/jar_builder_tab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/busy_cursor.h"
#include "desktop/form_rows.h"
#include "desktop/form_text.h"
#include "desktop/window_context.h"

namespace velto {

namespace {

// Defaults shown in the boxes until LoadSettings or the registry button replaces them.
const QString DefaultJDKDir = QStringLiteral("C:\\Program Files\\Java\\jdk1.8.0_151");
const QString DefaultAndroidSDKDir = QStringLiteral(
    "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\17.0\\PlatformSDKs\\android-sdk-windows");
// Every build goes into a folder of this name under the project's directory, or under the
// program's directory when no project is open.
const std::string JarGenDirName = "VeltoSDK_JarGen";
// The WeChat build has its own folder under that root, and its jar always carries this name.
const std::string WeiXinSDKDirName = "WeiXinSDK";
const std::string WeiXinJarName = "wxapi.jar";

// WeChat calls back into an app through two activities in the package <app package>.wxapi; both
// hand the intent to the listener the Delphi side installs.
const char* const EntryActivityTemplate = R"(package com.zelmarq.veltoui.wxapi;

import android.app.Activity;
import android.content.Intent;
import android.os.Bundle;
import android.util.Log;
//import android.view.View;
//import android.widget.Button;
//import android.widget.Toast;

import com.zelmarq.veltoui.wxapi.OnWeixinListener;;

public class %CLASS% extends Activity {

    private static OnWeixinListener mListener;

    public static void setOnWeixinListener(OnWeixinListener Listener) {
        Log.d("VeltoUI ", "VeltoUI setOnWeixinListener begin");
        mListener = Listener;
        Log.d("VeltoUI ", "VeltoUI setOnWeixinListener end");
    }

    public static final OnWeixinListener getOnOnWeixinListener() {
        Log.d("VeltoUI ", "VeltoUI getOnOnWeixinListener");
        return mListener;
    }

    @Override
    public void onCreate(Bundle savedInstanceState) {
        super.onCreate(savedInstanceState);
        Log.d("VeltoUI ", "VeltoUI onCreate begin");
        if (mListener != null) {
            Log.d("VeltoUI ", "VeltoUI mListener.onHandleIntent begin");
            mListener.onHandleIntent(getIntent(), this);
            Log.d("VeltoUI ", "VeltoUI mListener.onHandleIntent end");
        }
        finish();
    }

    @Override
    protected void onNewIntent(Intent intent) {
        super.onNewIntent(intent);
        Log.d("VeltoUI ", "VeltoUI onNewIntent begin");
        if (mListener != null) {
            Log.d("VeltoUI ", "VeltoUI mListener.onHandleIntent begin");
            mListener.onHandleIntent(intent, this);
            Log.d("VeltoUI ", "VeltoUI mListener.onHandleIntent end");
        }
        finish();
    }
})";

// The listener interface both generated activities hold in a static field and hand each intent to.
const char* const OnWeixinListenerTemplate = R"(package com.zelmarq.veltoui.wxapi;

import android.content.Intent;
import android.app.Activity;

public abstract interface OnWeixinListener {
    public abstract void onHandleIntent(Intent paramIntent,Activity AActivity);
})";

// The Pascal unit passed to the WeChat build with the Java sources; it declares bindings for the
// listener and both activities.
const char* const WxApiPasTemplate = R"(unit Androidapi.JNI.wxapi;

// Delphi binding of the WeChat callback activities of wxapi.jar.

interface

{$IFDEF ANDROID}

uses
  Androidapi.JNIBridge,
  Androidapi.JNI.JavaTypes,
  Androidapi.JNI.GraphicsContentViewText,
  Androidapi.JNI.App,
  Androidapi.JNI.os;

type
  // ===== Forward declarations =====

  JOnWeixinListener = interface; // com.zelmarq.veltoui.wxapi.OnWeixinListener
  JWXEntryActivity = interface; // com.zelmarq.veltoui.wxapi.WXEntryActivity
  JWXPayEntryActivity = interface; // com.zelmarq.veltoui.wxapi.WXPayEntryActivity

  // ===== Interface declarations =====

  JOnWeixinListenerClass = interface(JObjectClass)
    ['{3E9109B1-7665-4583-B461-31346A2DA793}']
  end;

  [JavaSignature('com/zelmarq/veltoui/wxapi/OnWeixinListener')]
  JOnWeixinListener = interface(IJavaInstance)
    ['{19474D80-F04B-4108-91A8-FA33A0AD5BD3}']
    procedure onHandleIntent(P1: JIntent; P2: JActivity); cdecl;
  end;
  TJOnWeixinListener = class(TJavaGenericImport<JOnWeixinListenerClass, JOnWeixinListener>) end;

  JWXEntryActivityClass = interface(JObjectClass)
    ['{7BA83A95-6995-4F2B-9BB6-883F16A75181}']
    {class} function init: JWXEntryActivity; cdecl;
    {class} procedure setOnWeixinListener(P1: JOnWeixinListener); cdecl;
    {class} function getOnOnWeixinListener: JOnWeixinListener; cdecl;
  end;

  [JavaSignature('com/zelmarq/veltoui/wxapi/WXEntryActivity')]
  JWXEntryActivity = interface(JObject)
    ['{0853F9BC-2D10-42EB-916A-EFF5F041C851}']
    procedure onCreate(savedInstanceState: JBundle); cdecl;
  end;
  TJWXEntryActivity = class(TJavaGenericImport<JWXEntryActivityClass, JWXEntryActivity>) end;

  JWXPayEntryActivityClass = interface(JObjectClass)
    ['{DBEA7BD9-9625-4BCA-B7EC-D2897CA1EB51}']
    {class} function init: JWXPayEntryActivity; cdecl;
    {class} procedure setOnWeixinListener(P1: JOnWeixinListener); cdecl;
    {class} function getOnOnWeixinListener: JOnWeixinListener; cdecl;
  end;

  [JavaSignature('com/zelmarq/veltoui/wxapi/WXPayEntryActivity')]
  JWXPayEntryActivity = interface(JObject)
    ['{EACB92D2-4240-4D71-92A5-9D904BEFA151}']
    procedure onCreate(savedInstanceState: JBundle); cdecl;
  end;
  TJWXPayEntryActivity = class(TJavaGenericImport<JWXPayEntryActivityClass, JWXPayEntryActivity>) end;

{$ENDIF}

implementation

//procedure RegisterTypes;
//begin
//  TRegTypes.RegisterType('Androidapi.JNI.wxapi.JOnWeixinListener', TypeInfo(Androidapi.JNI.wxapi.JOnWeixinListener));
//  TRegTypes.RegisterType('Androidapi.JNI.wxapi.JWXEntryActivity', TypeInfo(Androidapi.JNI.wxapi.JWXEntryActivity));
//  TRegTypes.RegisterType('Androidapi.JNI.wxapi.JWXPayEntryActivity', TypeInfo(Androidapi.JNI.wxapi.JWXPayEntryActivity));
//end;

//initialization
//  RegisterTypes;

end.)";

// Replaces every %CLASS% in the template, so the two activities differ only in their class name.
QString EntryActivitySource(const char* AClassName) {
    return QString::fromUtf8(EntryActivityTemplate)
        .replace(QStringLiteral("%CLASS%"), QString::fromLatin1(AClassName));
}

} // namespace

// FAppDir is the fallback root for builds when no project file is open.
TJarBuilderTab::TJarBuilderTab(TWindowContext& AContext, QString AAppDir)
    : TFormTab(AContext, "tsWeiXinJar"), FAppDir(std::move(AAppDir)) {

    // Editable, so a version that is not listed can be typed; its text is what the registry button
    // and the settings use.
    cmbDelphiVersions = MakeCombo("cmbDelphiVersions", true);
    edtJDKDir = MakeEdit("edtJDKDir", DefaultJDKDir);
    edtAndroidSDKDir = MakeEdit("edtAndroidSDKDir", DefaultAndroidSDKDir);
    // The platform and build-tools defaults are the default SDK directory plus subfolders; they
    // are not updated when the SDK box is edited.
    edtAndroidSDKPlatform = MakeEdit(
        "edtAndroidSDKPlatform", DefaultAndroidSDKDir + QStringLiteral("\\platforms\\android-22"));
    edtAndroidSDKBuildTools = MakeEdit(
        "edtAndroidSDKBuildTools", DefaultAndroidSDKDir + QStringLiteral("\\build-tools\\22.0.1"));
    // Click focus only: the Tab key skips this box, but a click still focuses it.
    edtAndroidSDKBuildTools->setFocusPolicy(Qt::ClickFocus);
    // One jar per line; the lines are passed to the build as a list.
    memUsedAndroidJars =
        MakeMemo("memUsedAndroidJars", QStringLiteral("%ANDROID_PLATFORM%\\android.jar"),
                 TMemoScrollBars::AsNeeded);
    edtJarName = MakeEdit("edtJarName", QString::fromStdString(WeiXinJarName));
    // One source mask per line, passed to the build as a list.
    memJavaSourceFiles =
        MakeMemo("memJavaSourceFiles", QStringLiteral("C:\\MyJar\\src\\com\\example\\*.java"),
                 TMemoScrollBars::AsNeeded);
    edtWeiXinAndroidPackage =
        MakeEdit("edtWeiXinAndroidPackage", QStringLiteral("com.zelmarq.veltoui"));
    edtWeiXinAndroidPackage->setPlaceholderText(QStringLiteral("应用包名"));

    // The WeChat templates travel with the window but are not shown.
    const auto source = [](const char* AName, const QString& AText) {
        return MakeMemo(AName, AText, TMemoScrollBars::AsNeeded);
    };
    pcJavaSourceFiles = MakeNamed<QTabWidget>("pcJavaSourceFiles");
    // Both activity memos start from the same template with different class names.
    memWXEntryActivity = source("memWXEntryActivity", EntryActivitySource("WXEntryActivity"));
    memWXPayEntryActivity =
        source("memWXPayEntryActivity", EntryActivitySource("WXPayEntryActivity"));
    memOnWeixinListener =
        source("memOnWeixinListener", QString::fromUtf8(OnWeixinListenerTemplate));
    memWxApiPas = source("memWxApiPas", QString::fromUtf8(WxApiPasTemplate));
    // The tab captions only label the memos; the build reads the memos' text, not these names.
    pcJavaSourceFiles->addTab(memWXEntryActivity, QStringLiteral("WXEntryActivity.java"));
    pcJavaSourceFiles->addTab(memWXPayEntryActivity, QStringLiteral("WXPayEntryActivity.java"));
    pcJavaSourceFiles->addTab(memOnWeixinListener, QStringLiteral("OnWeixinListener.java"));
    pcJavaSourceFiles->addTab(memWxApiPas, QStringLiteral("wxapi.pas"));
    pcJavaSourceFiles->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    // Stretch index 1 lets the version box take the spare width; the same holds for each box in
    // the rows below.
    layout->addLayout(
        Row({MakeLabel("lblDelphiVersions", QStringLiteral("Delphi版本")), cmbDelphiVersions,
             MakeButton("btnLoadAndroidSDKFromReg", QStringLiteral("从注册表加载AndroidSDK配置"))},
            1));
    layout->addLayout(
        Row({MakeLabel("lblJDKDir", QStringLiteral("JDK目录")), edtJDKDir,
             MakeLabel("lblJDKDirHint", QStringLiteral("这个位置是你的 jdk 的目录."))},
            1));
    layout->addLayout(
        Row({MakeLabel("lblAndroidSDKDir", QStringLiteral("安卓SDK目录")), edtAndroidSDKDir,
             MakeLabel("lblAndroidSDKDirHint", QStringLiteral("安卓SDK的目录"))},
            1));
    layout->addLayout(
        Row({MakeLabel("lblAndroidSDKPlatform", QStringLiteral("SDKApiLevelPath")),
             edtAndroidSDKPlatform,
             MakeLabel("lblAndroidSDKPlatformHint", QStringLiteral("安卓SDK的API等级目录"))},
            1));
    layout->addLayout(
        Row({MakeLabel("lblAndroidSDKBuildTools", QStringLiteral("SDKAaptPath")),
             edtAndroidSDKBuildTools,
             MakeLabel("lblAndroidSDKBuildToolsHint", QStringLiteral("安卓SDK的适配器版本"))},
            1));
    layout->addWidget(MakeLabel("lblUsedAndroidJars", QStringLiteral("需要引用的Jar")));
    layout->addWidget(memUsedAndroidJars, 1);
    layout->addLayout(
        Row({MakeLabel("lblJarName", QStringLiteral("Jar文件名")), edtJarName,
             MakeLabel("lblJarNameHint", QStringLiteral("这是你希望输出的JAR 文件名。"))},
            1));
    layout->addWidget(MakeLabel("lblJavaSourceFiles", QStringLiteral("Jar源文件")));
    layout->addWidget(memJavaSourceFiles, 2);
    // No stretch index, so the two buttons are packed to the left.
    layout->addLayout(
        Row({MakeButton("btnGenerateJar", QStringLiteral("不装Eclipse生成Jar(目录不能有中文)")),
             MakeButton("Button3", QStringLiteral("保存AndroidSDK配置"))}));
    layout->addLayout(Row({MakeLabel("lblWeiXinAndroidPackage", QStringLiteral("微信包名")),
                           edtWeiXinAndroidPackage,
                           MakeButton("btnGenerateWeiXinJar", QStringLiteral("生成微信Jar"))},
                          1));
    layout->addWidget(pcJavaSourceFiles);

    // Handlers are found by the names passed to MakeButton above; "Button3" must stay as it is in
    // both places.
    FContext.ConnectCommands<TJarBuilderTab>(
        *this, {
                   {"btnLoadAndroidSDKFromReg", &TJarBuilderTab::btnLoadAndroidSDKFromRegClick},
                   {"btnGenerateJar", &TJarBuilderTab::btnGenerateJarClick},
                   {"Button3", &TJarBuilderTab::Button3Click},
                   {"btnGenerateWeiXinJar", &TJarBuilderTab::btnGenerateWeiXinJarClick},
               });
}

void TJarBuilderTab::LoadInstalledDelphiVersions() {
    cmbDelphiVersions->clear();
    const QString versions = Q(GetInstalledDelphiVersionsCommaText());
    // Splitting an empty string would give one empty item, so an empty answer adds nothing.
    if (!versions.isEmpty())
        cmbDelphiVersions->addItems(versions.split(QLatin1Char(',')));
    // The selection is cleared so that the edit text set next is what the box shows.
    cmbDelphiVersions->setCurrentIndex(-1);
    // The version the tab reads until Config.ini names another.
    cmbDelphiVersions->setEditText(QStringLiteral("21.0"));
}

// Since the combo is editable, this is the typed text when nothing is selected, e.g. the preset
// version text.
QString TJarBuilderTab::DelphiVersion() const {
    return cmbDelphiVersions->currentText();
}

// Each key falls back to the box's current text, so a key missing from the file leaves that box as
// it was.
void TJarBuilderTab::LoadSettings(const TIniFile& AIni) {
    auto text = [&AIni](const char* AKey, const QString& ADefault) {
        return Q(AIni.ReadString("", AKey, S(ADefault)));
    };
    cmbDelphiVersions->setEditText(text("JDKDelphiVersion", cmbDelphiVersions->currentText()));
    edtJDKDir->setText(text("JDKDir", edtJDKDir->text()));
    edtAndroidSDKDir->setText(text("AndroidSDKDir", edtAndroidSDKDir->text()));
    edtAndroidSDKPlatform->setText(text("AndroidSDKPlatform", edtAndroidSDKPlatform->text()));
    edtAndroidSDKBuildTools->setText(text("AndroidSDKBuildTools", edtAndroidSDKBuildTools->text()));
}

// Writes the same five keys LoadSettings reads; a key renamed in one method must be renamed in the
// other.
void TJarBuilderTab::SaveSettings(TIniFile& AIni) const {
    AIni.WriteString("", "JDKDelphiVersion", S(cmbDelphiVersions->currentText()));
    AIni.WriteString("", "JDKDir", S(edtJDKDir->text()));
    AIni.WriteString("", "AndroidSDKDir", S(edtAndroidSDKDir->text()));
    AIni.WriteString("", "AndroidSDKPlatform", S(edtAndroidSDKPlatform->text()));
    AIni.WriteString("", "AndroidSDKBuildTools", S(edtAndroidSDKBuildTools->text()));
}

QString TJarBuilderTab::JarGenRootDir() const {
    const std::string project = S(FContext.ProjectFilePath());
    // FAppDir is joined without a separator, so it is expected to end with one.
    const std::string base = project.empty() ? S(FAppDir) : ExtractFilePath(project);
    // With a project open, the root is the project's directory as ExtractFilePath gives it, plus
    // VeltoSDK_JarGen and a trailing backslash.
    return Q(base + JarGenDirName + "\\");
}

// Fills the four directory boxes from the engine's settings for the version typed or chosen in the
// combo.
void TJarBuilderTab::btnLoadAndroidSDKFromRegClick() {
    std::string jdk, sdk, platform, buildTools;
    // The boxes take what the engine hands back even when the settings are incomplete.
    FContext.ProjectConfig().GetAndroidSDKSetting(S(cmbDelphiVersions->currentText()), jdk, sdk,
                                                  platform, buildTools);
    edtJDKDir->setText(Q(jdk));
    edtAndroidSDKDir->setText(Q(sdk));
    edtAndroidSDKPlatform->setText(Q(platform));
    edtAndroidSDKBuildTools->setText(Q(buildTools));
    // Saves at once, so the loaded directories outlast the session without a press of Button3.
    OnSaveSettings();
}

// Only saves the settings; the build buttons save them too before they run.
void TJarBuilderTab::Button3Click() {
    OnSaveSettings();
}

#ifndef _WIN32
namespace {

// Round-trips a path through ToNativePath and FromNativePath, so the logged paths appear in the
// form these give rather than in the backslash form the tab builds them in.
std::string Readable(const std::string& APath) {
    return FromNativePath(ToNativePath(APath));
}

} // namespace

// Runs a build through ARun, forwards the script's output to the message pane and logs one closing
// line. ARun returns the script's exit code, and -1 means the script could not be run.
void TJarBuilderTab::RunJarBuild(
    const std::string& ABuildDir, const std::string& AJarFilePath, const std::string& AScript,
    const std::function<int(const TGetCommandLineOutputEvent&)>& ARun) {
    // The WeChat build passes a full jar path, while the plain build passes only the name, which
    // is then resolved under ABuildDir: name a.jar gives ABuildDir plus a.jar.
    const std::string jar =
        Readable(IsAbsolutePath(AJarFilePath) ? AJarFilePath : ABuildDir + AJarFilePath);
    FContext.DoRecordDeployConfigLog(GetLangString({"开始生成Jar:", "Building jar: "}) + jar);
    // Keeps -1 until ARun returns; -1 is read below as the script not having run at all.
    int exitCode = -1;
    {
        // The braces end the busy cursor before the outcome is logged.
        const TBusyCursor busy;
        // Each command line, tag and output chunk the script produces goes to the message pane
        // while the build runs.
        exitCode = ARun([this](const std::string& ACommandLine, const std::string& ATag,
                               const std::string& AOutput) {
            FContext.DoGetCommandLineOutput(ACommandLine, ATag, AOutput);
        });
    }
    // The path of the shell script that GetShScriptPath gives for AScript; it is used only in the
    // failure messages.
    const std::string script = Readable(GetShScriptPath(AScript));
    // Four outcomes: exit 0 with the jar present means built; -1 means the script could not run;
    // any other nonzero code is reported with that code; exit 0 without the jar means the script
    // wrote nothing.
    if (exitCode == 0 && FileExists(jar))
        FContext.DoRecordDeployConfigLog(GetLangString({"Jar已生成:", "Jar built: "}) + jar);
    else if (exitCode == -1)
        FContext.DoRecordDeployConfigLog(
            GetLangString({"Jar未生成,无法运行脚本:", "Jar not built: cannot run "}) + script);
    else if (exitCode != 0)
        FContext.DoRecordDeployConfigLog(
            GetLangString(
                {"Jar未生成,脚本失败,退出码", "Jar not built: the script failed with exit code "}) +
            std::to_string(exitCode) + " (" + script + ")");
    else
        FContext.DoRecordDeployConfigLog(
            GetLangString({"Jar未生成,脚本没有写出:", "Jar not built: the script did not write "}) +
            jar);
}
#endif

void TJarBuilderTab::btnGenerateJarClick() {
    // Saves the boxes first, so the directories used by this build are also the ones stored.
    OnSaveSettings();
    const std::string root = S(JarGenRootDir());
    const std::string name = S(edtJarName->text());
    // Name a.jar gives the build folder root plus a.jar and a backslash, and the script root plus
    // gena.jar.bat.
    const std::string buildDir = root + name + "\\";
    const std::string script = root + "gen" + name + ".bat";
    // Both lists are read here, once; the build lambda below uses these copies.
    const TStringList usedJars = MemoToList(memUsedAndroidJars);
    const TStringList sources = MemoToList(memJavaSourceFiles);
#ifdef _WIN32
    GenerateJarBatToProject(buildDir, S(edtJDKDir->text()), S(edtAndroidSDKDir->text()),
                            S(edtAndroidSDKPlatform->text()), S(edtAndroidSDKBuildTools->text()),
                            name, &usedJars, sources, script, "");
    FContext.DoRecordDeployConfigLog(
        GetLangString({"Jar生成脚本已在新窗口中运行:", "The jar script runs in its own window: "}) +
        script);
#else
    // The lambda captures by reference, which works because RunJarBuild calls it before returning.
    // The name is passed as the jar path, so RunJarBuild resolves it under buildDir.
    RunJarBuild(buildDir, name, script, [&](const TGetCommandLineOutputEvent& AReceiver) {
        return RunJarBatToProject(buildDir, S(edtJDKDir->text()), S(edtAndroidSDKDir->text()),
                                  S(edtAndroidSDKPlatform->text()),
                                  S(edtAndroidSDKBuildTools->text()), name, &usedJars, sources,
                                  script, "", name, AReceiver);
    });
#endif
}

// Builds wxapi.jar in the WeChat folder from the hidden template memos. Their current text, not
// the constants, decides the generated sources.
void TJarBuilderTab::btnGenerateWeiXinJarClick() {
    // Saves the boxes first, as the plain build does.
    OnSaveSettings();
    const std::string root = S(JarGenRootDir());
    const std::string buildDir = root + WeiXinSDKDirName + "\\";
    // The full jar path: the build folder plus wxapi.jar.
    const std::string jar = buildDir + WeiXinJarName;
#ifdef _WIN32
    // The package name comes from the package box; the four template memos go in as lists of
    // lines.
    GenerateWeiXinJarBatToProject(
        root, buildDir, S(edtJDKDir->text()), S(edtAndroidSDKDir->text()),
        S(edtAndroidSDKPlatform->text()), S(edtAndroidSDKBuildTools->text()), jar,
        MemoToList(memUsedAndroidJars), S(edtWeiXinAndroidPackage->text()),
        MemoToList(memWXEntryActivity), MemoToList(memWXPayEntryActivity),
        MemoToList(memOnWeixinListener), MemoToList(memWxApiPas));
    FContext.DoRecordDeployConfigLog(
        GetLangString({"Jar生成脚本已在新窗口中运行:", "The jar script runs in its own window: "}) +
        GetWeiXinJarBatFilePath(root));
#else
    // The script path comes from GetWeiXinJarBatFilePath for the same root; RunJarBuild uses it
    // only in its failure messages.
    RunJarBuild(buildDir, jar, GetWeiXinJarBatFilePath(root),
                [&](const TGetCommandLineOutputEvent& AReceiver) {
                    return RunWeiXinJarBatToProject(
                        root, buildDir, S(edtJDKDir->text()), S(edtAndroidSDKDir->text()),
                        S(edtAndroidSDKPlatform->text()), S(edtAndroidSDKBuildTools->text()), jar,
                        MemoToList(memUsedAndroidJars), S(edtWeiXinAndroidPackage->text()),
                        MemoToList(memWXEntryActivity), MemoToList(memWXPayEntryActivity),
                        MemoToList(memOnWeixinListener), MemoToList(memWxApiPas), WeiXinJarName,
                        AReceiver);
                });
#endif
}

} // namespace velto
