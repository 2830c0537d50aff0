/*
 * Builds the tab that shows the deployment entries the project file holds now, with a platform
 * drop-down, a configuration drop-down, a load button and a grid over a deployment file-list
 * table. The load command reads the list from the project into the shared project config, then
 * refills the table with only the entries that match both drop-downs. NewConfig only empties the
 * table; the drop-downs keep their picks.
 */
#include "desktop/current_deploy_tab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/db_grid.h"
#include "desktop/form_rows.h"
#include "desktop/form_text.h"
#include "desktop/string_table_model.h"
#include "desktop/window_context.h"

namespace velto {

TCurrentDeployTab::TCurrentDeployTab(TWindowContext& AContext) : TFormTab(AContext, "tsCurrent") {
    cmbPlatform = MakeCombo(
        "cmbPlatform", false,
        {"iOSDevice32", "iOSDevice64", "Android", "Android64", "OSX32", "OSX64", "Win32", "Win64"});
    cmbConfiguration = MakeCombo("cmbConfiguration", false, {"Release", "Debug"});
    FCurrentDeployFileListDataSet = CreateDeployFileListClientDataSet(this);
    dbgCurrent = CreateGrid(QStringLiteral("dbgCurrent"), FCurrentDeployFileListDataSet);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(Row({cmbPlatform, cmbConfiguration,
                           MakeButton("btnLoadDeploy", QStringLiteral("加载布署文件列表"))}));
    layout->addWidget(dbgCurrent, 1);
    FContext.ConnectCommands<TCurrentDeployTab>(
        *this, {{"btnLoadDeploy", &TCurrentDeployTab::btnLoadDeployClick}});
}

void TCurrentDeployTab::NewConfig() {
    FCurrentDeployFileListDataSet->EmptyDataSet();
}

void TCurrentDeployTab::btnLoadDeployClick() {
    // Nothing is loaded unless a project file is open.
    if (!FContext.CheckProjectFileIsExist())
        return;
    TProjectConfig& config = FContext.ProjectConfig();
    // The table is refilled only when reading the project succeeds; on failure it keeps whatever
    // rows it had.
    if (config.LoadDeployFileListFromProject(S(FContext.ProjectFilePath())))
        LoadDeployFileListToDataSet(*config.FCurrentDeployFileList, cmbPlatform->currentText(),
                                    cmbConfiguration->currentText(),
                                    *FCurrentDeployFileListDataSet);
}

} // namespace velto
