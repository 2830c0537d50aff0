/*
 * Builds and runs the main window: a row for the configuration file, a row for the language and
 * the Delphi project, a tab widget of nine tab pages that share one TWindowContext, and a message
 * pane. A configuration goes from its .ini into the context's TProjectConfig through
 * LoadConfigFile, then LoadConfigToWindow gives it to every tab; CollectWindowToConfig gathers it
 * back before a save. The window's own settings (the jar tab's folders and the saved grids' column
 * widths) go to Config.ini in FAppDir, and the project and configuration lists go to history text
 * files beside it. ChangeLanguage sets every caption by object name, so it runs last at start-up,
 * when all tabs exist.
 */
#include "desktop/stavro_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/android_manifest_tab.h"
#include "desktop/android_packages_tab.h"
#include "desktop/busy_cursor.h"
#include "desktop/captions.h"
#include "desktop/current_deploy_tab.h"
#include "desktop/db_grid.h"
#include "desktop/dialogs.h"
#include "desktop/form_rows.h"
#include "desktop/form_text.h"
#include "desktop/ios_tab.h"
#include "desktop/jar_builder_tab.h"
#include "desktop/string_table_model.h"
#include "desktop/variables_tab.h"
#include "desktop/window_context.h"

namespace velto {

namespace {

// Filters in the "description|patterns" form TFileDialog takes, each paired with its default
// extension.
const QString ConfigFileFilter = QStringLiteral("配置文件(*.ini)|*.ini");
const QString ConfigFileExt = QStringLiteral("*.ini");
const QString ProjectFileFilter = QStringLiteral("Delphi工程文件(*.dproj)|*.dproj");
const QString ProjectFileExt = QStringLiteral("*.dproj");
// History files in FAppDir, one list item per line, read at start-up and rewritten whenever a list
// is reordered.
const QString ProjectHistoryFileName = QStringLiteral("ProjectHistory.txt");
const QString ConfigHistoryFileName = QStringLiteral("ConfigHistory.txt");

// Buttons and labels take the text directly; any other widget is treated as a tab page, whose
// parent is the QTabWidget's internal stack and whose grandparent is the QTabWidget, so its tab
// text changes. Other widgets are left as they are.
void SetCaption(QWidget* AWidget, const QString& AText) {
    if (auto* button = qobject_cast<QAbstractButton*>(AWidget)) {
        button->setText(AText);
    } else if (auto* label = qobject_cast<QLabel*>(AWidget)) {
        label->setText(AText);
    } else if (AWidget->parentWidget() && AWidget->parentWidget()->parentWidget()) {
        // A tab page: its caption is the tab's text.
        if (auto* tabs = qobject_cast<QTabWidget*>(AWidget->parentWidget()->parentWidget()))
            tabs->setTabText(tabs->indexOf(AWidget), AText);
    }
}

} // namespace

// An empty AAppDir falls back to SettingsDir(); the trailing delimiter is added so that FAppDir +
// "Config.ini" and the history names form paths.
TfrmStavro::TfrmStavro(const QString& AAppDir, QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("frmStavro"));
    FAppDir = AAppDir;
    if (FAppDir.isEmpty())
        FAppDir = Q(SettingsDir());
    if (!FAppDir.endsWith(QLatin1Char('/')) && !FAppDir.endsWith(QLatin1Char('\\')))
        FAppDir += QLatin1Char('/');

    // The controls and tabs must exist before FormCreate, which loads settings into them;
    // FormCreate runs inside FContext->Guarded.
    CreateControls();
    resize(1088, 708);
    // Centres the window on the primary screen's available area, when there is a primary screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FContext->Guarded([this] { FormCreate(); });
}

TfrmStavro::~TfrmStavro() {
    // The log hook calls back into this window, so it is dropped before anything is torn down.
    OnDeployConfigLog = nullptr;
    // The tabs' commands use the context: the tabs go first.
    delete pcClient;
}

TProjectConfig& TfrmStavro::ProjectConfig() {
    return FContext->ProjectConfig();
}
// These accessors forward to the tab that owns the model or file name.
TStringTableModel* TfrmStavro::DeployConfigListDataSet() const {
    return tsDeployConfig->DeployConfigListDataSet();
}
TStringTableModel* TfrmStavro::AndroidVariableDataset() const {
    return tsVariable->AndroidVariableDataset();
}
TStringTableModel* TfrmStavro::CurrentDeployFileListDataSet() const {
    return tsCurrent->CurrentDeployFileListDataSet();
}
TStringTableModel* TfrmStavro::PreviewDeployFileListDataSet() const {
    return tsDeployConfig->PreviewDeployFileListDataSet();
}
const QString& TfrmStavro::ProjectIconFileName() const {
    return tsIconConfig->ProjectIconFileName();
}
const QString& TfrmStavro::ProjectLaunchImageFileName() const {
    return tsIconConfig->ProjectLaunchImageFileName();
}

// The order matters: the context takes references to edtProjectFilePath and memLog, so they are
// made first, and the tabs take the context, so CreateTabs follows it; the layout comes last,
// because pcClient is made in CreateTabs.
void TfrmStavro::CreateControls() {
    btnNewConfig = MakeButton("btnNewConfig");
    lblCurrentConfig = MakeLabel("lblCurrentConfig");
    cmbConfigFilePath = MakeCombo("cmbConfigFilePath", true);
    btnOpenConfig = MakeButton("btnOpenConfig");
    btnSaveConfig = MakeButton("btnSaveConfig");

    RadioButton1 = MakeNamed<QRadioButton>("RadioButton1");
    RadioButton1->setText(QStringLiteral("中文"));
    RadioButton2 = MakeNamed<QRadioButton>("RadioButton2");
    RadioButton2->setText(QStringLiteral("English"));
    lblCurrentProject = MakeLabel("lblCurrentProject");
    edtProjectFilePath = MakeCombo("edtProjectFilePath", true);
    btnSelectProject = MakeButton("btnSelectProject");
    btnProcessConfigToProject = MakeButton("btnProcessConfigToProject");

    auto* pcLogBottom = MakeNamed<QWidget>("pcLogBottom");
    pcLogBottom->setFixedHeight(156);
    auto* logLayout = new QVBoxLayout(pcLogBottom);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    auto* pnlLogCaption = MakeLabel("pnlLogCaption", QStringLiteral("Messages"));
    memLog = MakeMemo("memLog");
    memLog->setReadOnly(true);
    // The pane's own menu, plus a way to start from a clean pane.
    auto* clearLog = new QAction(memLog);
    clearLog->setObjectName(QStringLiteral("actClearLog"));
    connect(clearLog, &QAction::triggered, memLog, &QPlainTextEdit::clear);
    memLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memLog, &QWidget::customContextMenuRequested, this,
            [this, clearLog](const QPoint& APos) {
                // createStandardContextMenu hands ownership of the menu to the caller; unique_ptr
                // deletes it once exec returns.
                std::unique_ptr<QMenu> menu(memLog->createStandardContextMenu(APos));
                menu->addSeparator();
                menu->addAction(clearLog);
                menu->exec(memLog->viewport()->mapToGlobal(APos));
            });
    logLayout->addWidget(pnlLogCaption);
    logLayout->addWidget(memLog, 1);

    FContext = std::make_unique<TWindowContext>(*this, *edtProjectFilePath, *memLog);
    CreateTabs();

    auto* main = new QVBoxLayout(this);
    // Which version this is, and where its settings live (beside the program, or the per-user
    // folder of an installed copy).
    auto* btnAbout = MakeButton("btnAbout");
    // The text joins the caption for the current language, the build version and FAppDir in native
    // separators.
    connect(btnAbout, &QPushButton::clicked, this, [this] {
        TMessageDialog::ShowMessage(
            this, Q(std::string(Langs_AppCaption[LangKind])) +
                      QStringLiteral(" " VELTOSDK_VERSION "\n") +
                      Q(GetLangString({"设置和历史文件: ", "Settings and history: "})) +
                      QDir::toNativeSeparators(FAppDir));
    });
    main->addLayout(Row(
        {btnNewConfig, lblCurrentConfig, cmbConfigFilePath, btnOpenConfig, btnSaveConfig, btnAbout},
        2));
    main->addLayout(Row({RadioButton1, RadioButton2, lblCurrentProject, edtProjectFilePath,
                         btnSelectProject, btnProcessConfigToProject},
                        3));
    main->addWidget(pcClient, 1);
    main->addWidget(pcLogBottom);

    // Buttons are bound by object name, so these keys must match the names given to MakeButton
    // above.
    FContext->ConnectCommands<TfrmStavro>(
        *this, {
                   {"btnNewConfig", &TfrmStavro::btnNewConfigClick},
                   {"btnOpenConfig", &TfrmStavro::btnOpenConfigClick},
                   {"btnSaveConfig", &TfrmStavro::btnSaveConfigClick},
                   {"btnSelectProject", &TfrmStavro::btnSelectProjectClick},
                   {"btnProcessConfigToProject", &TfrmStavro::btnProcessConfigToProjectClick},
               });
    // activated fires only when the user picks an item, not when the code changes the selection,
    // so reordering the list in LoadConfigFile does not reload anything.
    connect(cmbConfigFilePath, &QComboBox::activated, this, [this](int AIndex) {
        FContext->Guarded([this, AIndex] { cmbConfigFilePathChange(AIndex); });
    });
    // Each radio button switches every caption to its language at once.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { ChangeLanguage(lkZH); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { ChangeLanguage(lkEN); });
}

// Every tab shares the one context; the jar tab also gets FAppDir, as the build folder when no
// project is chosen.
void TfrmStavro::CreateTabs() {
    TWindowContext& context = *FContext;
    tsCurrent = new TCurrentDeployTab(context);
    tsDeployConfig = new TDeployRulesTab(context);
    tsVariable = new TVariablesTab(context);
    tsAndroidManifestConfig = new TAndroidManifestTab(context);
    tsAndroidJar = new TAndroidPackagesTab(context);
    tsIOSConfig = new TIOSTab(context);
    tsIconConfig = new TPicturesTab(context);
    TabSheet1 = new TBatchSDKTab(context);
    tsWeiXinJar = new TJarBuilderTab(context, FAppDir);

    // What one tab's commands take from another.
    const auto collectVariables = [this] { tsVariable->CollectVariableList(); };
    // The manifest and iOS tabs have the variables tab collect its variable list first.
    tsAndroidManifestConfig->OnCollectVariables = collectVariables;
    tsIOSConfig->OnCollectVariables = collectVariables;
    // The Android packages tab uses the Delphi version chosen on the jar tab.
    tsAndroidJar->OnGetDelphiVersion = [this] { return tsWeiXinJar->DelphiVersion(); };
    // Saves the whole Config.ini, not only the jar tab's keys.
    tsWeiXinJar->OnSaveSettings = [this] { SaveToINI(FAppDir + QStringLiteral("Config.ini")); };
    // The pictures tab's progress signal is passed on as this window's own PictureWritten.
    connect(tsIconConfig, &TPicturesTab::PictureWritten, this, &TfrmStavro::PictureWritten);

    pcClient = MakeNamed<QTabWidget>("pcClient");
    pcClient->addTab(tsCurrent, QStringLiteral("当前布署"));
    // Tabs added with empty text get their captions from ChangeLanguage.
    pcClient->addTab(tsDeployConfig, QString());
    pcClient->addTab(tsVariable, QString());
    pcClient->addTab(tsAndroidManifestConfig, QString());
    pcClient->addTab(tsAndroidJar, QString());
    pcClient->addTab(tsIOSConfig, QString());
    pcClient->addTab(tsIconConfig, QString());
    pcClient->addTab(TabSheet1, QStringLiteral("批量配置工程所需要的SDK"));
    pcClient->addTab(tsWeiXinJar, QStringLiteral("生成Jar"));
    // The current-deploy tab stays hidden but still works: selecting a project loads its deploy
    // list, and it is in Tabs() and SavedGrids().
    pcClient->setTabVisible(pcClient->indexOf(tsCurrent), false);
}

// Delphi versions are listed before LoadFromINI, because LoadSettings can only choose a saved
// version from the list and keeps the box as it is when the key is missing. btnNewConfigClick then
// clears the boxes and tabs, the histories fill the lists with nothing chosen, and captions are
// set last, on every widget.
void TfrmStavro::FormCreate() {
    OnDeployConfigLog = [this](TObject*, const std::string& ALog) {
        DoRecordDeployConfigLog(ALog);
    };
    tsWeiXinJar->LoadInstalledDelphiVersions();
    pcClient->setCurrentWidget(tsDeployConfig);
    FContext->NewProjectConfig();
    LoadFromINI(FAppDir + QStringLiteral("Config.ini"));
    btnNewConfigClick();
    ReadHistory(ProjectHistoryFileName, edtProjectFilePath);
    ReadHistory(ConfigHistoryFileName, cmbConfigFilePath);
    ChangeLanguage(LangKind);
}

void TfrmStavro::closeEvent(QCloseEvent* AEvent) {
    // Config.ini is saved through Guarded, and the close is accepted either way, so a failed save
    // cannot keep the window open.
    FContext->Guarded([this] { SaveToINI(FAppDir + QStringLiteral("Config.ini")); });
    AEvent->accept();
}

// LangKind is set first, so GetLangString calls below and in later commands use the new language.
void TfrmStavro::ChangeLanguage(TLangKind ALang) {
    LangKind = ALang;
    for (const TCaptionBinding& binding : CaptionTable) {
        const QString text = Q(std::string((*binding.Texts)[ALang]));
        // A binding with no object name is the window title.
        if (binding.ObjectName.empty()) {
            setWindowTitle(text);
            continue;
        }
        const QString name = QString::fromLatin1(binding.ObjectName.data(),
                                                 static_cast<qsizetype>(binding.ObjectName.size()));
        // A name that matches no widget is skipped.
        if (auto* widget = findChild<QWidget*>(name))
            SetCaption(widget, text);
    }
    // Texts not in CaptionTable: the about button, the variable grid hint, the row actions of
    // every grid (one pair per grid, hence findChildren) and the message pane's clear action.
    findChild<QPushButton*>(QStringLiteral("btnAbout"))
        ->setText(Q(GetLangString({"关于", "About"})));
    findChild<QLabel*>(QStringLiteral("lblVariableGridHint"))
        ->setText(Q(GetLangString(
            {"添加一行: 在最后一行按Insert或向下键, 或右键菜单\"添加行\"; 删除: "
             "Ctrl+Delete或右键菜单"
             "\"删除行\"",
             "To add a row press Insert, or Down on the last row, or choose \"Add row\" from the "
             "right-click menu; Ctrl+Delete or \"Delete row\" removes one."})));
    for (auto* action : findChildren<QAction*>(QStringLiteral("actAddRow")))
        action->setText(Q(GetLangString({"添加行", "Add row"})));
    for (auto* action : findChildren<QAction*>(QStringLiteral("actDeleteRow")))
        action->setText(Q(GetLangString({"删除行", "Delete row"})));
    findChild<QAction*>(QStringLiteral("actClearLog"))
        ->setText(Q(GetLangString({"清空消息", "Clear messages"})));
}

bool TfrmStavro::CheckProjectFileIsExist() {
    return FContext->CheckProjectFileIsExist();
}

void TfrmStavro::LoadConfigFile(const QString& AConfigFilePath) {
    {
        // Reordering the list must not count as the user picking an item.
        const QSignalBlocker blocker(cmbConfigFilePath);
        // The path moves to the top of the list: with [a, b, c], loading b removes it and inserts
        // it first, giving [b, a, c], and the history is rewritten. A path already first changes
        // neither the list nor the history.
        if (cmbConfigFilePath->count() == 0 || cmbConfigFilePath->itemText(0) != AConfigFilePath) {
            const int index = cmbConfigFilePath->findText(
                AConfigFilePath, Qt::MatchFixedString | Qt::MatchCaseSensitive);
            if (index >= 0)
                cmbConfigFilePath->removeItem(index);
            cmbConfigFilePath->insertItem(0, AConfigFilePath);
            WriteHistory(ConfigHistoryFileName, cmbConfigFilePath);
            cmbConfigFilePath->setCurrentIndex(0);
        }
    }
    FCurrentConfigFileName = AConfigFilePath;
    // The file goes into the context's TProjectConfig; LoadConfigToWindow then gives it to every
    // tab.
    FContext->ProjectConfig().LoadFromINI(S(AConfigFilePath));
    cmbConfigFilePath->setEditText(AConfigFilePath);
    LoadConfigToWindow();
}

void TfrmStavro::cmbConfigFilePathChange(int AIndex) {
    // A negative index means no item, and nothing is loaded.
    if (AIndex >= 0)
        LoadConfigFile(cmbConfigFilePath->itemText(AIndex));
}

// Tab order for loading, saving and clearing the configuration; it is the same order as the tab
// widget.
std::vector<TFormTab*> TfrmStavro::Tabs() const {
    return {tsCurrent,    tsDeployConfig, tsVariable,   tsAndroidManifestConfig,
            tsAndroidJar, tsIOSConfig,    tsIconConfig, TabSheet1,
            tsWeiXinJar};
}

// The grids whose column widths Config.ini keeps, each under its object name plus "_ColumnSetting"
// in the unnamed section.
std::vector<QTableView*> TfrmStavro::SavedGrids() const {
    return {tsCurrent->Grid(), tsDeployConfig->RulesGrid(), tsDeployConfig->PreviewGrid(),
            tsVariable->Grid()};
}

// Read-only use of the file; a missing key gives an empty setting, so every named column gets
// DefaultColumnWidth.
void TfrmStavro::LoadFromINI(const QString& AINIFilePath) {
    const TIniFile ini(S(AINIFilePath));
    tsWeiXinJar->LoadSettings(ini);
    for (QTableView* grid : SavedGrids())
        SetDBGridColumnSetting(grid,
                               Q(ini.ReadString("", S(grid->objectName()) + "_ColumnSetting", "")));
}

void TfrmStavro::SaveToINI(const QString& AINIFilePath) {
    // An installed copy's per-user folder does not exist before its first save.
    ForceDirectories(ExtractFilePath(S(AINIFilePath)));
    TIniFile ini(S(AINIFilePath));
    tsWeiXinJar->SaveSettings(ini);
    for (const QTableView* grid : SavedGrids())
        ini.WriteString("", S(grid->objectName()) + "_ColumnSetting",
                        S(GetDBGridColumnSetting(grid)));
    // Nothing reaches the disk until UpdateFile.
    ini.UpdateFile();
}

// Each column adds its header and width, each followed by a comma, for example
// "Name,120,Value,80,".
QString TfrmStavro::GetDBGridColumnSetting(const QTableView* ADBGrid) {
    QString setting;
    const auto* model = ADBGrid->model();
    for (int column = 0; column < model->columnCount(); ++column)
        setting += model->headerData(column, Qt::Horizontal).toString() + QLatin1Char(',') +
                   QString::number(ADBGrid->columnWidth(column)) + QLatin1Char(',');
    return setting;
}

void TfrmStavro::SetDBGridColumnSetting(QTableView* ADBGrid, const QString& ASetting) {
    // The trailing comma leaves an empty last item; the lookup below never matches it, because
    // columns with empty headers are skipped.
    const QStringList items = ASetting.split(QLatin1Char(','));
    const auto* model = ADBGrid->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString name = model->headerData(column, Qt::Horizontal).toString();
        if (name.isEmpty())
            continue;
        int width = DefaultColumnWidth;
        // A header is matched case-insensitively anywhere in the list, and the item after it is
        // its width: with "Name,120,Value,80," the column "name" gets 120; a header not in the
        // list gets DefaultColumnWidth.
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // A width that is missing or not a whole number falls back to the default rather
            // than stopping the start.
            bool ok = false;
            const int value = i + 1 < items.size() ? items[i + 1].trimmed().toInt(&ok, 10) : 0;
            if (ok && value >= 0)
                width = value;
            break;
        }
        ADBGrid->setColumnWidth(column, width);
    }
}

// Static forwards to the tab that owns the conversion.
void TfrmStavro::SaveDataSetToDeployConfigList(TDeployConfigList& ADeployConfigList,
                                               TStringTableModel& AClientDataSet) {
    TDeployRulesTab::SaveDataSetToDeployConfigList(ADeployConfigList, AClientDataSet);
}

void TfrmStavro::SaveDataSetToVariableList(TConfigVariableList& AVariableList,
                                           TStringTableModel& AClientDataSet) {
    TVariablesTab::SaveDataSetToVariableList(AVariableList, AClientDataSet);
}

void TfrmStavro::DoRecordDeployConfigLog(const std::string& ALog) {
    FContext->DoRecordDeployConfigLog(ALog);
}

void TfrmStavro::DoGetCommandLineOutput(const std::string& ACommandLine, const std::string& ATag,
                                        const std::string& AOutput) {
    FContext->DoGetCommandLineOutput(ACommandLine, ATag, AOutput);
}

// The project box shows the configuration's last project; then every tab loads its part.
void TfrmStavro::LoadConfigToWindow() {
    const TProjectConfig& config = FContext->ProjectConfig();
    edtProjectFilePath->setEditText(Q(config.FLastProjectFilePath));
    for (TFormTab* tab : Tabs())
        tab->LoadConfig(config);
}

void TfrmStavro::CollectWindowToConfig() {
    // Commits any open cell edit, so the models the tabs read from hold what the user typed.
    FContext->CommitGridEdits();
    TProjectConfig& config = FContext->ProjectConfig();
    config.FLastProjectFilePath = S(edtProjectFilePath->currentText());
    for (const TFormTab* tab : Tabs())
        tab->SaveConfig(config);
}

// Clearing FCurrentConfigFileName makes the next save ask for a file.
void TfrmStavro::btnNewConfigClick() {
    cmbConfigFilePath->setEditText(QString());
    edtProjectFilePath->setEditText(QString());
    FCurrentConfigFileName.clear();
    for (TFormTab* tab : Tabs())
        tab->NewConfig();
    FContext->NewProjectConfig();
}

void TfrmStavro::btnOpenConfigClick() {
    const QString path = TFileDialog::GetOpenFileName(this, ConfigFileFilter, ConfigFileExt);
    if (!path.isEmpty())
        LoadConfigFile(path);
}

void TfrmStavro::btnSaveConfigClick() {
    // The dialog appears only when no file is current; cancelling it returns before anything is
    // collected or written.
    QString target = FCurrentConfigFileName;
    if (target.isEmpty()) {
        target = TFileDialog::GetSaveFileName(this, ConfigFileFilter, ConfigFileExt);
        if (target.isEmpty())
            return;
    }
    CollectWindowToConfig();
    FContext->ProjectConfig().SaveToINI(S(target));
    FCurrentConfigFileName = target;
    cmbConfigFilePath->setEditText(target);
}

// The chosen path goes to the top of the project list as in LoadConfigFile, the history is
// rewritten, and then the current-deploy tab reloads and the batch tab syncs its enabled SDKs for
// the new project.
void TfrmStavro::btnSelectProjectClick() {
    const QString path = TFileDialog::GetOpenFileName(this, ProjectFileFilter, ProjectFileExt);
    if (path.isEmpty())
        return;
    const int index =
        edtProjectFilePath->findText(path, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0)
        edtProjectFilePath->removeItem(index);
    edtProjectFilePath->insertItem(0, path);
    WriteHistory(ProjectHistoryFileName, edtProjectFilePath);
    edtProjectFilePath->setEditText(path);
    tsCurrent->btnLoadDeployClick();
    TabSheet1->SyncEnabledSDKS();
}

// Process Config applies what the tabs show, one tab command after another under a progress
// dialog: a failing step shows its error and the next step still runs, and the aars and the IDE's
// iOS SDK libraries are left to their own buttons. TProjectConfig::ProcessAll (the batch tab's
// run of each SDK bundle) stops at the first failing step and does both.
void TfrmStavro::btnProcessConfigToProjectClick() {
    if (!CheckProjectFileIsExist())
        return;
    const TBusyCursor busy;
    const TDoneLine done(*FContext, "btnProcessConfigToProject", FContext->ProjectWatchFiles());
    // The steps run in this order, each named by the button whose caption the progress shows.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"btnProcessDeployConfig", [this] { tsDeployConfig->btnProcessDeployConfigClick(); }},
        {"btnProcessAndroidApplicationChildNodes",
         [this] { tsAndroidManifestConfig->btnProcessAndroidApplicationChildNodesClick(); }},
        {"btnProcessAndroidUsersPermissions",
         [this] { tsAndroidManifestConfig->btnProcessAndroidUsersPermissionsClick(); }},
        {"btnProcessAndroidJar", [this] { tsAndroidJar->btnProcessAndroidJarClick(); }},
        {"btnProcessIOSLinkerOptions", [this] { tsIOSConfig->btnProcessIOSLinkerOptionsClick(); }},
        {"btnProcessIOSPlistRootNodes",
         [this] { tsIOSConfig->btnProcessIOSPlistRootNodesClick(); }},
    };
    // The progress has one step for each of the six entries.
    TRunProgress progress(*FContext, static_cast<int>(std::size(steps)));
    // Every step runs, whatever became of the one before it; an error is shown and the next
    // step goes on.
    for (const auto& [button, step] : steps) {
        progress.Step(Q(FContext->ButtonCaption(button)));
        FContext->Guarded(step);
    }
}

// Writes every list item as one CRLF-separated line in ANSI encoding, in a single atomic write;
// FAppDir is created first, because an installed copy's folder may not exist yet.
void TfrmStavro::WriteHistory(const QString& AFileName, const QComboBox* ABox) const {
    TStringList lines;
    for (int i = 0; i < ABox->count(); ++i)
        lines.push_back(S(ABox->itemText(i)));
    ForceDirectories(S(FAppDir));
    WriteFileAtomic(S(FAppDir + AFileName), EncodeText(JoinLinesCRLF(lines), TTextEncoding::ANSI));
}

// A missing file leaves the list as it is; otherwise the list is replaced without signals, and
// nothing is selected or shown in the edit box.
void TfrmStavro::ReadHistory(const QString& AFileName, QComboBox* ABox) const {
    const std::string path = S(FAppDir + AFileName);
    if (!FileExists(path))
        return;
    const QSignalBlocker blocker(ABox);
    ABox->clear();
    ABox->addItems(ToQStringList(SplitLines(DecodeText(ReadFileBytes(path), TTextEncoding::ANSI))));
    ABox->setCurrentIndex(-1);
    ABox->setEditText(QString());
}

} // namespace velto
