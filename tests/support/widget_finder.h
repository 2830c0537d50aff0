#pragma once

// The window tests find the window's controls by object name and drive them as a user would.
// Qt is needed: only the desktop tests include this.

#include <QAbstractButton>
#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

#include "desktop/string_table_model.h"

// Readable failure output for Qt texts.
inline void PrintTo(const QString& AText, std::ostream* AStream) {
    *AStream << AText.toStdString();
}

namespace velto::test {

// The control named AName below ARoot; a missing one fails the test and gives null.
template <typename T> T* Find(const QObject& ARoot, const char* AName) {
    auto* widget = ARoot.findChild<T*>(QString::fromLatin1(AName));
    EXPECT_NE(widget, nullptr) << AName;
    return widget;
}

// Clicks the named button; a missing one fails the test.
inline void Click(const QObject& ARoot, const char* AButton) {
    if (auto* button = Find<QAbstractButton>(ARoot, AButton))
        button->click();
}

// What the window's message pane shows, and its last line.
inline QString LogText(const QObject& AWindow) {
    const auto* log = Find<QPlainTextEdit>(AWindow, "memLog");
    return log ? log->toPlainText() : QString();
}
inline QString LastLogLine(const QObject& AWindow) {
    return LogText(AWindow).section('\n', -1);
}

// A table's rows, each as its fields joined by '|'.
inline QStringList Rows(const TStringTableModel* ATable) {
    QStringList rows;
    for (int row = 0; row < ATable->rowCount(); ++row)
        rows << ATable->Row(row).join(QLatin1Char('|'));
    return rows;
}

} // namespace velto::test
