#pragma once

// The window's grids over string tables, and the deployment file lists they show.

#include <QString>
#include <QStringList>
#include <QTableView>

namespace velto {

class TDeployFileList;
class TStringTableModel;

// Width of a grid column that no saved setting names.
inline constexpr int DefaultColumnWidth = 200;

// A grid whose open cell editor can be committed from outside: a command clicked while a cell is
// still being edited works with what the cell shows.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    void CommitEditor();
};

// A grid over AModel whose current row and the table's cursor follow each other.
TDBGrid* CreateGrid(const QString& AName, TStringTableModel* AModel);

// Makes the given column's editor an editable drop-down of APickList.
void SetPickList(QTableView* AGrid, int AColumn, const QStringList& APickList);

// An empty table with the columns of a deployment file list.
TStringTableModel* CreateDeployFileListClientDataSet(QObject* AParent);

// Shows the Deployment entries of a list in a file-list table; an empty platform or
// configuration does not filter.
void LoadDeployFileListToDataSet(const TDeployFileList& ADeployFileList, const QString& APlatform,
                                 const QString& AConfiguration, TStringTableModel& AClientDataSet);

} // namespace velto
