#pragma once

// The window's dialogs, each behind a wrapper with a seam: a test queues the answer the user
// would give, and in headless mode a dialog without a queued answer counts as cancelled instead
// of waiting for a person.

#include <QString>
#include <QStringList>
#include <memory>

class QMessageBox;
class QWidget;

namespace velto {

class TDialogSeam {
public:
    // Headless: no dialog is ever shown; unanswered file dialogs cancel, questions say no.
    static void SetHeadless(bool AValue);
    static bool Headless();
    // Forgets queued answers and recorded messages.
    static void Reset();
};

class TFileDialog {
public:
    // AFilter in the "Description|*.ext" form the program's dialogs are described in;
    // ADefaultExt as "*.ext". An empty result means the user cancelled.
    static QString GetOpenFileName(QWidget* AParent, const QString& AFilter,
                                   const QString& ADefaultExt);
    static QString GetSaveFileName(QWidget* AParent, const QString& AFilter,
                                   const QString& ADefaultExt);
    static QStringList GetOpenFileNames(QWidget* AParent, const QString& AFilter);

    // The next dialog returns this answer (an empty text: cancel). Answers queue up.
    static void SetNextFileName(const QString& AFileName);
    static void SetNextFileNames(const QStringList& AFileNames);

    // "配置文件(*.ini)|*.ini" -> "配置文件(*.ini)"; the mask is added when the text lacks it.
    static QString ToQtFilter(const QString& AFilter);
};

class TFolderDialog {
public:
    // An empty result means the user cancelled.
    static QString GetExistingDirectory(QWidget* AParent, const QString& ACaption,
                                        const QString& AStartDir);
    static void SetNextFolder(const QString& AFolder);
};

class TMessageDialog {
public:
    enum class TKind { Note, Error };

    // A modal note with an OK button and the information icon. Every text shown is recorded for
    // tests.
    static void ShowMessage(QWidget* AParent, const QString& AText);
    // A modal error: the critical icon. Recorded like a note, and among ShownErrors too.
    static void ShowError(QWidget* AParent, const QString& AText);
    // The box ShowMessage or ShowError shows: the program's name as its title, the kind's icon.
    static std::unique_ptr<QMessageBox> MakeBox(QWidget* AParent, TKind AKind,
                                                const QString& AText);
    // A yes/no question.
    static bool Ask(QWidget* AParent, const QString& AText);
    static void SetNextAnswer(bool AYes);

    static QStringList ShownMessages();
    static QStringList ShownErrors();
    // How many errors were shown since the program started (never reset), so a command can
    // tell whether one of its steps failed.
    static int ErrorCount();
    static void ClearShownMessages();
};

// Routes the engine's modal messages (SetMessageBoxHandler) to TMessageDialog as errors: the
// engine shows a box only for a failure the user must act on. A message from another thread
// is shown by the GUI thread while the caller waits.
void InstallEngineMessageBoxHandler();

} // namespace velto
