#include "desktop/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <deque>

#include "common/platform/message_box.h"

namespace velto {

namespace {

bool GHeadless = false;
std::deque<QStringList> GFileAnswers;
std::deque<QString> GFolderAnswers;
std::deque<bool> GQuestionAnswers;
QStringList GShownMessages;

// "*.ini" -> "ini", as QFileDialog wants the default suffix.
QString SuffixOf(const QString& ADefaultExt) {
    QString suffix = ADefaultExt;
    if (suffix.startsWith(QLatin1String("*")))
        suffix.remove(0, 1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return suffix;
}

QString WithDefaultSuffix(const QString& AFileName, const QString& ADefaultExt) {
    const QString suffix = SuffixOf(ADefaultExt);
    if (AFileName.isEmpty() || suffix.isEmpty() || !QFileInfo(AFileName).suffix().isEmpty())
        return AFileName;
    return AFileName + QLatin1Char('.') + suffix;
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
    dialog.setDefaultSuffix(SuffixOf(ADefaultExt));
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

void TDialogSeam::Reset() {
    GFileAnswers.clear();
    GFolderAnswers.clear();
    GQuestionAnswers.clear();
    GShownMessages.clear();
}

QString TFileDialog::GetOpenFileName(QWidget* AParent, const QString& AFilter,
                                     const QString& ADefaultExt) {
    const QStringList files = RunFileDialog(AParent, QFileDialog::AcceptOpen,
                                            QFileDialog::ExistingFile, AFilter, ADefaultExt);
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

void TMessageDialog::ShowMessage(QWidget* AParent, const QString& AText) {
    GShownMessages << AText;
    if (GHeadless)
        return;
    QMessageBox::information(AParent, QString(), AText);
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
    return QMessageBox::question(AParent, QString(), AText) == QMessageBox::Yes;
}

void TMessageDialog::SetNextAnswer(bool AYes) {
    GQuestionAnswers.push_back(AYes);
}

QStringList TMessageDialog::ShownMessages() {
    return GShownMessages;
}

void TMessageDialog::ClearShownMessages() {
    GShownMessages.clear();
}

void InstallEngineMessageBoxHandler() {
    SetMessageBoxHandler([](const std::string& AText) {
        TMessageDialog::ShowMessage(nullptr, QString::fromStdString(AText));
    });
}

} // namespace velto
