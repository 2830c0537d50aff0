#pragma once

// The controls every tab is built from, each named (objectName) so that tests and the
// language switch find it, and the rows that line them up.

#include <QString>
#include <QStringList>
#include <initializer_list>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace velto {

template <typename T> T* MakeNamed(const char* AName) {
    auto* widget = new T;
    widget->setObjectName(QString::fromLatin1(AName));
    return widget;
}

QPushButton* MakeButton(const char* AName, const QString& ACaption = QString());
QLabel* MakeLabel(const char* AName, const QString& ACaption = QString());
QLineEdit* MakeEdit(const char* AName, const QString& AText = QString());

enum class TMemoScrollBars { Always, AsNeeded };
// Memos never wrap: one line is one list entry.
QPlainTextEdit* MakeMemo(const char* AName, const QString& AText = QString(),
                         TMemoScrollBars AScrollBars = TMemoScrollBars::Always);

// Typed text never becomes an item: the lists are kept by the commands only.
QComboBox* MakeCombo(const char* AName, bool AEditable, const QStringList& AItems = {});

// The widgets side by side, e.g. a caption, its box and the box's buttons. The widget at
// AStretchIndex takes the spare width; with none, the row is packed to the left.
QHBoxLayout* Row(std::initializer_list<QWidget*> AWidgets, int AStretchIndex = -1);

} // namespace velto
