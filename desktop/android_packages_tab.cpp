/*
 * Builds the Android jar tab: a jar memo and an aar memo bound to the configuration's jar and aar
 * lists, their add and process buttons, an R.jar button and a 64-bit check box. Both add buttons
 * go through AddPackageFilesToMemo, which stores the picked files as paths relative to the
 * project. Each process button collects one memo into the window's configuration and saves that
 * list into the project inside a TDoneLine that is given the project file, plus the aar folders in
 * the aar case. The R.jar button hands the project, the chosen platform and the Delphi version to
 * GenerateProject_R_Java_Jar and streams the tool output back to the window context.
 */
#include "desktop/android_packages_tab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/busy_cursor.h"
#include "desktop/dialogs.h"
#include "desktop/form_rows.h"
#include "desktop/form_text.h"
#include "desktop/window_context.h"

namespace velto {

namespace {

const QString JarFileFilter = QStringLiteral("Android包文件(*.jar)|*.jar");
const QString AarFileFilter = QStringLiteral("Android包文件(*.aar)|*.aar");

} // namespace

TAndroidPackagesTab::TAndroidPackagesTab(TWindowContext& AContext)
    : TFormTab(AContext, "tsAndroidJar") {
    memAndroidJars = MakeMemo("memAndroidJars");
    memAndroidAars = MakeMemo("memAndroidAars");
    BindMemo(memAndroidJars, &TProjectConfig::FAndroidJarList);
    BindMemo(memAndroidAars, &TProjectConfig::FAndroidAarList);
    chkGenerateAndroid64AAR = MakeNamed<QCheckBox>("chkGenerateAndroid64AAR");
    chkGenerateAndroid64AAR->setText(QStringLiteral("64位Android"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(Row({MakeButton("btnAddAndroidJar"), MakeButton("btnProcessAndroidJar")}));
    layout->addWidget(memAndroidJars, 1);
    layout->addLayout(Row({MakeButton("btnAddAndroidAar"), MakeButton("btnProcessAndroidAAR"),
                           MakeButton("btnGenerateAndroidAAR"), chkGenerateAndroid64AAR}));
    layout->addWidget(memAndroidAars, 1);
    FContext.ConnectCommands<TAndroidPackagesTab>(
        *this, {
                   {"btnAddAndroidJar", &TAndroidPackagesTab::btnAddAndroidJarClick},
                   {"btnAddAndroidAar", &TAndroidPackagesTab::btnAddAndroidAarClick},
                   {"btnProcessAndroidJar", &TAndroidPackagesTab::btnProcessAndroidJarClick},
                   {"btnProcessAndroidAAR", &TAndroidPackagesTab::btnProcessAndroidAARClick},
                   {"btnGenerateAndroidAAR", &TAndroidPackagesTab::btnGenerateAndroidAARClick},
               });
}

void TAndroidPackagesTab::AddPackageFilesToMemo(QPlainTextEdit* AMemo, const QString& AFilter) {
    if (!FContext.CheckProjectFileIsExist())
        return;
    const std::string project = S(FContext.ProjectFilePath());
    const QStringList files = TFileDialog::GetOpenFileNames(FContext.Window(), AFilter);
    for (const QString& file : files) {
        const QString line = Q(ConvertAbsolutePathToRelativePath(project, S(file)));
        const QStringList lines = ToQStringList(MemoToList(AMemo));
        if (!lines.contains(line, Qt::CaseInsensitive))
            AMemo->appendPlainText(line);
    }
}

void TAndroidPackagesTab::btnAddAndroidJarClick() {
    AddPackageFilesToMemo(memAndroidJars, JarFileFilter);
}

void TAndroidPackagesTab::btnAddAndroidAarClick() {
    AddPackageFilesToMemo(memAndroidAars, AarFileFilter);
}

void TAndroidPackagesTab::btnProcessAndroidJarClick() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    const std::string project = S(FContext.ProjectFilePath());
    // The TDoneLine lives until the method returns, so it spans the save below.
    const TDoneLine done(FContext, "btnProcessAndroidJar", {project});
    TProjectConfig& config = CollectMemo(memAndroidJars);
    config.SaveAndroidJarListToProject(config.FAndroidJarList, project);
}

void TAndroidPackagesTab::btnProcessAndroidAARClick() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    const TBusyCursor busy;
    const std::string project = S(FContext.ProjectFilePath());
    TProjectConfig& config = CollectMemo(memAndroidAars);
    // Aars are unpacked beside themselves.
    std::vector<std::string> aarDirs;
    // Each listed aar is relative to the project's folder: with a project in C:/app, the entry
    // libs/x.aar resolves to C:/app/libs/x.aar and contributes the folder C:/app/libs.
    for (const std::string& aar : config.FAndroidAarList)
        aarDirs.push_back(
            ExtractFilePath(ConvertRelativePathToAbsolutePath(ExtractFilePath(project), aar)));
    const TDoneLine done(FContext, "btnProcessAndroidAAR", {project}, aarDirs);
    config.SaveAndroidAarListToProject(config.FAndroidAarList, project);
}

void TAndroidPackagesTab::btnGenerateAndroidAARClick() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    const TBusyCursor busy;
    const std::string platform = chkGenerateAndroid64AAR->isChecked() ? "Android64" : "Android";
    // OnGetDelphiVersion must be assigned before a click. The lambda passes each tool's command
    // line, tag and output on to the window context.
    GenerateProject_R_Java_Jar(S(FContext.ProjectFilePath()), platform, S(OnGetDelphiVersion()),
                               [this](const std::string& ACommandLine, const std::string& ATag,
                                      const std::string& AOutput) {
                                   FContext.DoGetCommandLineOutput(ACommandLine, ATag, AOutput);
                               });
}

} // namespace velto
