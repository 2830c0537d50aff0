// The configuration tabs' commands: each collects what it needs from its editors and hands the
// work to the deployment engine.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <exception>

#include "deployment/deployment.h"
#include "desktop/change_probe.h"
#include "desktop/dialogs.h"
#include "desktop/form_text.h"
#include "desktop/stavro_form.h"
#include "desktop/string_table_model.h"

namespace velto {

// Last folder chosen for a rule, kept for the whole program; while it is empty the project's
// folder is the starting point.
QString CurrentSelectedFolderName;

namespace {

const QString JarFileFilter = QStringLiteral("Android包文件(*.jar)|*.jar");
const QString AarFileFilter = QStringLiteral("Android包文件(*.aar)|*.aar");
// Search folders passed with the framework and dylib lists; $(SDKROOT) is passed on unexpanded.
const std::string IOSFrameworksDir = "$(SDKROOT)/System/Library/Frameworks";
const std::string IOSDylibsDir = "$(SDKROOT)/usr/lib";
// Path type codes passed to AddLibraryToAllIOSSDK, one for dylibs and one for frameworks.
constexpr int IOSLibraryPathType = 1;
constexpr int IOSFrameworkPathType = 2;

// A wait cursor for as long as a command runs tools or writes many files.
class TBusyCursor {
public:
    // Pushes the wait cursor, which the destructor pops on return and exception alike; copying is
    // deleted so each push gets exactly one pop.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace

// Writes one log line when a command ends, listing the files it changed. The probe snapshots the
// given files and folders when this is built, so it must be created before the command writes
// anything.
class TfrmStavro::TDoneLine {
public:
    TDoneLine(TfrmStavro& AForm, const char* AButton, std::vector<std::string> AFiles,
              std::vector<std::string> AFolders = {})
        : FForm(AForm), FButton(AButton), FProbe(std::move(AFiles), std::move(AFolders)),
          FExceptions(std::uncaught_exceptions()), FErrors(TMessageDialog::ErrorCount()) {
        // Commands can nest: when btnProcessConfigToProjectClick runs btnProcessDeployConfigClick,
        // the inner line sees depth 1 after its decrement and stays silent, so only the outer one
        // logs.
        ++FForm.FCommandDepth;
    }
    ~TDoneLine() {
        // An error ends the command with its own box; no line claims it was done.
        if (--FForm.FCommandDepth > 0 || std::uncaught_exceptions() > FExceptions)
            return;
        // An exception escaping a destructor would end the program, so a failure to log is
        // dropped.
        try {
            FForm.DoRecordDeployConfigLog(Text());
        } catch (...) {
        }
    }
    TDoneLine(const TDoneLine&) = delete;
    TDoneLine& operator=(const TDoneLine&) = delete;

private:
    std::string Text() const {
        const auto* button = FForm.findChild<QPushButton*>(QString::fromLatin1(FButton));
        const std::string command = button ? S(button->text()) : FButton;
        // Compares the files and folders now with the snapshot taken at construction.
        const std::vector<std::string> changed = FProbe.ChangedFiles();
        // A step that failed showed its error; the line must not call the command done.
        if (TMessageDialog::ErrorCount() > FErrors) {
            const std::string failed =
                command + GetLangString({": 出错, 见上面的错误信息", ": failed, see the error shown"});
            // Files changed before the failure are still listed.
            return changed.empty() ? failed : failed + "; " + Written(changed);
        }
        if (changed.empty())
            return command +
                   GetLangString({": 无需修改, 文件已是最新",
                                  ": nothing needed to change, the files were already up to date"});
        return command + ": " + Written(changed);
    }

    // Joins the changed names with commas after a count, in the language GetLangString picks.
    std::string Written(const std::vector<std::string>& AChanged) const {
        const std::string projectDir =
            FromNativePath(ToNativePath(ExtractFilePath(S(FForm.ProjectFilePath()))));
        std::string names;
        for (const std::string& file : AChanged) {
            // rfind from position 0 is a prefix test: with projectDir /p/ the file /p/App.dproj
            // shows as App.dproj, and files outside the folder keep their full path.
            const bool below = !projectDir.empty() && file.rfind(projectDir, 0) == 0;
            names += (names.empty() ? "" : ", ") + (below ? file.substr(projectDir.size()) : file);
        }
        const std::string count = std::to_string(AChanged.size());
        return GetLangString({"写入了" + count + "个文件: ",
                              count + (AChanged.size() == 1 ? " file" : " files") + " written: "}) +
               names;
    }

    TfrmStavro& FForm;
    const char* FButton;
    TFileChangeProbe FProbe;
    // uncaught_exceptions when built; a higher count in the destructor means it runs while an
    // exception unwinds.
    int FExceptions;
    // Error boxes shown before the command; more afterwards means a step failed even though its
    // error was caught and shown.
    int FErrors;
};

// A progress dialog for engine work that runs on this thread: it names the step, and the window
// repaints between steps and whenever the engine reports. There is no Cancel, as a step cannot
// be stopped halfway. ASteps 0: the number of steps is not known.
class TfrmStavro::TRunProgress {
public:
    TRunProgress(TfrmStavro& AForm, int ASteps) : FForm(AForm), FDialog(&AForm) {
        FDialog.setObjectName(QStringLiteral("dlgRunProgress"));
        FDialog.setWindowTitle(AForm.windowTitle());
        FDialog.setWindowModality(Qt::WindowModal);
        // Passing nullptr removes the Cancel button.
        FDialog.setCancelButton(nullptr);
        FDialog.setAutoReset(false);
        FDialog.setAutoClose(false);
        // Quick runs finish before it would show.
        FDialog.setMinimumDuration(500);
        // With ASteps 0 the range is 0 to 0, which a progress dialog shows as a busy indicator.
        FDialog.setRange(0, ASteps);
        // Published to the form while this object lives; the destructor clears it before the
        // dialog is destroyed, so no stale pointer stays behind.
        FForm.FRunProgress = &FDialog;
    }
    ~TRunProgress() { FForm.FRunProgress = nullptr; }
    TRunProgress(const TRunProgress&) = delete;
    TRunProgress& operator=(const TRunProgress&) = delete;

    void Step(const QString& ALabel) {
        FDialog.setLabelText(ALabel);
        // Shows the number of steps already begun before this one: the first Step shows 0 of N.
        // With no known count the value stays 0.
        FDialog.setValue(FDialog.maximum() > 0 ? FSteps++ : 0);
        // Lets the dialog paint without letting clicks or keys reach the form mid-command.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    TfrmStavro& FForm;
    QProgressDialog FDialog;
    int FSteps = 0;
};

// Connects each tab button by object name to its handler run inside Guarded; Q_ASSERT catches a
// missing name only in debug builds.
void TfrmStavro::ConnectTabCommands() {
    using THandler = void (TfrmStavro::*)();
    const std::pair<const char*, THandler> commands[] = {
        {"btnLoadDeploy", &TfrmStavro::btnLoadDeployClick},
        {"btnAddDeployConfigToGrid", &TfrmStavro::btnAddDeployConfigToGridClick},
        {"btnSaveDeployConfig", &TfrmStavro::btnSaveDeployConfigClick},
        {"btnDeleteDeployConfig", &TfrmStavro::btnDeleteDeployConfigClick},
        {"btnSelectDeployConfigLocalDir", &TfrmStavro::btnSelectDeployConfigLocalDirClick},
        {"btnSelectDeployConfigLocalFile", &TfrmStavro::btnSelectDeployConfigLocalFileClick},
        {"btnPreviewDeployConfig", &TfrmStavro::btnPreviewDeployConfigClick},
        {"btnProcessDeployConfig", &TfrmStavro::btnProcessDeployConfigClick},
        {"btnProcessAndroidUsersPermissions", &TfrmStavro::btnProcessAndroidUsersPermissionsClick},
        {"btnProcessAndroidApplicationChildNodes",
         &TfrmStavro::btnProcessAndroidApplicationChildNodesClick},
        {"btnAddAndroidJar", &TfrmStavro::btnAddAndroidJarClick},
        {"btnAddAndroidAar", &TfrmStavro::btnAddAndroidAarClick},
        {"btnProcessAndroidJar", &TfrmStavro::btnProcessAndroidJarClick},
        {"btnProcessAndroidAAR", &TfrmStavro::btnProcessAndroidAARClick},
        {"btnGenerateAndroidAAR", &TfrmStavro::btnGenerateAndroidAARClick},
        {"btnProcessIOSLinkerOptions", &TfrmStavro::btnProcessIOSLinkerOptionsClick},
        {"btnProcessIOSPlistRootNodes", &TfrmStavro::btnProcessIOSPlistRootNodesClick},
        {"btnAddFrameworksToAllIOSSDK", &TfrmStavro::btnAddFrameworksToAllIOSSDKClick},
        {"btnAddDylibsToAllIOSSDK", &TfrmStavro::btnAddDylibsToAllIOSSDKClick},
        {"btnProcessConfigToProject", &TfrmStavro::btnProcessConfigToProjectClick},
        {"Button1", &TfrmStavro::Button1Click},
        {"Button7", &TfrmStavro::Button7Click},
        {"btnBatchProcessSDKs", &TfrmStavro::btnBatchProcessSDKsClick},
    };
    for (const auto& [name, handler] : commands) {
        auto* button = findChild<QPushButton*>(QString::fromLatin1(name));
        Q_ASSERT(button);
        connect(button, &QPushButton::clicked, this,
                [this, handler = handler] { Guarded([this, handler] { (this->*handler)(); }); });
    }
    connect(dbgDeployConfig, &QTableView::clicked, this,
            [this] { Guarded([this] { dbgDeployConfigCellClick(); }); });
    // Key presses on the variables grid reach eventFilter first.
    dbgAndroidVariables->installEventFilter(this);
    // The editable grids offer adding and deleting rows on their menu too.
    for (QTableView* grid : {dbgDeployConfig, dbgAndroidVariables}) {
        auto* add = new QAction(grid);
        add->setObjectName(QStringLiteral("actAddRow"));
        auto* remove = new QAction(grid);
        remove->setObjectName(QStringLiteral("actDeleteRow"));
        grid->addAction(add);
        grid->addAction(remove);
        // The two actions make up the grid's right-click menu.
        grid->setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(add, &QAction::triggered, this,
                [this, grid] { Guarded([this, grid] { GridAddRow(grid); }); });
        connect(remove, &QAction::triggered, this,
                [this, grid] { Guarded([this, grid] { GridDeleteRow(grid); }); });
    }
}

QString TfrmStavro::ProjectFilePath() const {
    // Whatever the combo box shows, typed or picked.
    return edtProjectFilePath->currentText();
}

void TfrmStavro::CollectDeployConfigList() {
    // Commits an open cell editor first so its text is saved; the save can move the cursor, so the
    // row is restored afterwards.
    CommitGridEdits();
    const int cursor = FDeployConfigListDataSet->Cursor();
    SaveDataSetToDeployConfigList(*FProjectConfig->FDeployConfigList, *FDeployConfigListDataSet);
    FDeployConfigListDataSet->SetCursor(cursor);
}

std::vector<std::string> TfrmStavro::ProjectWatchFiles() const {
    const std::string project = S(ProjectFilePath());
    const std::string dir = ExtractFilePath(project);
    // The project file and the two templates beside it, so a done line reports changes to any of
    // them.
    return {project, dir + "AndroidManifest.template.xml", dir + "info.plist.TemplateiOS.xml"};
}

void TfrmStavro::CollectVariableList() {
    CommitGridEdits();
    // Commits grid edits so half-typed variables are included in the list.
    SaveDataSetToVariableList(*FProjectConfig->FAndroidVariableList, *FAndroidVariableDataset);
}

// ---- Current deployment (hidden tab) ----------------------------------------------------------

void TfrmStavro::btnLoadDeployClick() {
    if (!CheckProjectFileIsExist())
        return;
    // The hidden grid is filled only when loading succeeded, filtered by the chosen platform and
    // configuration.
    if (FProjectConfig->LoadDeployFileListFromProject(S(ProjectFilePath())))
        LoadDeployFileListToDataSet(*FProjectConfig->FCurrentDeployFileList,
                                    cmbPlatform->currentText(), cmbConfiguration->currentText(),
                                    *FCurrentDeployFileListDataSet);
}

void TfrmStavro::LoadDeployFileListToDataSet(const TDeployFileList& ADeployFileList,
                                             const QString& APlatform,
                                             const QString& AConfiguration,
                                             TStringTableModel& AClientDataSet) {
    // An empty APlatform or AConfiguration filters nothing. With a platform, files lacking it are
    // skipped and a row holds seven fields from that platform's entry; without one, four fields
    // with the platforms joined by commas.
    AClientDataSet.EmptyDataSet();
    const std::string platformName = S(APlatform);
    for (const TDeployFile* file : ADeployFileList) {
        const TDeployFilePlatform* platform = nullptr;
        if (!APlatform.isEmpty()) {
            platform = file->Platforms.FindItemByPlatform(platformName);
            if (!platform)
                continue;
        }
        if (!AConfiguration.isEmpty() && Q(file->Configuration) != AConfiguration)
            continue;
        if (platform)
            AClientDataSet.AppendRecord({Q(file->LocalName), Q(file->Class_),
                                         Q(platform->Platform_), Q(file->Configuration),
                                         Q(platform->RemoteDir), Q(platform->RemoteName),
                                         Q(platform->Overwrite)});
        else
            AClientDataSet.AppendRecord({Q(file->LocalName), Q(file->Class_),
                                         Q(file->PlatformsCommaText()), Q(file->Configuration)});
    }
    // Leaves the cursor on the first row.
    AClientDataSet.First();
}

// ---- Rule editor -------------------------------------------------------------------------------

void TfrmStavro::btnAddDeployConfigToGridClick() {
    if (!CheckProjectFileIsExist())
        return;
    const QString platform = cmbDeployConfigPlatform->currentText();
    const QString localDir = edtDeployConfigLocalDir->text();
    const QString remoteDir = cmbDeployConfigRemoteDir->currentText();
    // A rule needs all three fields; a missing one is ignored without a message.
    if (platform.isEmpty() || localDir.isEmpty() || remoteDir.isEmpty())
        return;
    FDeployConfigListDataSet->AppendRecord({platform, localDir, remoteDir});
    // The rule list is rebuilt from the table after each change, so the two stay in step.
    SaveDataSetToDeployConfigList(*FProjectConfig->FDeployConfigList, *FDeployConfigListDataSet);
}

void TfrmStavro::btnSaveDeployConfigClick() {
    // Eof means there is no current row to overwrite.
    if (FDeployConfigListDataSet->Eof())
        return;
    FDeployConfigListDataSet->SetFieldValue("Platform", cmbDeployConfigPlatform->currentText());
    FDeployConfigListDataSet->SetFieldValue("LocalDir", edtDeployConfigLocalDir->text());
    FDeployConfigListDataSet->SetFieldValue("RemoteDir", cmbDeployConfigRemoteDir->currentText());
    SaveDataSetToDeployConfigList(*FProjectConfig->FDeployConfigList, *FDeployConfigListDataSet);
}

void TfrmStavro::btnDeleteDeployConfigClick() {
    // The only row left can be deleted straight after a rebuild moved the cursor past it.
    if (FDeployConfigListDataSet->rowCount() == 1 && FDeployConfigListDataSet->Eof())
        FDeployConfigListDataSet->First();
    if (FDeployConfigListDataSet->Eof())
        return;
    FDeployConfigListDataSet->DeleteRecord();
    SaveDataSetToDeployConfigList(*FProjectConfig->FDeployConfigList, *FDeployConfigListDataSet);
}

void TfrmStavro::dbgDeployConfigCellClick() {
    if (FDeployConfigListDataSet->Eof())
        return;
    // Exact, case-sensitive match; an unknown platform gives -1, which selects nothing, and the
    // edit text is cleared.
    const int index =
        cmbDeployConfigPlatform->findText(FDeployConfigListDataSet->FieldValue("Platform"),
                                          Qt::MatchFixedString | Qt::MatchCaseSensitive);
    cmbDeployConfigPlatform->setCurrentIndex(index);
    if (index < 0)
        cmbDeployConfigPlatform->setEditText(QString());
    edtDeployConfigLocalDir->setText(FDeployConfigListDataSet->FieldValue("LocalDir"));
    cmbDeployConfigRemoteDir->setEditText(FDeployConfigListDataSet->FieldValue("RemoteDir"));
}

void TfrmStavro::btnSelectDeployConfigLocalDirClick() {
    const std::string project = S(ProjectFilePath());
    if (CurrentSelectedFolderName.isEmpty())
        CurrentSelectedFolderName = Q(ExtractFilePath(project));
    QString folder = TFolderDialog::GetExistingDirectory(
        this, Q(GetLangString({"选择要布署的文件夹", "Select file need deploy"})),
        CurrentSelectedFolderName);
    if (folder.isEmpty())
        return;
    CurrentSelectedFolderName = folder;
    // Rules mark folders by their trailing separator; a POSIX folder may already end in '/'.
    if (!IsPathDelimiter(S(folder).back()))
        folder += QLatin1Char('\\');
    // The edit holds the folder relative to the project file.
    edtDeployConfigLocalDir->setText(Q(ConvertAbsolutePathToRelativePath(project, S(folder))));
}

void TfrmStavro::btnSelectDeployConfigLocalFileClick() {
    const QString file = TFileDialog::GetOpenFileName(this, QString(), QString());
    if (file.isEmpty())
        return;
    edtDeployConfigLocalDir->setText(
        Q(ConvertAbsolutePathToRelativePath(S(ProjectFilePath()), S(file))));
}

// ---- Preview and process -----------------------------------------------------------------------

void TfrmStavro::btnPreviewDeployConfigClick() {
    if (!CheckProjectFileIsExist())
        return;
    const QString platform = cmbPreviewDeployConfigPlatform->currentText();
    // A missing platform is reported, but the preview still runs and then lists files of every
    // platform.
    if (platform.isEmpty())
        TMessageDialog::ShowMessage(
            this, Q(GetLangString({"请选择目标平台", "Please select target platform"})));
    const TBusyCursor busy;
    CollectDeployConfigList();
    TDeployConfigList& rules = *FProjectConfig->FDeployConfigList;
    // The rules come from the grid, so unsaved grid edits are previewed too.
    rules.GeneratePreviewDeployFileList(S(ProjectFilePath()));
    LoadDeployFileListToDataSet(rules.PreviewDeployFileList(), platform, QString(),
                                *FPreviewDeployFileListDataSet);
}

void TfrmStavro::btnProcessDeployConfigClick() {
    if (!CheckProjectFileIsExist())
        return;
    const TBusyCursor busy;
    // Built before anything is written so the probe sees the project file as it was.
    const TDoneLine done(*this, "btnProcessDeployConfig", {S(ProjectFilePath())});
    const std::string project = S(ProjectFilePath());
    CollectDeployConfigList();
    TDeployConfigList& rules = *FProjectConfig->FDeployConfigList;
    rules.GeneratePreviewDeployFileList(project);
    FProjectConfig->SaveDeployFileListToProject(rules.PreviewDeployFileList(), project);
}

// ---- Variables grid ----------------------------------------------------------------------------

bool TfrmStavro::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == dbgAndroidVariables && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Returning true consumes the key, so the grid does not act on it as well.
        if (VariablesGridKey(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

// Returns whether the key was handled. Insert adds a row above the current one, or at the top when
// none is current; Ctrl+Delete asks before removing the current row.
bool TfrmStavro::VariablesGridKey(int AKey, Qt::KeyboardModifiers AModifiers) {
    TStringTableModel& table = *FAndroidVariableDataset;
    const QModelIndex current = dbgAndroidVariables->currentIndex();
    const int column = std::max(current.column(), 0);
    auto moveTo = [this, &table, column](int ARow) {
        dbgAndroidVariables->setCurrentIndex(table.index(ARow, column));
        table.SetCursor(ARow);
    };
    auto rowIsEmpty = [&table](int ARow) { return table.Row(ARow).join(QString()).isEmpty(); };

    if (AKey == Qt::Key_Insert && AModifiers == Qt::NoModifier) {
        const int row = current.isValid() ? current.row() : 0;
        table.insertRows(row, 1);
        moveTo(row);
        return true;
    }
    // Down past the last row appends a row, unless that last row is still blank.
    if (AKey == Qt::Key_Down && AModifiers == Qt::NoModifier) {
        // With three rows: on row 0 or 1 Down returns false and moves normally; on row 2 it
        // appends row 3, unless row 2 is blank, when the key is swallowed. An empty table gets its
        // first row.
        const int last = table.rowCount() - 1;
        if (last >= 0 && (!current.isValid() || current.row() < last))
            return false;
        if (last >= 0 && rowIsEmpty(last))
            return true;
        table.insertRows(last + 1, 1);
        moveTo(last + 1);
        return true;
    }
    if (AKey == Qt::Key_Delete && AModifiers == Qt::ControlModifier) {
        // Swallowed even when nothing is removed, so the grid never sees Ctrl+Delete.
        if (!current.isValid() || current.row() >= table.rowCount())
            return true;
        if (TMessageDialog::Ask(this, Q(GetLangString({"删除记录?", "Delete record?"}))))
            table.removeRows(current.row(), 1);
        return true;
    }
    return false;
}

void TfrmStavro::GridAddRow(QTableView* AGrid) {
    if (AGrid == dbgAndroidVariables) {
        // As Down on the last row does.
        const QModelIndex current = dbgAndroidVariables->currentIndex();
        // Moves to the last row so the simulated Down appends after it.
        dbgAndroidVariables->setCurrentIndex(FAndroidVariableDataset->index(
            FAndroidVariableDataset->rowCount() - 1, std::max(current.column(), 0)));
        VariablesGridKey(Qt::Key_Down, Qt::NoModifier);
        dbgAndroidVariables->setFocus();
        return;
    }
    // A rule row to fill in the grid; the rule list follows the table.
    FDeployConfigListDataSet->AppendRecord({});
    const int row = FDeployConfigListDataSet->rowCount() - 1;
    dbgDeployConfig->setCurrentIndex(FDeployConfigListDataSet->index(row, 0));
    FDeployConfigListDataSet->SetCursor(row);
    CollectDeployConfigList();
}

void TfrmStavro::GridDeleteRow(QTableView* AGrid) {
    if (AGrid == dbgAndroidVariables) {
        VariablesGridKey(Qt::Key_Delete, Qt::ControlModifier);
        return;
    }
    const QModelIndex current = dbgDeployConfig->currentIndex();
    if (!current.isValid() || current.row() >= FDeployConfigListDataSet->rowCount())
        return;
    // Deletes at once, without the question the variables grid asks.
    FDeployConfigListDataSet->removeRows(current.row(), 1);
    CollectDeployConfigList();
}

// ---- Android manifest --------------------------------------------------------------------------

void TfrmStavro::btnProcessAndroidUsersPermissionsClick() {
    if (!CheckProjectFileIsExist())
        return;
    TProjectConfig& config = *FProjectConfig;
    CollectVariableList();
    // The memo is read each time, so its current text is what gets written.
    config.FAndroidUsersPermissions = MemoToList(memAndroidUsersPermissions);
    // Variables come from the grid, which CollectVariableList above has just copied into the list.
    config.SaveAndroidUsersPermissionsToProject(config.FAndroidUsersPermissions,
                                                *config.FAndroidVariableList, S(ProjectFilePath()));
}

void TfrmStavro::btnProcessAndroidApplicationChildNodesClick() {
    if (!CheckProjectFileIsExist())
        return;
    TProjectConfig& config = *FProjectConfig;
    config.FAndroidApplicationChildNodes = MemoToList(memAndroidApplicationChildNodes);
    CollectVariableList();
    config.SaveAndroidApplicationChildNodesToProject(
        config.FAndroidApplicationChildNodes, *config.FAndroidVariableList, S(ProjectFilePath()));
}

// ---- Android jars and aars ---------------------------------------------------------------------

void TfrmStavro::AddPackageFilesToMemo(QPlainTextEdit* AMemo, const QString& AFilter) {
    if (!CheckProjectFileIsExist())
        return;
    const std::string project = S(ProjectFilePath());
    const QStringList files = TFileDialog::GetOpenFileNames(this, AFilter);
    // The memo is re-read for each file, so duplicates within one selection are skipped as well,
    // ignoring case.
    for (const QString& file : files) {
        const QString line = Q(ConvertAbsolutePathToRelativePath(project, S(file)));
        const QStringList lines = ToQStringList(MemoToList(AMemo));
        if (!lines.contains(line, Qt::CaseInsensitive))
            AMemo->appendPlainText(line);
    }
}

void TfrmStavro::btnAddAndroidJarClick() {
    AddPackageFilesToMemo(memAndroidJars, JarFileFilter);
}

void TfrmStavro::btnAddAndroidAarClick() {
    AddPackageFilesToMemo(memAndroidAars, AarFileFilter);
}

void TfrmStavro::btnProcessAndroidJarClick() {
    if (!CheckProjectFileIsExist())
        return;
    const TDoneLine done(*this, "btnProcessAndroidJar", {S(ProjectFilePath())});
    FProjectConfig->FAndroidJarList = MemoToList(memAndroidJars);
    FProjectConfig->SaveAndroidJarListToProject(FProjectConfig->FAndroidJarList,
                                                S(ProjectFilePath()));
}

void TfrmStavro::btnProcessAndroidAARClick() {
    if (!CheckProjectFileIsExist())
        return;
    const TBusyCursor busy;
    FProjectConfig->FAndroidAarList = MemoToList(memAndroidAars);
    // Aars are unpacked beside themselves.
    std::vector<std::string> aarDirs;
    // Relative paths are resolved against the project folder; the folder holding each aar is
    // watched, so unpacked files are listed as written.
    for (const std::string& aar : FProjectConfig->FAndroidAarList)
        aarDirs.push_back(ExtractFilePath(
            ConvertRelativePathToAbsolutePath(ExtractFilePath(S(ProjectFilePath())), aar)));
    // Created once the folders are known but before the save, so the probe sees them unchanged.
    const TDoneLine done(*this, "btnProcessAndroidAAR", {S(ProjectFilePath())}, aarDirs);
    FProjectConfig->SaveAndroidAarListToProject(FProjectConfig->FAndroidAarList,
                                                S(ProjectFilePath()));
}

void TfrmStavro::btnGenerateAndroidAARClick() {
    if (!CheckProjectFileIsExist())
        return;
    const TBusyCursor busy;
    // The checkbox picks which platform name the R.java jar is built for.
    const std::string platform = chkGenerateAndroid64AAR->isChecked() ? "Android64" : "Android";
    // Writes no done line; the tool's output reaches the form through DoGetCommandLineOutput.
    GenerateProject_R_Java_Jar(S(ProjectFilePath()), platform, S(cmbDelphiVersions->currentText()),
                               [this](const std::string& ACommandLine, const std::string& ATag,
                                      const std::string& AOutput) {
                                   DoGetCommandLineOutput(ACommandLine, ATag, AOutput);
                               });
}

// ---- iOS ---------------------------------------------------------------------------------------

void TfrmStavro::btnProcessIOSLinkerOptionsClick() {
    if (!CheckProjectFileIsExist())
        return;
    FProjectConfig->FIOSLinkerOptions = S(edtIOSLinkerOptions->text());
    FProjectConfig->SaveIOSLinkerOptionsToProject(S(ProjectFilePath()),
                                                  FProjectConfig->FIOSLinkerOptions);
}

void TfrmStavro::btnProcessIOSPlistRootNodesClick() {
    if (!CheckProjectFileIsExist())
        return;
    TProjectConfig& config = *FProjectConfig;
    CollectVariableList();
    config.FIOSPlistRootNodes = MemoToList(memIOSPlistRootNodes);
    config.SaveIOSInfoPlistToProject(S(ProjectFilePath()), config.FIOSPlistRootNodes,
                                     *config.FAndroidVariableList);
}

void TfrmStavro::AddLibrariesToAllIOSSDK(const QPlainTextEdit* AMemo, int APathType,
                                         const std::string& APathDir) {
    for (const std::string& line : MemoToList(AMemo))
        AddLibraryToAllIOSSDK(APathType, line, APathDir, "0");
    // The IDE takes the entries only once the user refreshes each SDK's file cache.
    TMessageDialog::ShowMessage(
        this, findChild<QLabel*>(QStringLiteral("lblAddIOSFrameworkHint"))->text());
}

void TfrmStavro::btnAddFrameworksToAllIOSSDKClick() {
    AddLibrariesToAllIOSSDK(memIOS_SDK_Frameworks, IOSFrameworkPathType, IOSFrameworksDir);
}

void TfrmStavro::btnAddDylibsToAllIOSSDKClick() {
    AddLibrariesToAllIOSSDK(memIOS_SDK_Dylibs, IOSLibraryPathType, IOSDylibsDir);
}

// ---- Whole configuration -----------------------------------------------------------------------

void TfrmStavro::btnProcessConfigToProjectClick() {
    if (!CheckProjectFileIsExist())
        return;
    const TBusyCursor busy;
    // Watches every file the steps may change, so its one line covers them all.
    const TDoneLine done(*this, "btnProcessConfigToProject", ProjectWatchFiles());
    using THandler = void (TfrmStavro::*)();
    const std::pair<const char*, THandler> steps[] = {
        {"btnProcessDeployConfig", &TfrmStavro::btnProcessDeployConfigClick},
        {"btnProcessAndroidApplicationChildNodes",
         &TfrmStavro::btnProcessAndroidApplicationChildNodesClick},
        {"btnProcessAndroidUsersPermissions", &TfrmStavro::btnProcessAndroidUsersPermissionsClick},
        {"btnProcessAndroidJar", &TfrmStavro::btnProcessAndroidJarClick},
        {"btnProcessIOSLinkerOptions", &TfrmStavro::btnProcessIOSLinkerOptionsClick},
        {"btnProcessIOSPlistRootNodes", &TfrmStavro::btnProcessIOSPlistRootNodesClick},
    };
    // Six steps; each Step call names the one about to run.
    TRunProgress progress(*this, static_cast<int>(std::size(steps)));
    // Every step runs, whatever became of the one before it; an error is shown and the next
    // step goes on.
    for (const auto& [button, handler] : steps) {
        progress.Step(findChild<QPushButton*>(QString::fromLatin1(button))->text());
        // Each step's own done line stays silent through the command depth, and a shown error
        // raises the error count so the final line reports the failure.
        Guarded([this, handler = handler] { (this->*handler)(); });
    }
}

// ---- Batch SDK tab -----------------------------------------------------------------------------

QTreeWidgetItem* TfrmStavro::FindListViewItem(const QTreeWidget* AListView,
                                              const QString& ACaption) {
    // First top-level item whose first column matches exactly; nullptr when none does.
    for (int i = 0; i < AListView->topLevelItemCount(); ++i)
        if (AListView->topLevelItem(i)->text(0) == ACaption)
            return AListView->topLevelItem(i);
    return nullptr;
}

// Unchecks every SDK, then checks those named in the enabled list, adding missing names as new
// checkable items; a missing list leaves all unchecked.
void TfrmStavro::SyncEnabledSDKS() {
    for (int i = 0; i < lvNeedUseSDKs->topLevelItemCount(); ++i)
        lvNeedUseSDKs->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    const std::string listFile = EnabledSDKsFilePath(S(ProjectFilePath()));
    if (!FileExists(listFile))
        return;
    TStringList sdks;
    try {
        sdks = LoadEnabledSDKS(listFile);
    } catch (const EVeltoError&) {
        // A damaged list checks nothing; saving writes a sound one again.
        return;
    }
    for (const std::string& sdk : sdks) {
        QTreeWidgetItem* item = FindListViewItem(lvNeedUseSDKs, Q(sdk));
        if (!item) {
            item = new QTreeWidgetItem(lvNeedUseSDKs, {Q(sdk)});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
        item->setCheckState(0, Qt::Checked);
    }
}

void TfrmStavro::Button1Click() {
    SyncEnabledSDKS();
}

void TfrmStavro::Button7Click() {
    if (!CheckProjectFileIsExist())
        return;
    // Checked names in view order; unchecked items are left out of the saved list.
    TStringList checked;
    for (int i = 0; i < lvNeedUseSDKs->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvNeedUseSDKs->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            checked.push_back(S(item->text(0)));
    }
    SaveEnabledSDKS(S(ProjectFilePath()), checked);
}

void TfrmStavro::btnBatchProcessSDKsClick() {
    const std::string project = S(ProjectFilePath());
    // The list sits beside the project with the extension replaced, e.g. /p/App.dproj gives
    // /p/App.VeltoSDKConfig.
    const std::string listFile =
        ExtractFilePath(project) + ExtractFileNameNoExt(project) + ".VeltoSDKConfig";
    const TBusyCursor busy;
    // Each bundle's aars are unpacked in its folder.
    std::vector<std::string> bundleDirs;
    try {
        // Each SDK name is a bundle folder under the project's folder, watched so unpacked files
        // are listed.
        for (const std::string& sdk : LoadEnabledSDKS(listFile))
            bundleDirs.push_back(ExtractFilePath(project) + sdk);
    } catch (const EVeltoError&) {
        // The run itself reports a missing or damaged list.
    }
    const TDoneLine done(*this, "btnBatchProcessSDKs", ProjectWatchFiles(), bundleDirs);
    // The engine works through the bundles in one call; its messages keep the dialog alive.
    TRunProgress progress(*this, 0);
    progress.Step(findChild<QPushButton*>(QStringLiteral("btnBatchProcessSDKs"))->text());
    // One call handles every bundle; the done line is written when done leaves scope after it
    // returns.
    ProcessEnabledSDKS(project, listFile);
}

} // namespace velto
