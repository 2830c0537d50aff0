#pragma once

#include "desktop/form_tab.h"

class QComboBox;
class QTableView;

namespace velto {

class TStringTableModel;

// The hidden tab of the Deployment entries the project holds now, for one platform and
// configuration.
class TCurrentDeployTab : public TFormTab {
    Q_OBJECT
public:
    explicit TCurrentDeployTab(TWindowContext& AContext);

    TStringTableModel* CurrentDeployFileListDataSet() const {
        return FCurrentDeployFileListDataSet;
    }
    QTableView* Grid() const { return dbgCurrent; }
    void NewConfig() override;

    void btnLoadDeployClick();

private:
    TStringTableModel* FCurrentDeployFileListDataSet = nullptr;
    QComboBox* cmbPlatform = nullptr;
    QComboBox* cmbConfiguration = nullptr;
    QTableView* dbgCurrent = nullptr;
};

} // namespace velto
