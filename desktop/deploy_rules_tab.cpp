/*
 * Builds the Deployment tab: a rule editor (platform, local folder or file, remote folder) above a
 * grid of rules, and beside it a preview grid of the file list the rules produce for one platform.
 * The rule table is the working copy. Each editor command, grid-menu command, preview and process
 * writes the whole table back into the project config's rule list through SaveConfig, which clears
 * that list and rebuilds it row by row. Preview and process then generate the file list from those
 * rules; process also writes that list into the project file.
 */
#include "desktop/deploy_rules_tab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/busy_cursor.h"
#include "desktop/db_grid.h"
#include "desktop/dialogs.h"
#include "desktop/form_rows.h"
#include "desktop/form_text.h"
#include "desktop/string_table_model.h"
#include "desktop/window_context.h"

namespace velto {

QString CurrentSelectedFolderName;

TDeployRulesTab::TDeployRulesTab(TWindowContext& AContext) : TFormTab(AContext, "tsDeployConfig") {
    cmbDeployConfigPlatform = MakeCombo("cmbDeployConfigPlatform", true,
                                        {"Android", "Android64", "iOSDevice32", "iOSDevice64",
                                         "iOSSimulator", "OSX32", "OSX64", "Win32", "Win64"});
    edtDeployConfigLocalDir = MakeEdit("edtDeployConfigLocalDir");
    cmbDeployConfigRemoteDir = MakeCombo("cmbDeployConfigRemoteDir", true);
    // FieldValue and SetFieldValue below look up these column names, and the row order becomes the
    // rule order saved to the project.
    FDeployConfigListDataSet =
        new TStringTableModel({{"Platform", 20}, {"LocalDir", 255}, {"RemoteDir", 255}}, this);
    dbgDeployConfig = CreateGrid(QStringLiteral("dbgDeployConfig"), FDeployConfigListDataSet);

    auto* editor = new QWidget;
    auto* editorLayout = new QVBoxLayout(editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addLayout(
        Row({MakeLabel("lblDeployTargetPlatform"), cmbDeployConfigPlatform}, 1));
    editorLayout->addLayout(Row({MakeLabel("lblDeployLocalDirOrFile"), edtDeployConfigLocalDir,
                                 MakeButton("btnSelectDeployConfigLocalDir"),
                                 MakeButton("btnSelectDeployConfigLocalFile")},
                                1));
    editorLayout->addLayout(
        Row({MakeLabel("lblDeployRemoteDirOrFile"), cmbDeployConfigRemoteDir}, 1));
    editorLayout->addLayout(
        Row({MakeButton("btnAddDeployConfigToGrid"), MakeButton("btnSaveDeployConfig"),
             MakeButton("btnDeleteDeployConfig")}));
    editorLayout->addWidget(dbgDeployConfig, 1);

    cmbPreviewDeployConfigPlatform = MakeCombo(
        "cmbPreviewDeployConfigPlatform", true,
        {"Android", "Android64", "iOSDevice32", "iOSDevice64", "iOSSimulator", "Mac", "Windows"});
    // Starting on the first platform means a preview has a platform even before the user picks
    // one.
    cmbPreviewDeployConfigPlatform->setCurrentIndex(0);
    FPreviewDeployFileListDataSet = CreateDeployFileListClientDataSet(this);
    dbgPreview = CreateGrid(QStringLiteral("dbgPreview"), FPreviewDeployFileListDataSet);
    auto* preview = new QWidget;
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(MakeLabel("lblDeployPreviewFileList"));
    previewLayout->addLayout(
        Row({MakeLabel("lblDeployPreviewTargetPlatform"), cmbPreviewDeployConfigPlatform,
             MakeButton("btnPreviewDeployConfig"), MakeButton("btnProcessDeployConfig")}));
    previewLayout->addWidget(dbgPreview, 1);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(editor);
    splitter->addWidget(preview);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // The grid's RemoteDir drop-down and the editor's remote-folder combo share one folder list;
    // index -1 leaves the combo empty instead of showing the first folder.
    const QStringList remoteDirs = ToQStringList(GlobalDeployConfigRemoteDirList);
    SetPickList(dbgDeployConfig, FDeployConfigListDataSet->FieldIndex("RemoteDir"), remoteDirs);
    cmbDeployConfigRemoteDir->addItems(remoteDirs);
    cmbDeployConfigRemoteDir->setCurrentIndex(-1);

    FContext.ConnectCommands<TDeployRulesTab>(
        *this,
        {
            {"btnAddDeployConfigToGrid", &TDeployRulesTab::btnAddDeployConfigToGridClick},
            {"btnSaveDeployConfig", &TDeployRulesTab::btnSaveDeployConfigClick},
            {"btnDeleteDeployConfig", &TDeployRulesTab::btnDeleteDeployConfigClick},
            {"btnSelectDeployConfigLocalDir", &TDeployRulesTab::btnSelectDeployConfigLocalDirClick},
            {"btnSelectDeployConfigLocalFile",
             &TDeployRulesTab::btnSelectDeployConfigLocalFileClick},
            {"btnPreviewDeployConfig", &TDeployRulesTab::btnPreviewDeployConfigClick},
            {"btnProcessDeployConfig", &TDeployRulesTab::btnProcessDeployConfigClick},
        });
    // A click copies the table's current row into the editor, run through FContext.Guarded like
    // the other commands.
    connect(dbgDeployConfig, &QTableView::clicked, this,
            [this] { FContext.Guarded([this] { dbgDeployConfigCellClick(); }); });
    FContext.AddRowActions(
        dbgDeployConfig, [this] { GridAddRow(); }, [this] { GridDeleteRow(); });
}

void TDeployRulesTab::NewConfig() {
    FDeployConfigListDataSet->EmptyDataSet();
    // Both the index and the edit text are reset, so no platform remains either as a pick or as
    // typed text.
    cmbDeployConfigPlatform->setCurrentIndex(-1);
    cmbDeployConfigPlatform->setEditText(QString());
    edtDeployConfigLocalDir->clear();
    FPreviewDeployFileListDataSet->EmptyDataSet();
}

void TDeployRulesTab::LoadConfig(const TProjectConfig& AConfig) {
    FDeployConfigListDataSet->EmptyDataSet();
    for (TDeployConfig* rule : *AConfig.FDeployConfigList)
        FDeployConfigListDataSet->AppendRecord(
            {Q(rule->Platform_), Q(rule->LocalDir), Q(rule->RemoteDir)});
    // Each rule becomes one row, in list order, and the cursor then goes back to the first rule.
    FDeployConfigListDataSet->First();
}

void TDeployRulesTab::SaveConfig(TProjectConfig& AConfig) const {
    SaveDataSetToDeployConfigList(*AConfig.FDeployConfigList, *FDeployConfigListDataSet);
}

void TDeployRulesTab::SaveDataSetToDeployConfigList(TDeployConfigList& ADeployConfigList,
                                                    TStringTableModel& AClientDataSet) {
    // The list is emptied before the rebuild, so afterwards it holds exactly the table's rows in
    // table order.
    ADeployConfigList.Clear(true, true);
    // This walk moves the table's shared cursor to Eof, so a caller that needs the cursor must
    // save it first and restore it afterwards.
    for (AClientDataSet.First(); !AClientDataSet.Eof(); AClientDataSet.Next()) {
        auto rule = std::make_unique<TDeployConfig>();
        rule->Platform_ = S(AClientDataSet.FieldValue("Platform"));
        rule->LocalDir = S(AClientDataSet.FieldValue("LocalDir"));
        rule->RemoteDir = S(AClientDataSet.FieldValue("RemoteDir"));
        // Each new rule's ownership passes to the list.
        ADeployConfigList.Add(std::move(rule));
    }
}

void TDeployRulesTab::CollectDeployConfigList() {
    // Edits still open in a cell go into the table first; without this step the saved rule would
    // keep the cell's old value.
    FContext.CommitGridEdits();
    // For example, with the cursor on row 2, the save walk ends past the last row and SetCursor
    // puts it back on 2.
    const int cursor = FDeployConfigListDataSet->Cursor();
    SaveConfig(FContext.ProjectConfig());
    FDeployConfigListDataSet->SetCursor(cursor);
}

// ---- Rule editor -------------------------------------------------------------------------------

void TDeployRulesTab::btnAddDeployConfigToGridClick() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    const QString platform = cmbDeployConfigPlatform->currentText();
    const QString localDir = edtDeployConfigLocalDir->text();
    const QString remoteDir = cmbDeployConfigRemoteDir->currentText();
    // Nothing is added unless all three fields are filled; the new rule goes to the end of the
    // table and the rule list is rebuilt at once.
    if (platform.isEmpty() || localDir.isEmpty() || remoteDir.isEmpty())
        return;
    FDeployConfigListDataSet->AppendRecord({platform, localDir, remoteDir});
    SaveConfig(FContext.ProjectConfig());
}

void TDeployRulesTab::btnSaveDeployConfigClick() {
    // Past the last row there is no current rule to overwrite; otherwise the editor's values
    // replace the row at the cursor, and no row is added.
    if (FDeployConfigListDataSet->Eof())
        return;
    FDeployConfigListDataSet->SetFieldValue("Platform", cmbDeployConfigPlatform->currentText());
    FDeployConfigListDataSet->SetFieldValue("LocalDir", edtDeployConfigLocalDir->text());
    FDeployConfigListDataSet->SetFieldValue("RemoteDir", cmbDeployConfigRemoteDir->currentText());
    SaveConfig(FContext.ProjectConfig());
}

void TDeployRulesTab::btnDeleteDeployConfigClick() {
    // The only row left can be deleted straight after a rebuild moved the cursor past it.
    if (FDeployConfigListDataSet->rowCount() == 1 && FDeployConfigListDataSet->Eof())
        FDeployConfigListDataSet->First();
    // With the cursor past the last row and more than one row, nothing is deleted.
    if (FDeployConfigListDataSet->Eof())
        return;
    FDeployConfigListDataSet->DeleteRecord();
    // The rule list is rebuilt after the delete so it stays in step with the table.
    SaveConfig(FContext.ProjectConfig());
}

void TDeployRulesTab::dbgDeployConfigCellClick() {
    // Copies the row at the table's cursor into the editor; past the last row the editor keeps its
    // values.
    if (FDeployConfigListDataSet->Eof())
        return;
    // The platform must match a list entry exactly, case included; a platform typed by hand into
    // the grid finds no entry, and its text is cleared instead of keeping the previous pick.
    const int index =
        cmbDeployConfigPlatform->findText(FDeployConfigListDataSet->FieldValue("Platform"),
                                          Qt::MatchFixedString | Qt::MatchCaseSensitive);
    cmbDeployConfigPlatform->setCurrentIndex(index);
    if (index < 0)
        cmbDeployConfigPlatform->setEditText(QString());
    edtDeployConfigLocalDir->setText(FDeployConfigListDataSet->FieldValue("LocalDir"));
    cmbDeployConfigRemoteDir->setEditText(FDeployConfigListDataSet->FieldValue("RemoteDir"));
}

void TDeployRulesTab::btnSelectDeployConfigLocalDirClick() {
    const std::string project = S(FContext.ProjectFilePath());
    // The first folder pick starts in the project file's folder.
    if (CurrentSelectedFolderName.isEmpty())
        CurrentSelectedFolderName = Q(ExtractFilePath(project));
    QString folder = TFolderDialog::GetExistingDirectory(
        FContext.Window(), Q(GetLangString({"选择要布署的文件夹", "Select file need deploy"})),
        CurrentSelectedFolderName);
    // An empty result means the dialog was cancelled, and the edit keeps its text.
    if (folder.isEmpty())
        return;
    CurrentSelectedFolderName = folder;
    // Rules mark folders by their trailing separator; a POSIX folder may already end in '/'.
    if (!IsPathDelimiter(S(folder).back()))
        folder += QLatin1Char('\\');
    // The folder is stored relative to the project file, trailing separator included.
    edtDeployConfigLocalDir->setText(Q(ConvertAbsolutePathToRelativePath(project, S(folder))));
}

void TDeployRulesTab::btnSelectDeployConfigLocalFileClick() {
    // No filter and no default extension are used; the file is stored relative to the project like
    // a folder, but with no trailing separator.
    const QString file = TFileDialog::GetOpenFileName(FContext.Window(), QString(), QString());
    if (file.isEmpty())
        return;
    edtDeployConfigLocalDir->setText(
        Q(ConvertAbsolutePathToRelativePath(S(FContext.ProjectFilePath()), S(file))));
}

// ---- Grid menu ---------------------------------------------------------------------------------

void TDeployRulesTab::GridAddRow() {
    // A rule row to fill in the grid; the rule list follows the table.
    FDeployConfigListDataSet->AppendRecord({});
    // The new row is the last one; selecting it in the grid and moving the cursor there makes it
    // the row the editor commands act on, and CollectDeployConfigList keeps that cursor through
    // the save.
    const int row = FDeployConfigListDataSet->rowCount() - 1;
    dbgDeployConfig->setCurrentIndex(FDeployConfigListDataSet->index(row, 0));
    FDeployConfigListDataSet->SetCursor(row);
    CollectDeployConfigList();
}

void TDeployRulesTab::GridDeleteRow() {
    const QModelIndex current = dbgDeployConfig->currentIndex();
    // This works on the grid's current cell rather than the table's cursor; an index past the last
    // row is ignored.
    if (!current.isValid() || current.row() >= FDeployConfigListDataSet->rowCount())
        return;
    FDeployConfigListDataSet->removeRows(current.row(), 1);
    CollectDeployConfigList();
}

// ---- Preview and process -----------------------------------------------------------------------

void TDeployRulesTab::btnPreviewDeployConfigClick() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    const QString platform = cmbPreviewDeployConfigPlatform->currentText();
    if (platform.isEmpty())
        TMessageDialog::ShowMessage(
            FContext.Window(),
            Q(GetLangString({"请选择目标平台", "Please select target platform"})));
    // Keeps the busy cursor up until the command returns.
    const TBusyCursor busy;
    // The rules are rebuilt from the table first, so grid edits not yet saved appear in the
    // preview.
    CollectDeployConfigList();
    TDeployConfigList& rules = *FContext.ProjectConfig().FDeployConfigList;
    rules.GeneratePreviewDeployFileList(S(FContext.ProjectFilePath()));
    // An empty configuration means no configuration filter, so only entries that have the chosen
    // platform are listed.
    LoadDeployFileListToDataSet(rules.PreviewDeployFileList(), platform, QString(),
                                *FPreviewDeployFileListDataSet);
}

void TDeployRulesTab::btnProcessDeployConfigClick() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    const TBusyCursor busy;
    const std::string project = S(FContext.ProjectFilePath());
    // It is made before any work and lives until the command returns, with the project path as its
    // file.
    const TDoneLine done(FContext, "btnProcessDeployConfig", {project});
    CollectDeployConfigList();
    TProjectConfig& config = FContext.ProjectConfig();
    TDeployConfigList& rules = *config.FDeployConfigList;
    rules.GeneratePreviewDeployFileList(project);
    // The freshly generated list is written, not the preview table, so the preview platform pick
    // has no effect here.
    config.SaveDeployFileListToProject(rules.PreviewDeployFileList(), project);
}

} // namespace velto
