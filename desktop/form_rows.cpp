/*
 * Builds the named controls that the tabs are made of and lines them up in rows. Each maker
 * creates its widget through MakeNamed, which sets the objectName, and then fills in the caption,
 * text or items. The widgets are created without a parent; Qt reparents them once the layout they
 * are added to is installed on a widget.
 */
#include "desktop/form_rows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace velto {

QPushButton* MakeButton(const char* AName, const QString& ACaption) {
    auto* button = MakeNamed<QPushButton>(AName);
    button->setText(ACaption);
    return button;
}

QLabel* MakeLabel(const char* AName, const QString& ACaption) {
    auto* label = MakeNamed<QLabel>(AName);
    label->setText(ACaption);
    return label;
}

QLineEdit* MakeEdit(const char* AName, const QString& AText) {
    auto* edit = MakeNamed<QLineEdit>(AName);
    edit->setText(AText);
    return edit;
}

QPlainTextEdit* MakeMemo(const char* AName, const QString& AText, TMemoScrollBars AScrollBars) {
    auto* memo = MakeNamed<QPlainTextEdit>(AName);
    memo->setPlainText(AText);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // With AsNeeded nothing is set here, so the memo keeps Qt's default as-needed scroll bars.
    if (AScrollBars == TMemoScrollBars::Always) {
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    return memo;
}

QComboBox* MakeCombo(const char* AName, bool AEditable, const QStringList& AItems) {
    auto* combo = MakeNamed<QComboBox>(AName);
    combo->setEditable(AEditable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(AItems);
    // Adding items to an empty combo selects the first one, so the selection is cleared here; the
    // box starts blank until a command or the user picks a value.
    combo->setCurrentIndex(-1);
    return combo;
}

QHBoxLayout* Row(std::initializer_list<QWidget*> AWidgets, int AStretchIndex) {
    auto* layout = new QHBoxLayout;
    int i = 0;
    for (QWidget* widget : AWidgets)
        layout->addWidget(widget, i++ == AStretchIndex ? 1 : 0);
    // With no stretched widget, a trailing stretch takes the spare width and keeps the widgets to
    // the left.
    if (AStretchIndex < 0)
        layout->addStretch(1);
    return layout;
}

} // namespace velto
