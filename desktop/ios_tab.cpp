/*
 * Builds the iOS tab and carries out its four buttons. Only the plist memo is bound, so it follows
 * the configuration; the linker options box is handled by the overrides. The framework and dylib
 * memos start from the global lists and are never stored in the configuration. Each project
 * command first checks that the project file exists, copies its box or memo into the window's
 * configuration and then writes that part into the project file.
 */
#include "desktop/ios_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/dialogs.h"
#include "desktop/form_rows.h"
#include "desktop/form_text.h"
#include "desktop/window_context.h"

namespace velto {

namespace {

// The directories passed with every framework or dylib entry; $(SDKROOT) stays literally in the
// text handed on.
const std::string IOSFrameworksDir = "$(SDKROOT)/System/Library/Frameworks";
const std::string IOSDylibsDir = "$(SDKROOT)/usr/lib";
// The path types passed to AddLibraryToAllIOSSDK: the dylib memo uses 1 and the framework memo
// uses 2.
constexpr int IOSLibraryPathType = 1;
constexpr int IOSFrameworkPathType = 2;

} // namespace

TIOSTab::TIOSTab(TWindowContext& AContext) : TFormTab(AContext, "tsIOSConfig") {
    edtIOSLinkerOptions = MakeEdit("edtIOSLinkerOptions");
    memIOS_SDK_Frameworks = MakeMemo("memIOS_SDK_Frameworks");
    memIOS_SDK_Dylibs = MakeMemo("memIOS_SDK_Dylibs");
    memIOSPlistRootNodes = MakeMemo("memIOSPlistRootNodes");
    // Because of this binding, NewConfig, LoadConfig and SaveConfig clear, fill and read the plist
    // memo without any code of this class.
    BindMemo(memIOSPlistRootNodes, &TProjectConfig::FIOSPlistRootNodes);
    lblAddIOSFrameworkHint = MakeLabel("lblAddIOSFrameworkHint");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLabel("lblIOSLinkerOptionsHint"));
    // Stretch index 0: the options box takes the spare width and the button keeps its size.
    layout->addLayout(Row({edtIOSLinkerOptions, MakeButton("btnProcessIOSLinkerOptions")}, 0));
    layout->addWidget(lblAddIOSFrameworkHint);
    auto* libraries = new QHBoxLayout;
    auto* frameworks = new QVBoxLayout;
    frameworks->addWidget(MakeButton("btnAddFrameworksToAllIOSSDK"));
    frameworks->addWidget(memIOS_SDK_Frameworks, 1);
    auto* dylibs = new QVBoxLayout;
    dylibs->addWidget(MakeButton("btnAddDylibsToAllIOSSDK"));
    dylibs->addWidget(memIOS_SDK_Dylibs, 1);
    auto* plist = new QVBoxLayout;
    plist->addWidget(MakeButton("btnProcessIOSPlistRootNodes"));
    plist->addWidget(memIOSPlistRootNodes, 1);
    libraries->addLayout(frameworks, 1);
    libraries->addLayout(dylibs, 1);
    // Stretches 1, 1 and 2: spare width of 400 pixels goes 100, 100 and 200, so the plist column
    // is twice as wide as each library column.
    libraries->addLayout(plist, 2);
    layout->addLayout(libraries, 1);

    // Filled each time the tab is built; being unbound, these memos keep their lines through
    // NewConfig and LoadConfig.
    SetMemoLines(memIOS_SDK_Frameworks, GlobalIOSFrameworkList);
    SetMemoLines(memIOS_SDK_Dylibs, GlobalIOSDylibList);
    // The buttons are not kept in fields; each is tied to its handler only by the name given to
    // MakeButton above, so the two names must match.
    FContext.ConnectCommands<TIOSTab>(
        *this, {
                   {"btnProcessIOSLinkerOptions", &TIOSTab::btnProcessIOSLinkerOptionsClick},
                   {"btnProcessIOSPlistRootNodes", &TIOSTab::btnProcessIOSPlistRootNodesClick},
                   {"btnAddFrameworksToAllIOSSDK", &TIOSTab::btnAddFrameworksToAllIOSSDKClick},
                   {"btnAddDylibsToAllIOSSDK", &TIOSTab::btnAddDylibsToAllIOSSDKClick},
               });
}

void TIOSTab::NewConfig() {
    TFormTab::NewConfig();
    edtIOSLinkerOptions->clear();
}

void TIOSTab::LoadConfig(const TProjectConfig& AConfig) {
    TFormTab::LoadConfig(AConfig);
    edtIOSLinkerOptions->setText(Q(AConfig.FIOSLinkerOptions));
}

void TIOSTab::SaveConfig(TProjectConfig& AConfig) const {
    TFormTab::SaveConfig(AConfig);
    AConfig.FIOSLinkerOptions = S(edtIOSLinkerOptions->text());
}

// Without a project file the command stops before anything is copied or written.
void TIOSTab::btnProcessIOSLinkerOptionsClick() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    TProjectConfig& config = FContext.ProjectConfig();
    // The box is copied into the configuration first, so the stored configuration and the project
    // file agree after the save.
    config.FIOSLinkerOptions = S(edtIOSLinkerOptions->text());
    config.SaveIOSLinkerOptionsToProject(S(FContext.ProjectFilePath()), config.FIOSLinkerOptions);
}

void TIOSTab::btnProcessIOSPlistRootNodesClick() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    // Must run before the save, which also passes the configuration's variable list;
    // OnCollectVariables has to be set before this button can be used.
    OnCollectVariables();
    TProjectConfig& config = CollectMemo(memIOSPlistRootNodes);
    config.SaveIOSInfoPlistToProject(S(FContext.ProjectFilePath()), config.FIOSPlistRootNodes,
                                     *config.FAndroidVariableList);
}

void TIOSTab::AddLibrariesToAllIOSSDK(const QPlainTextEdit* AMemo, int APathType,
                                      const std::string& APathDir) {
    // Each memo line becomes one entry and is registered with every iOS SDK using the same path
    // type and directory.
    for (const std::string& line : MemoToList(AMemo))
        AddLibraryToAllIOSSDK(APathType, line, APathDir, "0");
    // The IDE takes the entries only once the user refreshes each SDK's file cache.
    TMessageDialog::ShowMessage(FContext.Window(), lblAddIOSFrameworkHint->text());
}

// Frameworks pair with path type 2 and the frameworks directory.
void TIOSTab::btnAddFrameworksToAllIOSSDKClick() {
    AddLibrariesToAllIOSSDK(memIOS_SDK_Frameworks, IOSFrameworkPathType, IOSFrameworksDir);
}

// Dylibs pair with path type 1 and the usr/lib directory.
void TIOSTab::btnAddDylibsToAllIOSSDKClick() {
    AddLibrariesToAllIOSSDK(memIOS_SDK_Dylibs, IOSLibraryPathType, IOSDylibsDir);
}

} // namespace velto
