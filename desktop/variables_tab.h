#pragma once

#include "desktop/form_tab.h"

class QTableView;

namespace velto {

class TConfigVariableList;
class TStringTableModel;

// The SDK variables tab: names and values that the manifest and plist entries refer to, so one
// configuration serves every app.
class TVariablesTab : public TFormTab {
    Q_OBJECT
public:
    explicit TVariablesTab(TWindowContext& AContext);

    TStringTableModel* AndroidVariableDataset() const { return FAndroidVariableDataset; }
    QTableView* Grid() const { return dbgAndroidVariables; }

    void LoadConfig(const TProjectConfig& AConfig) override;
    void SaveConfig(TProjectConfig& AConfig) const override;
    // The variable list as the grid shows it, edits included, into the window's configuration.
    void CollectVariableList();
    // Rows without a name are left out.
    static void SaveDataSetToVariableList(TConfigVariableList& AVariableList,
                                          TStringTableModel& AClientDataSet);

protected:
    // The grid's own keys: Insert and Down past the last row add a row, Ctrl+Delete deletes the
    // current one.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    bool VariablesGridKey(int AKey, Qt::KeyboardModifiers AModifiers);
    // The grid's menu commands.
    void GridAddRow();
    void GridDeleteRow();

    TStringTableModel* FAndroidVariableDataset = nullptr;
    QTableView* dbgAndroidVariables = nullptr;
};

} // namespace velto
