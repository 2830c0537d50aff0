/*
 * Builds the window's grids over string tables and fills deployment file-list tables. CreateGrid
 * links a grid's current row and the table's cursor in both directions. SetPickList gives one
 * column an editable drop-down editor. LoadDeployFileListToDataSet empties a table, appends one
 * row per matching deployment entry and returns the cursor to the first row. TDBGrid::CommitEditor
 * lets a command take over a cell that is still being edited.
 */
#include "desktop/db_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <algorithm>

#include "deployment/deployment.h"
#include "desktop/form_text.h"
#include "desktop/string_table_model.h"

namespace velto {

namespace {

// The "RemoteDir" column's editor: an editable drop-down of the usual remote folders.
class TPickListDelegate : public QStyledItemDelegate {
public:
    TPickListDelegate(QStringList APickList, QObject* AParent)
        : QStyledItemDelegate(AParent), FPickList(std::move(APickList)) {}

    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* combo = new QComboBox(AParent);
        combo->setEditable(true);
        // NoInsert keeps typed text out of the drop-down's list, while setModelData still passes
        // the typed text to the model through currentText.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(FPickList);
        return combo;
    }
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
        static_cast<QComboBox*>(AEditor)->setCurrentText(AIndex.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel,
                      const QModelIndex& AIndex) const override {
        AModel->setData(AIndex, static_cast<QComboBox*>(AEditor)->currentText(), Qt::EditRole);
    }

private:
    QStringList FPickList;
};

} // namespace

void TDBGrid::CommitEditor() {
    // Outside EditingState there is no open editor, so there is nothing to commit.
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        // The editor's text must reach the model before closeEditor discards the editor; reversing
        // the two calls would lose the edit.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

TDBGrid* CreateGrid(const QString& AName, TStringTableModel* AModel) {
    auto* grid = new TDBGrid;
    grid->setObjectName(AName);
    grid->setModel(AModel);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each row is the font's line height plus 6 pixels of padding.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // The grid's current row and the table's cursor follow each other.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, AModel,
                     [AModel](const QModelIndex& ACurrent) {
                         // An invalid index, as when the current row is cleared, leaves the
                         // table's cursor where it is.
                         if (ACurrent.isValid())
                             AModel->SetCursor(ACurrent.row());
                     });
    QObject::connect(AModel, &TStringTableModel::CursorChanged, grid, [grid, AModel](int ARow) {
        // At Eof the cursor is past the last row, so there is no row to select and the grid keeps
        // its current cell.
        if (AModel->Eof())
            return;
        const QModelIndex current = grid->currentIndex();
        // Moving only when the grid is on another row keeps the two connections from re-triggering
        // each other; the current column is kept, or 0 when none is set, e.g. cursor to row 3 with
        // column 4 current selects (3, 4).
        if (!current.isValid() || current.row() != ARow)
            grid->setCurrentIndex(AModel->index(ARow, std::max(current.column(), 0)));
    });
    for (int column = 0; column < AModel->columnCount(); ++column)
        grid->setColumnWidth(column, DefaultColumnWidth);
    return grid;
}

void SetPickList(QTableView* AGrid, int AColumn, const QStringList& APickList) {
    AGrid->setItemDelegateForColumn(AColumn, new TPickListDelegate(APickList, AGrid));
}

TStringTableModel* CreateDeployFileListClientDataSet(QObject* AParent) {
    // Values passed to AppendRecord fill the columns in this order, so LoadDeployFileListToDataSet
    // depends on it.
    return new TStringTableModel({{"LocalName", 200},
                                  {"Class", 20},
                                  {"Platforms", 30},
                                  {"Configuration", 10},
                                  {"RemoteDir", 100},
                                  {"RemoteName", 50},
                                  {"Overwrite", 10}},
                                 AParent);
}

void LoadDeployFileListToDataSet(const TDeployFileList& ADeployFileList, const QString& APlatform,
                                 const QString& AConfiguration, TStringTableModel& AClientDataSet) {
    AClientDataSet.EmptyDataSet();
    const std::string platformName = S(APlatform);
    for (const TDeployFile* file : ADeployFileList) {
        const TDeployFilePlatform* platform = nullptr;
        // With a platform given, an entry that lacks that platform is skipped, and the row shows
        // that platform's remote folder, remote name and overwrite setting.
        if (!APlatform.isEmpty()) {
            platform = file->Platforms.FindItemByPlatform(platformName);
            if (!platform)
                continue;
        }
        // A configuration filter must match exactly, case included.
        if (!AConfiguration.isEmpty() && Q(file->Configuration) != AConfiguration)
            continue;
        if (platform)
            AClientDataSet.AppendRecord({Q(file->LocalName), Q(file->Class_),
                                         Q(platform->Platform_), Q(file->Configuration),
                                         Q(platform->RemoteDir), Q(platform->RemoteName),
                                         Q(platform->Overwrite)});
        else
            AClientDataSet.AppendRecord({Q(file->LocalName), Q(file->Class_),
                                         Q(file->PlatformsCommaText()), Q(file->Configuration)});
    }
    // The appends leave the cursor at the end, so it is moved back to the first row.
    AClientDataSet.First();
}

} // namespace velto
