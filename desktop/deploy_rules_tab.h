#pragma once

#include <QString>

#include "desktop/form_tab.h"

class QComboBox;
class QLineEdit;
class QTableView;

namespace velto {

// The folder the last deploy-folder pick ended in, so the next pick starts there. Kept for the
// program's whole run and shared by all rules; never stored.
extern QString CurrentSelectedFolderName;

class TDeployConfigList;
class TStringTableModel;

// The Deployment tab: the configuration's deployment rules, edited in a grid and a small editor,
// previewed as the file list they give and written into the project.
class TDeployRulesTab : public TFormTab {
    Q_OBJECT
public:
    explicit TDeployRulesTab(TWindowContext& AContext);

    TStringTableModel* DeployConfigListDataSet() const { return FDeployConfigListDataSet; }
    TStringTableModel* PreviewDeployFileListDataSet() const {
        return FPreviewDeployFileListDataSet;
    }
    QTableView* RulesGrid() const { return dbgDeployConfig; }
    QTableView* PreviewGrid() const { return dbgPreview; }

    void NewConfig() override;
    void LoadConfig(const TProjectConfig& AConfig) override;
    // The rule list as the grid shows it; the table's cursor ends past the last row.
    void SaveConfig(TProjectConfig& AConfig) const override;
    static void SaveDataSetToDeployConfigList(TDeployConfigList& ADeployConfigList,
                                              TStringTableModel& AClientDataSet);

    void btnAddDeployConfigToGridClick();
    void btnSaveDeployConfigClick();
    void btnDeleteDeployConfigClick();
    void dbgDeployConfigCellClick();
    void btnSelectDeployConfigLocalDirClick();
    void btnSelectDeployConfigLocalFileClick();
    void btnPreviewDeployConfigClick();
    void btnProcessDeployConfigClick();

private:
    // The rule list as the grid shows it, edits included; the table's cursor stays where it was,
    // so the rule editor's commands act as before.
    void CollectDeployConfigList();
    // The grid's menu commands.
    void GridAddRow();
    void GridDeleteRow();

    TStringTableModel* FDeployConfigListDataSet = nullptr;
    TStringTableModel* FPreviewDeployFileListDataSet = nullptr;
    QComboBox* cmbDeployConfigPlatform = nullptr;
    QLineEdit* edtDeployConfigLocalDir = nullptr;
    QComboBox* cmbDeployConfigRemoteDir = nullptr;
    QTableView* dbgDeployConfig = nullptr;
    QComboBox* cmbPreviewDeployConfigPlatform = nullptr;
    QTableView* dbgPreview = nullptr;
};

} // namespace velto
