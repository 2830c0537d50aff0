/*
 * Builds the Android manifest tab: two memos bound to the permission and application-component
 * fields of the window's project configuration, each with a button wired through the window
 * context. Each button first requires an existing project file. It then gathers the SDK variables
 * through OnCollectVariables and the memo's lines through CollectMemo into that shared
 * configuration. Finally it writes that one section into the project, using the collected variable
 * list.
 */
#include "desktop/android_manifest_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/form_rows.h"
#include "desktop/form_text.h"
#include "desktop/window_context.h"

namespace velto {

TAndroidManifestTab::TAndroidManifestTab(TWindowContext& AContext)
    : TFormTab(AContext, "tsAndroidManifestConfig") {
    memAndroidUsersPermissions = MakeMemo("memAndroidUsersPermissions");
    memAndroidApplicationChildNodes = MakeMemo("memAndroidApplicationChildNodes");
    BindMemo(memAndroidUsersPermissions, &TProjectConfig::FAndroidUsersPermissions);
    BindMemo(memAndroidApplicationChildNodes, &TProjectConfig::FAndroidApplicationChildNodes);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(Row(
        {MakeLabel("lblAndroidPermissionHint"), MakeButton("btnProcessAndroidUsersPermissions")}));
    // The stretch factors give the components memo twice the spare height of the permissions memo.
    layout->addWidget(memAndroidUsersPermissions, 1);
    layout->addLayout(Row({MakeLabel("lblAndroidComponentHint"),
                           MakeButton("btnProcessAndroidApplicationChildNodes")}));
    layout->addWidget(memAndroidApplicationChildNodes, 2);
    FContext.ConnectCommands<TAndroidManifestTab>(
        *this, {
                   {"btnProcessAndroidUsersPermissions",
                    &TAndroidManifestTab::btnProcessAndroidUsersPermissionsClick},
                   {"btnProcessAndroidApplicationChildNodes",
                    &TAndroidManifestTab::btnProcessAndroidApplicationChildNodesClick},
               });
}

void TAndroidManifestTab::btnProcessAndroidUsersPermissionsClick() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    // OnCollectVariables must be assigned by the owner before any click; an empty std::function
    // throws std::bad_function_call.
    OnCollectVariables();
    TProjectConfig& config = CollectMemo(memAndroidUsersPermissions);
    // The variable list is dereferenced, so the configuration must already hold one when the save
    // runs.
    config.SaveAndroidUsersPermissionsToProject(config.FAndroidUsersPermissions,
                                                *config.FAndroidVariableList,
                                                S(FContext.ProjectFilePath()));
}

void TAndroidManifestTab::btnProcessAndroidApplicationChildNodesClick() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    TProjectConfig& config = CollectMemo(memAndroidApplicationChildNodes);
    OnCollectVariables();
    config.SaveAndroidApplicationChildNodesToProject(config.FAndroidApplicationChildNodes,
                                                     *config.FAndroidVariableList,
                                                     S(FContext.ProjectFilePath()));
}

} // namespace velto
