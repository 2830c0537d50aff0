#pragma once

#include <QWidget>

class QComboBox;
class QTableView;

namespace velto {

class TStringTableModel;
class TWindowContext;

// The hidden tab of the Deployment entries the project holds now, for one platform and
// configuration.
class TCurrentDeployTab : public QWidget {
    Q_OBJECT
public:
    explicit TCurrentDeployTab(TWindowContext& AContext);

    TStringTableModel* CurrentDeployFileListDataSet() const {
        return FCurrentDeployFileListDataSet;
    }
    QTableView* Grid() const { return dbgCurrent; }
    void NewConfig();

    void btnLoadDeployClick();

private:
    TWindowContext& FContext;
    TStringTableModel* FCurrentDeployFileListDataSet = nullptr;
    QComboBox* cmbPlatform = nullptr;
    QComboBox* cmbConfiguration = nullptr;
    QTableView* dbgCurrent = nullptr;
};

} // namespace velto
