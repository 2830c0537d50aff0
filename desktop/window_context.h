#pragma once

#include <QProgressDialog>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/change_probe.h"

class QAbstractButton;
class QComboBox;
class QPlainTextEdit;
class QTableView;
class QWidget;

namespace velto {

class TProjectConfig;

// A button's name and the command its click runs.
template <typename TOwner> using TButtonCommand = std::pair<const char*, void (TOwner::*)()>;

// What the tabs' commands share with the window: the chosen project, the configuration being
// edited, the message pane and the error boxes.
class TWindowContext {
public:
    TWindowContext(QWidget& AWindow, const QComboBox& AProjectBox, QPlainTextEdit& ALog);
    ~TWindowContext();
    TWindowContext(const TWindowContext&) = delete;
    TWindowContext& operator=(const TWindowContext&) = delete;

    // The window: parent of every dialog a command shows.
    QWidget* Window() const { return &FWindow; }
    // The project box's text when the command runs.
    QString ProjectFilePath() const;
    // Tells the user when no project is chosen or its file is missing.
    bool CheckProjectFileIsExist() const;
    // The project file and the two templates beside it, which the project commands edit.
    std::vector<std::string> ProjectWatchFiles() const;
    // A button's caption as the window shows it now, or its name when there is no such button.
    std::string ButtonCaption(const char* AName) const;

    TProjectConfig& ProjectConfig() const { return *FProjectConfig; }
    // Starts over with an empty configuration.
    void NewProjectConfig();

    // Engine errors end the command and are shown; the window goes on.
    void Guarded(const std::function<void()>& AAction) const;
    // Runs each named button's command through Guarded when the button is clicked; the buttons
    // are looked up below AOwner.
    template <typename TOwner>
    void ConnectCommands(TOwner& AOwner, std::initializer_list<TButtonCommand<TOwner>> ACommands);

    void DoRecordDeployConfigLog(const std::string& ALog);
    void DoGetCommandLineOutput(const std::string& ACommandLine, const std::string& ATag,
                                const std::string& AOutput);

    // Ends any cell edit still open in a grid of the window, keeping what the cell shows.
    void CommitGridEdits() const;
    // Adds "Add row" and "Delete row" to an editable grid's menu.
    void AddRowActions(QTableView* AGrid, std::function<void()> AAdd,
                       std::function<void()> ADelete);

private:
    friend class TDoneLine;
    friend class TRunProgress;
    void ConnectCommand(QAbstractButton* AButton, std::function<void()> ACommand) const;

    QWidget& FWindow;
    const QComboBox& FProjectBox;
    QPlainTextEdit& FLog;
    std::unique_ptr<TProjectConfig> FProjectConfig;
    // The progress dialog of a run on this thread, if one is running.
    QProgressDialog* FRunProgress = nullptr;
    int FCommandDepth = 0;
};

template <typename TOwner>
void TWindowContext::ConnectCommands(TOwner& AOwner,
                                     std::initializer_list<TButtonCommand<TOwner>> ACommands) {
    for (const auto& [name, handler] : ACommands)
        ConnectCommand(AOwner.template findChild<QAbstractButton*>(QString::fromLatin1(name)),
                       [&AOwner, handler = handler] { (AOwner.*handler)(); });
}

// Says in the message pane, once a command has ended, which files it wrote or that nothing
// needed to change; a command run as a step of another leaves that to the outer one.
class TDoneLine {
public:
    TDoneLine(TWindowContext& AContext, const char* AButton, std::vector<std::string> AFiles,
              std::vector<std::string> AFolders = {});
    ~TDoneLine();
    TDoneLine(const TDoneLine&) = delete;
    TDoneLine& operator=(const TDoneLine&) = delete;

private:
    std::string Text() const;
    std::string Written(const std::vector<std::string>& AChanged) const;

    TWindowContext& FContext;
    const char* FButton;
    TFileChangeProbe FProbe;
    int FExceptions;
    int FErrors;
};

// A progress dialog for engine work that runs on this thread: it names the step, and the window
// repaints between steps and whenever the engine reports. There is no Cancel, as a step cannot
// be stopped halfway. ASteps 0: the number of steps is not known.
class TRunProgress {
public:
    TRunProgress(TWindowContext& AContext, int ASteps);
    ~TRunProgress();
    TRunProgress(const TRunProgress&) = delete;
    TRunProgress& operator=(const TRunProgress&) = delete;

    void Step(const QString& ALabel);

private:
    TWindowContext& FContext;
    QProgressDialog FDialog;
    int FSteps = 0;
};

} // namespace velto
