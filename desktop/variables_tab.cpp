/*
 * Edits the project's Android variable list as a three-column grid (Name, Value, Desc) backed by a
 * string table model. LoadConfig fills the model from the configuration. SaveConfig writes it back
 * through SaveDataSetToVariableList, dropping unnamed rows. CollectVariableList first commits any
 * open cell editor, so a half-typed value is saved too. Key presses on the grid pass through
 * eventFilter to VariablesGridKey, and the grid's Add row and Delete row menu actions call the
 * same method, so keys and menu behave alike.
 */
#include "desktop/variables_tab.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "deployment/deployment.h"
#include "desktop/db_grid.h"
#include "desktop/dialogs.h"
#include "desktop/form_rows.h"
#include "desktop/form_text.h"
#include "desktop/string_table_model.h"
#include "desktop/window_context.h"

namespace velto {

TVariablesTab::TVariablesTab(TWindowContext& AContext) : TFormTab(AContext, "tsVariable") {
    auto* hint = MakeLabel("lblVariableHint");
    hint->setWordWrap(true);
    FAndroidVariableDataset =
        new TStringTableModel({{"Name", 50}, {"Value", 255}, {"Desc", 255}}, this);
    dbgAndroidVariables =
        CreateGrid(QStringLiteral("dbgAndroidVariables"), FAndroidVariableDataset);
    // How to add a row is not obvious in a grid that starts empty.
    auto* gridHint = MakeLabel("lblVariableGridHint");
    gridHint->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(dbgAndroidVariables, 1);
    layout->addWidget(gridHint);

    // Without this filter the grid would handle Insert, Down and Ctrl+Delete itself, and
    // eventFilter would never see them.
    dbgAndroidVariables->installEventFilter(this);
    FContext.AddRowActions(
        dbgAndroidVariables, [this] { GridAddRow(); }, [this] { GridDeleteRow(); });
}

void TVariablesTab::LoadConfig(const TProjectConfig& AConfig) {
    // The model is emptied first; otherwise loading a second project would append its variables
    // after the first one's.
    FAndroidVariableDataset->EmptyDataSet();
    for (TConfigVariable* variable : *AConfig.FAndroidVariableList)
        FAndroidVariableDataset->AppendRecord(
            {Q(variable->Name), Q(variable->Value), Q(variable->Desc)});
    FAndroidVariableDataset->First();
}

void TVariablesTab::SaveConfig(TProjectConfig& AConfig) const {
    SaveDataSetToVariableList(*AConfig.FAndroidVariableList, *FAndroidVariableDataset);
}

void TVariablesTab::CollectVariableList() {
    // An open cell editor has not yet written into the model, so saving before this commit would
    // lose the value being typed.
    FContext.CommitGridEdits();
    SaveConfig(FContext.ProjectConfig());
}

void TVariablesTab::SaveDataSetToVariableList(TConfigVariableList& AVariableList,
                                              TStringTableModel& AClientDataSet) {
    AVariableList.Clear(true, true);
    for (AClientDataSet.First(); !AClientDataSet.Eof(); AClientDataSet.Next()) {
        const QString name = AClientDataSet.FieldValue("Name");
        // A name of only spaces counts as blank and the row is dropped; a name like " a " is kept,
        // untrimmed.
        if (name.trimmed().isEmpty())
            continue;
        auto variable = std::make_unique<TConfigVariable>();
        variable->Name = S(name);
        variable->Value = S(AClientDataSet.FieldValue("Value"));
        variable->Desc = S(AClientDataSet.FieldValue("Desc"));
        AVariableList.Add(std::move(variable));
    }
}

bool TVariablesTab::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == dbgAndroidVariables && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Returning true consumes the key, so the grid does not also act on it.
        if (VariablesGridKey(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

bool TVariablesTab::VariablesGridKey(int AKey, Qt::KeyboardModifiers AModifiers) {
    TStringTableModel& table = *FAndroidVariableDataset;
    const QModelIndex current = dbgAndroidVariables->currentIndex();
    // With no current cell column() is -1; clamping to 0 keeps moveTo on a real column.
    const int column = std::max(current.column(), 0);
    auto moveTo = [this, &table, column](int ARow) {
        dbgAndroidVariables->setCurrentIndex(table.index(ARow, column));
        table.SetCursor(ARow);
    };
    // Cells are joined, so a row counts as empty only when every cell is an empty string; a single
    // space makes it non-empty.
    auto rowIsEmpty = [&table](int ARow) { return table.Row(ARow).join(QString()).isEmpty(); };

    if (AKey == Qt::Key_Insert && AModifiers == Qt::NoModifier) {
        // Insert puts the new row above the current one, or at the top when nothing is selected.
        const int row = current.isValid() ? current.row() : 0;
        table.insertRows(row, 1);
        moveTo(row);
        return true;
    }
    // Down past the last row appends a row, unless that last row is still blank.
    if (AKey == Qt::Key_Down && AModifiers == Qt::NoModifier) {
        const int last = table.rowCount() - 1;
        // Down on any row but the last is left to the grid: with 3 rows and row 1 current, last is
        // 2 and 1 < 2, so false.
        if (last >= 0 && (!current.isValid() || current.row() < last))
            return false;
        // The key is swallowed without adding a row, so repeated Down never stacks blank rows.
        if (last >= 0 && rowIsEmpty(last))
            return true;
        // On an empty table last is -1, so the first row is inserted at 0.
        table.insertRows(last + 1, 1);
        moveTo(last + 1);
        return true;
    }
    if (AKey == Qt::Key_Delete && AModifiers == Qt::ControlModifier) {
        // The key is consumed even when there is nothing to delete, so the grid never sees
        // Ctrl+Delete.
        if (!current.isValid() || current.row() >= table.rowCount())
            return true;
        // The row is removed only if the user confirms; either answer consumes the key.
        if (TMessageDialog::Ask(FContext.Window(),
                                Q(GetLangString({"删除记录?", "Delete record?"}))))
            table.removeRows(current.row(), 1);
        return true;
    }
    return false;
}

void TVariablesTab::GridAddRow() {
    // As Down on the last row does.
    const QModelIndex current = dbgAndroidVariables->currentIndex();
    // Making the last row current sends the Down path to the append branch; on an empty table the
    // index is invalid and last is -1, so row 0 is added.
    dbgAndroidVariables->setCurrentIndex(FAndroidVariableDataset->index(
        FAndroidVariableDataset->rowCount() - 1, std::max(current.column(), 0)));
    VariablesGridKey(Qt::Key_Down, Qt::NoModifier);
    // The menu took focus away; giving it back lets the user type into the new row at once.
    dbgAndroidVariables->setFocus();
}

void TVariablesTab::GridDeleteRow() {
    VariablesGridKey(Qt::Key_Delete, Qt::ControlModifier);
}

} // namespace velto
