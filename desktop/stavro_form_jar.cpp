// The jar tab: builds Android jars from Java sources with the JDK and Android SDK tools, through
// a script. On Windows the script runs in its own console window and the window does not wait
// for it; elsewhere there is no such console, so the window runs the script itself, shows its
// output in the message pane and says at the end whether the jar was built.

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/form_text.h"
#include "desktop/stavro_form.h"

namespace velto {

namespace {

// Starting text of the JDK box. The SDK default below also supplies the starting platform and
// build-tools paths, which add backslash subfolders to it.
const QString DefaultJDKDir = QStringLiteral("C:\\Program Files\\Java\\jdk1.8.0_151");
const QString DefaultAndroidSDKDir = QStringLiteral(
    "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\17.0\\PlatformSDKs\\android-sdk-windows");
// Name of the folder that holds every jar build. JarGenRootDir appends it, with a trailing
// backslash, to the project's folder or to FAppDir.
const std::string JarGenDirName = "VeltoSDK_JarGen";
// Subfolder of the jar-build root used by the WeChat jar build. With WeiXinJarName it gives the
// jar path root + "WeiXinSDK\\wxapi.jar".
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

// The interface both callback activities call. It is loaded unchanged into memOnWeixinListener and
// handed to the WeChat jar build with the other sources.
const char* const OnWeixinListenerTemplate = R"(package com.zelmarq.veltoui.wxapi;

import android.content.Intent;
import android.app.Activity;

public abstract interface OnWeixinListener {
    public abstract void onHandleIntent(Intent paramIntent,Activity AActivity);
})";

// Pascal unit that binds the jar's three Java types. It is kept in memWxApiPas and passed to the
// WeChat jar build next to the Java sources.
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

// Replaces each %CLASS% in the activity template with AClassName. For example,
// "WXPayEntryActivity" turns the declaration into "public class WXPayEntryActivity extends
// Activity". The package line stays as written in the template.
QString EntryActivitySource(const char* AClassName) {
    return QString::fromUtf8(EntryActivityTemplate)
        .replace(QStringLiteral("%CLASS%"), QString::fromLatin1(AClassName));
}

// These small factories set objectName from AName so that every control on the tab carries its
// name, as the window's other controls do.
QLabel* JarLabel(const char* AName, const QString& ACaption) {
    auto* label = new QLabel(ACaption);
    label->setObjectName(QString::fromLatin1(AName));
    return label;
}

QPushButton* JarButton(const char* AName, const QString& ACaption) {
    auto* button = new QPushButton(ACaption);
    button->setObjectName(QString::fromLatin1(AName));
    return button;
}

QLineEdit* JarEdit(const char* AName, const QString& AText) {
    auto* edit = new QLineEdit(AText);
    edit->setObjectName(QString::fromLatin1(AName));
    return edit;
}

// One memo line is one entry, so lines never wrap.
QPlainTextEdit* JarMemo(const char* AName, const QString& AText) {
    auto* memo = new QPlainTextEdit(AText);
    memo->setObjectName(QString::fromLatin1(AName));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

// Caption, box, and the box's hint beside it.
QHBoxLayout* JarRow(QLabel* ACaption, QWidget* AEditor, QLabel* AHint = nullptr) {
    // The editor gets stretch factor 1, so it takes all spare width. The caption and the optional
    // hint keep their natural widths.
    auto* layout = new QHBoxLayout;
    layout->addWidget(ACaption);
    layout->addWidget(AEditor, 1);
    if (AHint)
        layout->addWidget(AHint);
    return layout;
}

} // namespace

// Builds the jar page and connects its buttons. Widgets are created without a parent and become
// children of page when the layouts are installed on it. The four template memos are created here
// and filled from the constants above, but their tab widget is hidden.
QWidget* TfrmStavro::CreateJarTab() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsWeiXinJar"));

    cmbDelphiVersions = new QComboBox;
    cmbDelphiVersions->setObjectName(QStringLiteral("cmbDelphiVersions"));
    // The box is editable, but with NoInsert a typed version is not added to the list.
    // btnLoadAndroidSDKFromRegClick reads currentText, so typed text is used as well.
    cmbDelphiVersions->setEditable(true);
    cmbDelphiVersions->setInsertPolicy(QComboBox::NoInsert);
    edtJDKDir = JarEdit("edtJDKDir", DefaultJDKDir);
    edtAndroidSDKDir = JarEdit("edtAndroidSDKDir", DefaultAndroidSDKDir);
    // The starting platform path is built from the SDK default, giving "<SDK
    // default>\\platforms\\android-22". The build-tools path below is built the same way with
    // "\\build-tools\\22.0.1".
    edtAndroidSDKPlatform = JarEdit(
        "edtAndroidSDKPlatform", DefaultAndroidSDKDir + QStringLiteral("\\platforms\\android-22"));
    edtAndroidSDKBuildTools = JarEdit(
        "edtAndroidSDKBuildTools", DefaultAndroidSDKDir + QStringLiteral("\\build-tools\\22.0.1"));
    // With ClickFocus the Tab key skips this box; it takes focus only when clicked.
    edtAndroidSDKBuildTools->setFocusPolicy(Qt::ClickFocus);
    // The starting entry names android.jar through the %ANDROID_PLATFORM% placeholder. This code
    // does not expand it; it is passed on as written.
    memUsedAndroidJars =
        JarMemo("memUsedAndroidJars", QStringLiteral("%ANDROID_PLATFORM%\\android.jar"));
    edtJarName = JarEdit("edtJarName", QString::fromStdString(WeiXinJarName));
    memJavaSourceFiles =
        JarMemo("memJavaSourceFiles", QStringLiteral("C:\\MyJar\\src\\com\\example\\*.java"));
    edtWeiXinAndroidPackage =
        JarEdit("edtWeiXinAndroidPackage", QStringLiteral("com.zelmarq.veltoui"));
    edtWeiXinAndroidPackage->setPlaceholderText(QStringLiteral("应用包名"));

    // The WeChat templates travel with the window but are not shown.
    pcJavaSourceFiles = new QTabWidget;
    pcJavaSourceFiles->setObjectName(QStringLiteral("pcJavaSourceFiles"));
    memWXEntryActivity = JarMemo("memWXEntryActivity", EntryActivitySource("WXEntryActivity"));
    memWXPayEntryActivity =
        JarMemo("memWXPayEntryActivity", EntryActivitySource("WXPayEntryActivity"));
    memOnWeixinListener =
        JarMemo("memOnWeixinListener", QString::fromUtf8(OnWeixinListenerTemplate));
    memWxApiPas = JarMemo("memWxApiPas", QString::fromUtf8(WxApiPasTemplate));
    // Each tab caption is the file name its memo stands for.
    pcJavaSourceFiles->addTab(memWXEntryActivity, QStringLiteral("WXEntryActivity.java"));
    pcJavaSourceFiles->addTab(memWXPayEntryActivity, QStringLiteral("WXPayEntryActivity.java"));
    pcJavaSourceFiles->addTab(memOnWeixinListener, QStringLiteral("OnWeixinListener.java"));
    pcJavaSourceFiles->addTab(memWxApiPas, QStringLiteral("wxapi.pas"));
    pcJavaSourceFiles->setVisible(false);

    // The buttons are locals: after this method returns they are reached only through the
    // connections made below.
    auto* btnLoad =
        JarButton("btnLoadAndroidSDKFromReg", QStringLiteral("从注册表加载AndroidSDK配置"));
    auto* btnJar =
        JarButton("btnGenerateJar", QStringLiteral("不装Eclipse生成Jar(目录不能有中文)"));
    // Its objectName is "Button3", which matches its handler Button3Click.
    auto* btnSave = JarButton("Button3", QStringLiteral("保存AndroidSDK配置"));
    auto* btnWeiXin = JarButton("btnGenerateWeiXinJar", QStringLiteral("生成微信Jar"));

    auto* layout = new QVBoxLayout(page);
    auto* versionRow =
        JarRow(JarLabel("lblDelphiVersions", QStringLiteral("Delphi版本")), cmbDelphiVersions);
    versionRow->addWidget(btnLoad);
    layout->addLayout(versionRow);
    layout->addLayout(
        JarRow(JarLabel("lblJDKDir", QStringLiteral("JDK目录")), edtJDKDir,
               JarLabel("lblJDKDirHint", QStringLiteral("这个位置是你的 jdk 的目录."))));
    layout->addLayout(JarRow(JarLabel("lblAndroidSDKDir", QStringLiteral("安卓SDK目录")),
                             edtAndroidSDKDir,
                             JarLabel("lblAndroidSDKDirHint", QStringLiteral("安卓SDK的目录"))));
    layout->addLayout(JarRow(
        JarLabel("lblAndroidSDKPlatform", QStringLiteral("SDKApiLevelPath")), edtAndroidSDKPlatform,
        JarLabel("lblAndroidSDKPlatformHint", QStringLiteral("安卓SDK的API等级目录"))));
    layout->addLayout(JarRow(
        JarLabel("lblAndroidSDKBuildTools", QStringLiteral("SDKAaptPath")), edtAndroidSDKBuildTools,
        JarLabel("lblAndroidSDKBuildToolsHint", QStringLiteral("安卓SDK的适配器版本"))));
    layout->addWidget(JarLabel("lblUsedAndroidJars", QStringLiteral("需要引用的Jar")));
    layout->addWidget(memUsedAndroidJars, 1);
    layout->addLayout(
        JarRow(JarLabel("lblJarName", QStringLiteral("Jar文件名")), edtJarName,
               JarLabel("lblJarNameHint", QStringLiteral("这是你希望输出的JAR 文件名。"))));
    layout->addWidget(JarLabel("lblJavaSourceFiles", QStringLiteral("Jar源文件")));
    layout->addWidget(memJavaSourceFiles, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnJar);
    buttons->addWidget(btnSave);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* weiXinRow = JarRow(JarLabel("lblWeiXinAndroidPackage", QStringLiteral("微信包名")),
                             edtWeiXinAndroidPackage);
    weiXinRow->addWidget(btnWeiXin);
    layout->addLayout(weiXinRow);
    layout->addWidget(pcJavaSourceFiles);

    using THandler = void (TfrmStavro::*)();
    // Pairs each button with the member function its click runs. The loop below makes one
    // connection per pair, four in all.
    const std::pair<QPushButton*, THandler> commands[] = {
        {btnLoad, &TfrmStavro::btnLoadAndroidSDKFromRegClick},
        {btnJar, &TfrmStavro::btnGenerateJarClick},
        {btnSave, &TfrmStavro::Button3Click},
        {btnWeiXin, &TfrmStavro::btnGenerateWeiXinJarClick},
    };
    // The init-capture copies handler into the lambda, because a structured binding cannot be
    // captured directly. Each click runs its handler through Guarded.
    for (const auto& [button, handler] : commands)
        connect(button, &QPushButton::clicked, this,
                [this, handler = handler] { Guarded([this, handler] { (this->*handler)(); }); });
    return page;
}

// The base is the chosen project's folder as ExtractFilePath gives it, or FAppDir when no project
// is chosen. JarGenDirName is appended directly, so the base must end in a separator. For example,
// with no project and FAppDir "D:\\Tool\\", the result is "D:\\Tool\\VeltoSDK_JarGen\\".
QString TfrmStavro::JarGenRootDir() const {
    const std::string project = S(ProjectFilePath());
    const std::string base = project.empty() ? S(FAppDir) : ExtractFilePath(project);
    return Q(base + JarGenDirName + "\\");
}

// Looks up the JDK and Android SDK folders for the version named in cmbDelphiVersions and copies
// them into the four boxes. It then writes Config.ini, so the loaded values persist without
// pressing the save button.
void TfrmStavro::btnLoadAndroidSDKFromRegClick() {
    std::string jdk, sdk, platform, buildTools;
    // The boxes take what the engine hands back even when the settings are incomplete.
    FProjectConfig->GetAndroidSDKSetting(S(cmbDelphiVersions->currentText()), jdk, sdk, platform,
                                         buildTools);
    edtJDKDir->setText(Q(jdk));
    edtAndroidSDKDir->setText(Q(sdk));
    edtAndroidSDKPlatform->setText(Q(platform));
    edtAndroidSDKBuildTools->setText(Q(buildTools));
    SaveToINI(FAppDir + QStringLiteral("Config.ini"));
}

// Writes the window's settings, including these boxes, to Config.ini in FAppDir.
void TfrmStavro::Button3Click() {
    SaveToINI(FAppDir + QStringLiteral("Config.ini"));
}

#ifndef _WIN32
namespace {

// A wait cursor while the window waits for a build script.
class TJarBusyCursor {
public:
    // The cursor is pushed on construction and popped on destruction, so it is restored even if
    // the run throws. Copying is deleted so that each push is popped exactly once.
    TJarBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TJarBusyCursor() { QApplication::restoreOverrideCursor(); }
    TJarBusyCursor(const TJarBusyCursor&) = delete;
    TJarBusyCursor& operator=(const TJarBusyCursor&) = delete;
};

// Passes the path through ToNativePath and then FromNativePath, and log lines show it in the form
// those two produce.
std::string Readable(const std::string& APath) {
    return FromNativePath(ToNativePath(APath));
}

} // namespace

// Logs the start, then calls ARun with a receiver that forwards each piece of script output to
// DoGetCommandLineOutput. Afterwards it logs one of four outcomes, chosen from ARun's exit code
// and whether the jar file exists.
void TfrmStavro::RunJarBuild(const std::string& ABuildDir, const std::string& AJarFilePath,
                             const std::string& AScript,
                             const std::function<int(const TGetCommandLineOutputEvent&)>& ARun) {
    // A relative jar path is taken inside ABuildDir. btnGenerateJarClick passes only the jar name,
    // so "MyLib.jar" becomes "<root>MyLib.jar\\MyLib.jar". The WeChat build passes a path already
    // joined with its build folder.
    const std::string jar =
        Readable(IsAbsolutePath(AJarFilePath) ? AJarFilePath : ABuildDir + AJarFilePath);
    DoRecordDeployConfigLog(GetLangString({"开始生成Jar:", "Building jar: "}) + jar);
    // Stays -1 if ARun never returns a code; below, -1 is reported as the script not being able to
    // run.
    int exitCode = -1;
    {
        // The inner braces end the wait cursor as soon as the script returns, before the outcome
        // is logged.
        const TJarBusyCursor busy;
        exitCode = ARun([this](const std::string& ACommandLine, const std::string& ATag,
                               const std::string& AOutput) {
            DoGetCommandLineOutput(ACommandLine, ATag, AOutput);
        });
    }
    // The script named in the messages is the one GetShScriptPath derives from the .bat path the
    // caller built.
    const std::string script = Readable(GetShScriptPath(AScript));
    // The checks run in order. Exit code 0 with the jar present means built. -1 means the script
    // could not run. Any other nonzero code means the script failed. Exit code 0 with no jar means
    // the script did not write it.
    if (exitCode == 0 && FileExists(jar))
        DoRecordDeployConfigLog(GetLangString({"Jar已生成:", "Jar built: "}) + jar);
    else if (exitCode == -1)
        DoRecordDeployConfigLog(
            GetLangString({"Jar未生成,无法运行脚本:", "Jar not built: cannot run "}) + script);
    else if (exitCode != 0)
        DoRecordDeployConfigLog(
            GetLangString(
                {"Jar未生成,脚本失败,退出码", "Jar not built: the script failed with exit code "}) +
            std::to_string(exitCode) + " (" + script + ")");
    else
        DoRecordDeployConfigLog(
            GetLangString({"Jar未生成,脚本没有写出:", "Jar not built: the script did not write "}) +
            jar);
}
#endif

// Saves Config.ini first so the boxes' values persist, then builds every path from the jar name.
// For example, with root "D:\\Tool\\VeltoSDK_JarGen\\" and name "MyLib.jar", the build folder is
// "...\\MyLib.jar\\" and the script is "...\\genMyLib.jar.bat".
void TfrmStavro::btnGenerateJarClick() {
    SaveToINI(FAppDir + QStringLiteral("Config.ini"));
    const std::string root = S(JarGenRootDir());
    const std::string name = S(edtJarName->text());
    const std::string buildDir = root + name + "\\";
    const std::string script = root + "gen" + name + ".bat";
    // Each memo line becomes one list entry, which is why the memos never wrap.
    const TStringList usedJars = MemoToList(memUsedAndroidJars);
    const TStringList sources = MemoToList(memJavaSourceFiles);
#ifdef _WIN32
    // On Windows the script is written and started in its own console. The window does not learn
    // the result, so the log only says that the script is running.
    GenerateJarBatToProject(buildDir, S(edtJDKDir->text()), S(edtAndroidSDKDir->text()),
                            S(edtAndroidSDKPlatform->text()), S(edtAndroidSDKBuildTools->text()),
                            name, &usedJars, sources, script, "");
    DoRecordDeployConfigLog(
        GetLangString({"Jar生成脚本已在新窗口中运行:", "The jar script runs in its own window: "}) +
        script);
#else
    // The lambda captures the locals by reference and reads the boxes when it is called.
    // RunJarBuild calls it before returning, so the locals are still alive at that point.
    RunJarBuild(buildDir, name, script, [&](const TGetCommandLineOutputEvent& AReceiver) {
        return RunJarBatToProject(buildDir, S(edtJDKDir->text()), S(edtAndroidSDKDir->text()),
                                  S(edtAndroidSDKPlatform->text()),
                                  S(edtAndroidSDKBuildTools->text()), name, &usedJars, sources,
                                  script, "", name, AReceiver);
    });
#endif
}

// Builds the WeChat callback jar in "<root>WeiXinSDK\\". It passes the package box and the four
// template memos, line by line, along with the same JDK and SDK settings as the plain jar build.
void TfrmStavro::btnGenerateWeiXinJarClick() {
    SaveToINI(FAppDir + QStringLiteral("Config.ini"));
    const std::string root = S(JarGenRootDir());
    const std::string buildDir = root + WeiXinSDKDirName + "\\";
    const std::string jar = buildDir + WeiXinJarName;
#ifdef _WIN32
    GenerateWeiXinJarBatToProject(
        root, buildDir, S(edtJDKDir->text()), S(edtAndroidSDKDir->text()),
        S(edtAndroidSDKPlatform->text()), S(edtAndroidSDKBuildTools->text()), jar,
        MemoToList(memUsedAndroidJars), S(edtWeiXinAndroidPackage->text()),
        MemoToList(memWXEntryActivity), MemoToList(memWXPayEntryActivity),
        MemoToList(memOnWeixinListener), MemoToList(memWxApiPas));
    DoRecordDeployConfigLog(
        GetLangString({"Jar生成脚本已在新窗口中运行:", "The jar script runs in its own window: "}) +
        GetWeiXinJarBatFilePath(root));
#else
    // The script path comes from GetWeiXinJarBatFilePath(root), the same path the Windows branch
    // logs. jar already includes the build folder, so RunJarBuild uses it as given whenever root
    // is absolute.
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
