/*
 * Keeps rows of text in memory, one string per declared field, and serves them to Qt views as an
 * editable flat table. It also keeps a cursor: a row index from 0 to rowCount(), where rowCount()
 * means end of data. First, Next, AppendRecord, DeleteRecord and the field accessors read or move
 * that cursor. Row changes go through insertRows, removeRows or a model reset, so attached views
 * are told. Removals and resets then re-clamp the cursor through SetCursor, which emits
 * CursorChanged only when the position really moves.
 */
#include "desktop/string_table_model.h"

#include <algorithm>

namespace velto {

TStringTableModel::TStringTableModel(std::vector<TField> AFields, QObject* AParent)
    : QAbstractTableModel(AParent), FFields(std::move(AFields)) {}

int TStringTableModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TStringTableModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : static_cast<int>(FFields.size());
}

QVariant TStringTableModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || (ARole != Qt::DisplayRole && ARole != Qt::EditRole))
        return {};
    // QStringList::value yields an empty string for a column past the row's length instead of
    // failing.
    return FRows.at(AIndex.row()).value(AIndex.column());
}

bool TStringTableModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
    if (!AIndex.isValid() || ARole != Qt::EditRole)
        return false;
    FRows.at(AIndex.row())[AIndex.column()] = AValue.toString();
    emit dataChanged(AIndex, AIndex, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant TStringTableModel::headerData(int ASection, Qt::Orientation AOrientation,
                                       int ARole) const {
    if (ARole != Qt::DisplayRole)
        return {};
    if (AOrientation == Qt::Horizontal)
        return ASection >= 0 && ASection < columnCount() ? FFields[ASection].Name : QVariant();
    return {};
}

Qt::ItemFlags TStringTableModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool TStringTableModel::insertRows(int ARow, int ACount, const QModelIndex& AParent) {
    if (AParent.isValid() || ARow < 0 || ARow > rowCount() || ACount < 1)
        return false;
    beginInsertRows(AParent, ARow, ARow + ACount - 1);
    QStringList empty;
    // Each new row gets one empty string per field, so later writes by column index stay inside
    // the list.
    for (size_t i = 0; i < FFields.size(); ++i)
        empty << QString();
    FRows.insert(FRows.begin() + ARow, ACount, empty);
    endInsertRows();
    return true;
}

bool TStringTableModel::removeRows(int ARow, int ACount, const QModelIndex& AParent) {
    if (AParent.isValid() || ARow < 0 || ACount < 1 || ARow + ACount > rowCount())
        return false;
    beginRemoveRows(AParent, ARow, ARow + ACount - 1);
    FRows.erase(FRows.begin() + ARow, FRows.begin() + ARow + ACount);
    endRemoveRows();
    // Re-clamps the cursor into the new range: with 3 rows and the cursor at 3, removing one row
    // leaves 2 rows and moves the cursor to 2, still at end of data.
    SetCursor(FCursor);
    return true;
}

int TStringTableModel::FieldIndex(const QString& AName) const {
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i].Name.compare(AName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void TStringTableModel::EmptyDataSet() {
    beginResetModel();
    FRows.clear();
    endResetModel();
    // With no rows, position 0 equals rowCount(), so the cursor ends at end of data.
    SetCursor(0);
}

void TStringTableModel::AppendRecord(const QStringList& AValues) {
    const int row = rowCount();
    insertRows(row, 1);
    // Values beyond the field count are dropped. dataChanged is sent by hand because the texts are
    // written straight into FRows, bypassing setData.
    for (int column = 0; column < columnCount() && column < AValues.size(); ++column)
        FRows[row][column] = AValues[column];
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    SetCursor(row);
}

void TStringTableModel::First() {
    SetCursor(0);
}

void TStringTableModel::Next() {
    SetCursor(FCursor + 1);
}

void TStringTableModel::SetCursor(int ARow) {
    // The upper bound is rowCount(), not rowCount()-1, so the end-of-data position can be reached.
    const int row = std::clamp(ARow, 0, rowCount());
    if (row == FCursor)
        return;
    FCursor = row;
    emit CursorChanged(FCursor);
}

QString TStringTableModel::FieldValue(const QString& AName) const {
    const int column = FieldIndex(AName);
    // The Eof check also keeps FCursor a valid index into FRows.
    if (Eof() || column < 0)
        return {};
    return FRows[FCursor][column];
}

void TStringTableModel::SetFieldValue(const QString& AName, const QString& AValue) {
    const int column = FieldIndex(AName);
    if (Eof() || column < 0)
        return;
    // Going through setData makes attached views hear of the change.
    setData(index(FCursor, column), AValue);
}

void TStringTableModel::DeleteRecord() {
    if (Eof())
        return;
    const int row = FCursor;
    removeRows(row, 1);
    // Past the last row only when the table became empty.
    SetCursor(std::min(row, std::max(rowCount() - 1, 0)));
}

} // namespace velto
