#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace velto {

// An in-memory table of text columns, walked with a cursor the way the window's commands expect:
// the cursor stands on a row or past the last one (end of data). Texts are kept whole; the
// declared width only documents the column.
class TStringTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TField {
        QString Name;
        int Size;
    };

    explicit TStringTableModel(std::vector<TField> AFields, QObject* AParent = nullptr);

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue,
                 int ARole = Qt::EditRole) override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    bool insertRows(int ARow, int ACount, const QModelIndex& AParent = QModelIndex()) override;
    bool removeRows(int ARow, int ACount, const QModelIndex& AParent = QModelIndex()) override;

    const std::vector<TField>& Fields() const { return FFields; }
    // Column of the field, letter case ignored; -1 when there is none.
    int FieldIndex(const QString& AName) const;

    // Removes every row; the cursor is then at the end of data.
    void EmptyDataSet();
    // Appends a row (missing values empty) and puts the cursor on it.
    void AppendRecord(const QStringList& AValues);
    void First();
    void Next();
    bool Eof() const { return FCursor >= rowCount(); }
    int Cursor() const { return FCursor; }
    // A row, or rowCount() for the end of data; clamped into that range.
    void SetCursor(int ARow);
    // Field of the current row; empty at the end of data.
    QString FieldValue(const QString& AName) const;
    // Field of the current row; ignored at the end of data.
    void SetFieldValue(const QString& AName, const QString& AValue);
    // Deletes the current row; the cursor stays at that position, so it moves to the next row
    // or, after the last row, onto the new last row.
    void DeleteRecord();
    QStringList Row(int ARow) const { return FRows.at(ARow); }

signals:
    void CursorChanged(int ARow);

private:
    std::vector<TField> FFields;
    std::vector<QStringList> FRows;
    int FCursor = 0;
};

} // namespace velto
