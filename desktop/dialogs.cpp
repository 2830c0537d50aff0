/*
 * Wraps the program's file, folder and message dialogs so a test run can script them. A file,
 * folder or question dialog first takes a queued answer. With none queued, headless mode returns
 * an empty or negative result without showing anything; otherwise a real Qt dialog opens. Every
 * message, error and question text is recorded for later checks, and errors are also counted.
 * InstallEngineMessageBoxHandler sends the engine's message boxes to ShowError on the GUI thread.
 */
#include "desktop/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <deque>

#include "common/lang.h"
#include "common/platform/message_box.h"
#include "desktop/captions.h"

namespace velto {

namespace {

bool GHeadless = false;
// Answers queued by SetNextFileName and SetNextFileNames, taken first in, first out, one list per
// dialog.
std::deque<QStringList> GFileAnswers;
std::deque<QString> GFolderAnswers;
std::deque<bool> GQuestionAnswers;
QStringList GShownMessages;
QStringList GShownErrors;
// Neither Reset nor ClearShownMessages clears it, so it counts every error of the run.
int GErrorCount = 0;

// "*.ini" -> "ini", as QFileDialog wants the default suffix.
QString SuffixOf(const QString& ADefaultExt) {
    // For example, ".ini" also gives "ini", and "*." gives an empty suffix.
    QString suffix = ADefaultExt;
    if (suffix.startsWith(QLatin1String("*")))
        suffix.remove(0, 1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return suffix;
}

QString WithDefaultSuffix(const QString& AFileName, const QString& ADefaultExt) {
    const QString suffix = SuffixOf(ADefaultExt);
    // A name that already has a suffix keeps it: "a.txt" with "*.ini" stays "a.txt", while "a"
    // becomes "a.ini".
    if (AFileName.isEmpty() || suffix.isEmpty() || !QFileInfo(AFileName).suffix().isEmpty())
        return AFileName;
    return AFileName + QLatin1Char('.') + suffix;
}

// The window's caption in the current language: the title of every box.
QString ProgramName() {
    const std::string_view name = Langs_AppCaption[LangKind];
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool TakeQueuedFiles(QStringList& AResult) {
    if (GFileAnswers.empty())
        return false;
    AResult = GFileAnswers.front();
    GFileAnswers.pop_front();
    return true;
}

QStringList RunFileDialog(QWidget* AParent, QFileDialog::AcceptMode AMode,
                          QFileDialog::FileMode AFileMode, const QString& AFilter,
                          const QString& ADefaultExt) {
    QStringList files;
    // A queued answer wins over headless mode; headless with nothing queued gives an empty list.
    // Only save dialogs get the default suffix, and empty names are dropped, so a queued empty
    // name acts as cancel.
    if (TakeQueuedFiles(files) || GHeadless) {
        if (AMode == QFileDialog::AcceptSave && !files.isEmpty())
            files.front() = WithDefaultSuffix(files.front(), ADefaultExt);
        files.removeAll(QString());
        return files;
    }
    QFileDialog dialog(AParent);
    dialog.setAcceptMode(AMode);
    dialog.setFileMode(AFileMode);
    if (!AFilter.isEmpty())
        dialog.setNameFilter(TFileDialog::ToQtFilter(AFilter));
    // QFileDialog adds this suffix when the chosen name has none.
    dialog.setDefaultSuffix(SuffixOf(ADefaultExt));
    // Cancel gives an empty list, which the callers treat as no file.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

void TDialogSeam::SetHeadless(bool AValue) {
    GHeadless = AValue;
}
bool TDialogSeam::Headless() {
    return GHeadless;
}

// Clears queued answers and recorded texts; headless mode and the error count keep their values.
void TDialogSeam::Reset() {
    GFileAnswers.clear();
    GFolderAnswers.clear();
    GQuestionAnswers.clear();
    GShownMessages.clear();
    GShownErrors.clear();
}

QString TFileDialog::GetOpenFileName(QWidget* AParent, const QString& AFilter,
                                     const QString& ADefaultExt) {
    const QStringList files = RunFileDialog(AParent, QFileDialog::AcceptOpen,
                                            QFileDialog::ExistingFile, AFilter, ADefaultExt);
    // Only the first name of a queued list is used.
    return files.isEmpty() ? QString() : files.front();
}

QString TFileDialog::GetSaveFileName(QWidget* AParent, const QString& AFilter,
                                     const QString& ADefaultExt) {
    const QStringList files =
        RunFileDialog(AParent, QFileDialog::AcceptSave, QFileDialog::AnyFile, AFilter, ADefaultExt);
    return files.isEmpty() ? QString() : files.front();
}

QStringList TFileDialog::GetOpenFileNames(QWidget* AParent, const QString& AFilter) {
    return RunFileDialog(AParent, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, AFilter,
                         QString());
}

void TFileDialog::SetNextFileName(const QString& AFileName) {
    GFileAnswers.push_back(QStringList{AFileName});
}

void TFileDialog::SetNextFileNames(const QStringList& AFileNames) {
    GFileAnswers.push_back(AFileNames);
}

QString TFileDialog::ToQtFilter(const QString& AFilter) {
    const QStringList parts = AFilter.split(QLatin1Char('|'));
    QStringList filters;
    // The filter is read as description|masks pairs and a trailing description without masks is
    // dropped, e.g. "Ini files|*.ini;*.cfg" gives "Ini files (*.ini *.cfg)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const QString masks = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the masks from the parentheses; keep a description that already shows them.
        if (!description.contains(QLatin1Char('(')))
            description += QLatin1String(" (") + masks + QLatin1Char(')');
        filters << description;
    }
    return filters.join(QLatin1String(";;"));
}

QString TFolderDialog::GetExistingDirectory(QWidget* AParent, const QString& ACaption,
                                            const QString& AStartDir) {
    // A queued folder is used even in headless mode; headless with none queued returns an empty
    // string, which callers treat as cancel.
    if (!GFolderAnswers.empty()) {
        QString folder = GFolderAnswers.front();
        GFolderAnswers.pop_front();
        return folder;
    }
    if (GHeadless)
        return {};
    return QFileDialog::getExistingDirectory(AParent, ACaption, AStartDir);
}

void TFolderDialog::SetNextFolder(const QString& AFolder) {
    GFolderAnswers.push_back(AFolder);
}

int TMessageDialog::ErrorCount() { return GErrorCount; }

std::unique_ptr<QMessageBox> TMessageDialog::MakeBox(QWidget* AParent, TKind AKind,
                                                     const QString& AText) {
    const QString title = ProgramName();
    auto box = std::make_unique<QMessageBox>(AKind == TKind::Error ? QMessageBox::Critical
                                                                   : QMessageBox::Information,
                                             title, AText, QMessageBox::Ok, AParent);
    // The object names let a caller tell an error box from a note box.
    box->setObjectName(AKind == TKind::Error ? QStringLiteral("ErrorBox")
                                             : QStringLiteral("NoteBox"));
    return box;
}

void TMessageDialog::ShowMessage(QWidget* AParent, const QString& AText) {
    // The text is recorded before the headless check, so headless runs still see it.
    GShownMessages << AText;
    if (GHeadless)
        return;
    MakeBox(AParent, TKind::Note, AText)->exec();
}

void TMessageDialog::ShowError(QWidget* AParent, const QString& AText) {
    // An error goes into both lists and raises the count.
    ++GErrorCount;
    GShownMessages << AText;
    GShownErrors << AText;
    if (GHeadless)
        return;
    MakeBox(AParent, TKind::Error, AText)->exec();
}

bool TMessageDialog::Ask(QWidget* AParent, const QString& AText) {
    GShownMessages << AText;
    if (!GQuestionAnswers.empty()) {
        const bool answer = GQuestionAnswers.front();
        GQuestionAnswers.pop_front();
        return answer;
    }
    if (GHeadless)
        return false;
    // Only Yes counts as yes; No or closing the box gives false.
    return QMessageBox::question(AParent, ProgramName(), AText) == QMessageBox::Yes;
}

void TMessageDialog::SetNextAnswer(bool AYes) {
    GQuestionAnswers.push_back(AYes);
}

QStringList TMessageDialog::ShownMessages() {
    return GShownMessages;
}

QStringList TMessageDialog::ShownErrors() {
    return GShownErrors;
}

void TMessageDialog::ClearShownMessages() {
    GShownMessages.clear();
    GShownErrors.clear();
}

void InstallEngineMessageBoxHandler() {
    SetMessageBoxHandler([](const std::string& AText) {
        const QString text = QString::fromStdString(AText);
        QCoreApplication* app = QCoreApplication::instance();
        // On the GUI thread, or before a QApplication exists, the error is shown at once.
        if (!app || QThread::currentThread() == app->thread()) {
            TMessageDialog::ShowError(nullptr, text);
            return;
        }
        // Widgets live on the GUI thread only.
        QMetaObject::invokeMethod(
            app, [text] { TMessageDialog::ShowError(nullptr, text); },
            Qt::BlockingQueuedConnection);
    });
}

} // namespace velto
