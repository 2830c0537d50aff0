/*
 * Holds what the window's commands share: the window, the project box, the message pane and the
 * project configuration. Commands run through Guarded, which turns a std::exception into an error
 * box so the window stays up; ConnectCommand and AddRowActions wire buttons and grid menu actions
 * through it. TDoneLine is a scope guard. Created at a command's start, it records the
 * changed-file probe, the uncaught-exception count and the error-box count, and when destroyed it
 * writes one summary line. TRunProgress registers its dialog with the context while it lives, and
 * log output pumps the event loop only then.
 */
#include "desktop/window_context.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <exception>

#include "deployment/deployment.h"
#include "desktop/db_grid.h"
#include "desktop/dialogs.h"
#include "desktop/form_text.h"

namespace velto {

TWindowContext::TWindowContext(QWidget& AWindow, const QComboBox& AProjectBox, QPlainTextEdit& ALog)
    : FWindow(AWindow), FProjectBox(AProjectBox), FLog(ALog),
      FProjectConfig(std::make_unique<TProjectConfig>()) {}

TWindowContext::~TWindowContext() = default;

QString TWindowContext::ProjectFilePath() const {
    // This is the box's current text, which may be typed rather than chosen, so it can be empty or
    // name a missing file.
    return FProjectBox.currentText();
}

bool TWindowContext::CheckProjectFileIsExist() const {
    const QString path = ProjectFilePath();
    if (path.isEmpty()) {
        TMessageDialog::ShowMessage(
            Window(), Q(GetLangString({"请选择工程文件", "Please select project file"})));
        return false;
    }
    if (!FileExists(S(path))) {
        TMessageDialog::ShowMessage(
            Window(), Q(GetLangString({"工程文件不存在", "Project file is not exist"})));
        return false;
    }
    return true;
}

std::vector<std::string> TWindowContext::ProjectWatchFiles() const {
    const std::string project = S(ProjectFilePath());
    const std::string dir = ExtractFilePath(project);
    return {project, dir + "AndroidManifest.template.xml", dir + "info.plist.TemplateiOS.xml"};
}

std::string TWindowContext::ButtonCaption(const char* AName) const {
    const auto* button = FWindow.findChild<QPushButton*>(QString::fromLatin1(AName));
    // A missing button falls back to its object name, so a summary line always has a command name.
    return button ? S(button->text()) : AName;
}

void TWindowContext::NewProjectConfig() {
    // The old configuration is destroyed, so any reference taken from ProjectConfig() earlier
    // dangles after this call.
    FProjectConfig = std::make_unique<TProjectConfig>();
}

void TWindowContext::Guarded(const std::function<void()>& AAction) const {
    // Only std::exception is caught; anything else thrown by a command propagates out of the slot.
    try {
        AAction();
    } catch (const std::exception& e) {
        TMessageDialog::ShowError(Window(), QString::fromUtf8(e.what()));
    }
}

void TWindowContext::ConnectCommand(QAbstractButton* AButton,
                                    std::function<void()> ACommand) const {
    Q_ASSERT(AButton);
    // The button is the connection's context, so the connection ends with the button; the lambda
    // keeps this, so the context must outlive the button.
    QObject::connect(AButton, &QAbstractButton::clicked, AButton,
                     [this, command = std::move(ACommand)] { Guarded(command); });
}

void TWindowContext::DoRecordDeployConfigLog(const std::string& ALog) {
    FLog.appendPlainText(Q(ALog));
    // A long run on this thread: let the window and its progress dialog repaint, but take no
    // input.
    if (FRunProgress)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWindowContext::DoGetCommandLineOutput(const std::string&, const std::string& ATag,
                                            const std::string& AOutput) {
    // A tag prefixes the output as "tag:output"; the command-line argument is not used.
    FLog.appendPlainText(ATag.empty() ? Q(AOutput) : Q(ATag + ":" + AOutput));
    // A tool runs on this thread: show each piece now, but take no input until it ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWindowContext::CommitGridEdits() const {
    // Every TDBGrid in the window is committed, not just the one on the current tab.
    for (TDBGrid* grid : FWindow.findChildren<TDBGrid*>())
        grid->CommitEditor();
}

void TWindowContext::AddRowActions(QTableView* AGrid, std::function<void()> AAdd,
                                   std::function<void()> ADelete) {
    auto* add = new QAction(AGrid);
    add->setObjectName(QStringLiteral("actAddRow"));
    auto* remove = new QAction(AGrid);
    remove->setObjectName(QStringLiteral("actDeleteRow"));
    AGrid->addAction(add);
    AGrid->addAction(remove);
    // With ActionsContextMenu a right-click shows exactly the grid's actions, here the two added
    // above.
    AGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    QObject::connect(add, &QAction::triggered, AGrid,
                     [this, action = std::move(AAdd)] { Guarded(action); });
    QObject::connect(remove, &QAction::triggered, AGrid,
                     [this, action = std::move(ADelete)] { Guarded(action); });
}

// ---- Done line ---------------------------------------------------------------------------------

TDoneLine::TDoneLine(TWindowContext& AContext, const char* AButton, std::vector<std::string> AFiles,
                     std::vector<std::string> AFolders)
    : FContext(AContext), FButton(AButton), FProbe(std::move(AFiles), std::move(AFolders)),
      FExceptions(std::uncaught_exceptions()), FErrors(TMessageDialog::ErrorCount()) {
    // Nested commands raise the depth, and only the outermost TDoneLine's destructor gets past the
    // check below.
    ++FContext.FCommandDepth;
}

TDoneLine::~TDoneLine() {
    // An error ends the command with its own box; no line claims it was done.
    if (--FContext.FCommandDepth > 0 || std::uncaught_exceptions() > FExceptions)
        return;
    // A destructor is implicitly noexcept, so an exception escaping the log call would end the
    // program; it is swallowed instead.
    try {
        FContext.DoRecordDeployConfigLog(Text());
    } catch (...) {
    }
}

std::string TDoneLine::Text() const {
    const std::string command = FContext.ButtonCaption(FButton);
    const std::vector<std::string> changed = FProbe.ChangedFiles();
    // A step that failed showed its error; the line must not call the command done.
    if (TMessageDialog::ErrorCount() > FErrors) {
        const std::string failed =
            command + GetLangString({": 出错, 见上面的错误信息", ": failed, see the error shown"});
        // After a failure that still wrote files the line reads like "Build: failed, see the error
        // shown; 1 file written: a.xml".
        return changed.empty() ? failed : failed + "; " + Written(changed);
    }
    if (changed.empty())
        return command +
               GetLangString({": 无需修改, 文件已是最新",
                              ": nothing needed to change, the files were already up to date"});
    return command + ": " + Written(changed);
}

std::string TDoneLine::Written(const std::vector<std::string>& AChanged) const {
    const std::string projectDir =
        FromNativePath(ToNativePath(ExtractFilePath(S(FContext.ProjectFilePath()))));
    std::string names;
    for (const std::string& file : AChanged) {
        // rfind(projectDir, 0) == 0 tests for a prefix: with projectDir "/p/" the file
        // "/p/res/a.png" is shown as "res/a.png".
        const bool below = !projectDir.empty() && file.rfind(projectDir, 0) == 0;
        names += (names.empty() ? "" : ", ") + (below ? file.substr(projectDir.size()) : file);
    }
    const std::string count = std::to_string(AChanged.size());
    // Two files give "2 files written: a, b"; one gives "1 file written: a".
    return GetLangString({"写入了" + count + "个文件: ",
                          count + (AChanged.size() == 1 ? " file" : " files") + " written: "}) +
           names;
}

// ---- Run progress ------------------------------------------------------------------------------

TRunProgress::TRunProgress(TWindowContext& AContext, int ASteps)
    : FContext(AContext), FDialog(AContext.Window()) {
    FDialog.setObjectName(QStringLiteral("dlgRunProgress"));
    FDialog.setWindowTitle(AContext.Window()->windowTitle());
    FDialog.setWindowModality(Qt::WindowModal);
    FDialog.setCancelButton(nullptr);
    // With auto reset and auto close off, reaching the maximum does not hide or reset the dialog;
    // it goes away only when TRunProgress is destroyed.
    FDialog.setAutoReset(false);
    FDialog.setAutoClose(false);
    // Quick runs finish before it would show.
    FDialog.setMinimumDuration(500);
    // A range of 0 to 0, as ASteps 0 gives, makes QProgressDialog show a busy indicator instead of
    // a percentage.
    FDialog.setRange(0, ASteps);
    // DoRecordDeployConfigLog checks this pointer to decide whether to pump events, so it must be
    // cleared when the dialog goes.
    FContext.FRunProgress = &FDialog;
}

TRunProgress::~TRunProgress() {
    FContext.FRunProgress = nullptr;
}

void TRunProgress::Step(const QString& ALabel) {
    FDialog.setLabelText(ALabel);
    // The value is the count of steps begun before this one: the first Step shows 0, the third
    // shows 2; with maximum 0 it stays 0.
    FDialog.setValue(FDialog.maximum() > 0 ? FSteps++ : 0);
    // User input is excluded so that no click can start another command while this one is still
    // running on the thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace velto
