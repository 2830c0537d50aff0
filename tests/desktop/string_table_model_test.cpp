/*
 * Checks TStringTableModel, a table of named string columns, through two interfaces: a cursor
 * (First, Next, Eof, FieldValue, SetFieldValue, AppendRecord, DeleteRecord) and Qt's item-model
 * calls (setData, insertRows, removeRows, headerData). After a walk the cursor stands one past the
 * last row. There, reads give empty strings and writes do nothing. Field names are matched without
 * regard to case.
 */
#include <gtest/gtest.h>

#include "desktop/string_table_model.h"

namespace velto {
namespace {

TStringTableModel MakeTable() {
    return TStringTableModel({{"Platform", 20}, {"LocalDir", 255}, {"RemoteDir", 255}});
}

// Collects AField from each row by moving the cursor from First until Eof. It leaves the cursor at
// the end, so later reads and writes find no row.
QStringList Walk(TStringTableModel& ATable, const QString& AField) {
    QStringList values;
    for (ATable.First(); !ATable.Eof(); ATable.Next())
        values << ATable.FieldValue(AField);
    return values;
}

TEST(StringTableModel, CursorWalksRowsAndStandsPastTheLast) {
    TStringTableModel table({{"Name", 50}, {"Value", 255}});
    EXPECT_TRUE(table.Eof()) << "an empty table is at its end";
    table.AppendRecord({"a", "1"});
    table.AppendRecord({"b"});
    EXPECT_EQ(table.Cursor(), 1) << "append puts the cursor on the new row";
    EXPECT_EQ(table.FieldValue("value"), "") << "missing values are empty, names match any case";
    EXPECT_EQ(Walk(table, "NAME"), (QStringList{"a", "b"}));
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.FieldValue("Name"), "");
    table.SetFieldValue("Name", "ignored");
    EXPECT_EQ(Walk(table, "Name"), (QStringList{"a", "b"})) << "no row to write at the end";

    table.EmptyDataSet();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_TRUE(table.Eof());
}

TEST(StringTableModel, DeleteKeepsThePositionOrFallsBackToTheLastRow) {
    TStringTableModel table = MakeTable();
    for (const char* platform : {"Android", "Win32", "OSX64"})
        table.AppendRecord({platform, "x", "y"});
    table.SetCursor(1);
    // The cursor is on row 1 (Win32), so the row after it, OSX64, moves into index 1 and is
    // current. Deleting OSX64, now the last row, makes the cursor fall back to the new last row,
    // Android.
    table.DeleteRecord();
    EXPECT_EQ(table.FieldValue("Platform"), "OSX64");
    table.DeleteRecord();
    EXPECT_EQ(table.FieldValue("Platform"), "Android");
    table.DeleteRecord();
    EXPECT_TRUE(table.Eof());
    table.DeleteRecord(); // nothing left: no effect
    EXPECT_EQ(table.rowCount(), 0);
}

TEST(StringTableModel, GridEditsAndKeysReachTheRows) {
    TStringTableModel table = MakeTable();
    table.AppendRecord({"Android", "libs\\", "res\\"});
    EXPECT_TRUE(table.setData(table.index(0, 2), "assets\\"));
    // Inserting at 0 shifts the Android row to index 1, and the new row holds an empty string in
    // every column.
    EXPECT_TRUE(table.insertRows(0, 1));
    EXPECT_EQ(table.Row(0), (QStringList{"", "", ""}));
    EXPECT_EQ(table.Row(1), (QStringList{"Android", "libs\\", "assets\\"}));
    // Only rows 0 and 1 exist, so rows 1 and 2 reach past the end and the call is refused. The
    // call below still removes two rows, which shows that nothing was removed here.
    EXPECT_FALSE(table.removeRows(1, 2)) << "range past the end";
    EXPECT_TRUE(table.removeRows(0, 2));
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.headerData(1, Qt::Horizontal).toString(), "LocalDir");
}

} // namespace
} // namespace velto
