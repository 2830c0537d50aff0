#include "desktop/stavro_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/captions.h"
#include "desktop/dialogs.h"
#include "desktop/form_text.h"
#include "desktop/string_table_model.h"

namespace velto {

namespace {

const QString ConfigFileFilter = QStringLiteral("配置文件(*.ini)|*.ini");
const QString ConfigFileExt = QStringLiteral("*.ini");
const QString ProjectFileFilter = QStringLiteral("Delphi工程文件(*.dproj)|*.dproj");
const QString ProjectFileExt = QStringLiteral("*.dproj");
const QString ProjectHistoryFileName = QStringLiteral("ProjectHistory.txt");
const QString ConfigHistoryFileName = QStringLiteral("ConfigHistory.txt");
constexpr int DefaultColumnWidth = 200;

// SDK bundle folders the batch tab offers before any project adds its own.
const QStringList DefaultBatchSDKs = {
    QStringLiteral("AliPaySDK"),
    QStringLiteral("JPushSDK"),
    QStringLiteral("android-support-v4"),
    QStringLiteral("android-support-v7-appcompat"),
    QStringLiteral("android-support-v7-recyclerview"),
    QStringLiteral("GlideSDK"),
    QStringLiteral("JZVideoPlayerSDK"),
    QStringLiteral("VideoViewPagerSDK"),
};

template <typename T> T* Make(const char* AName, QWidget* AParent = nullptr) {
    auto* widget = new T(AParent);
    widget->setObjectName(QString::fromLatin1(AName));
    return widget;
}

QPushButton* MakeButton(const char* AName, const QString& ACaption = QString()) {
    auto* button = Make<QPushButton>(AName);
    button->setText(ACaption);
    return button;
}

QLabel* MakeLabel(const char* AName, const QString& ACaption = QString()) {
    auto* label = Make<QLabel>(AName);
    label->setText(ACaption);
    return label;
}

// Memos show both scroll bars and never wrap: one line is one list entry.
QPlainTextEdit* MakeMemo(const char* AName) {
    auto* memo = Make<QPlainTextEdit>(AName);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

QComboBox* MakeCombo(const char* AName, bool AEditable, const QStringList& AItems = {}) {
    auto* combo = Make<QComboBox>(AName);
    combo->setEditable(AEditable);
    // Typed text never becomes an item: the lists are kept by the commands only.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(AItems);
    combo->setCurrentIndex(-1);
    return combo;
}

QHBoxLayout* Row(std::initializer_list<QWidget*> AWidgets, int AStretchIndex = -1) {
    auto* layout = new QHBoxLayout;
    int i = 0;
    for (QWidget* widget : AWidgets)
        layout->addWidget(widget, i++ == AStretchIndex ? 1 : 0);
    if (AStretchIndex < 0)
        layout->addStretch(1);
    return layout;
}

// The "RemoteDir" column's editor: an editable drop-down of the usual remote folders.
class TPickListDelegate : public QStyledItemDelegate {
public:
    TPickListDelegate(QStringList APickList, QObject* AParent)
        : QStyledItemDelegate(AParent), FPickList(std::move(APickList)) {}

    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* combo = new QComboBox(AParent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(FPickList);
        return combo;
    }
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
        static_cast<QComboBox*>(AEditor)->setCurrentText(AIndex.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel,
                      const QModelIndex& AIndex) const override {
        AModel->setData(AIndex, static_cast<QComboBox*>(AEditor)->currentText(), Qt::EditRole);
    }

private:
    QStringList FPickList;
};

// A grid whose open cell editor can be committed from outside: a command clicked while a cell is
// still being edited works with what the cell shows.
class TDBGrid : public QTableView {
public:
    void CommitEditor() {
        if (state() != EditingState)
            return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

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

TfrmStavro::TfrmStavro(const QString& AAppDir, QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("frmStavro"));
    FAppDir = AAppDir;
    if (FAppDir.isEmpty())
        FAppDir = Q(SettingsDir());
    if (!FAppDir.endsWith(QLatin1Char('/')) && !FAppDir.endsWith(QLatin1Char('\\')))
        FAppDir += QLatin1Char('/');

    CreateControls();
    resize(1088, 708);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Guarded([this] { FormCreate(); });
}

TfrmStavro::~TfrmStavro() {
    OnDeployConfigLog = nullptr;
}

void TfrmStavro::Guarded(const std::function<void()>& AAction) {
    try {
        AAction();
    } catch (const std::exception& e) {
        TMessageDialog::ShowError(this, QString::fromUtf8(e.what()));
    }
}

void TfrmStavro::CreateControls() {
    btnNewConfig = MakeButton("btnNewConfig");
    lblCurrentConfig = MakeLabel("lblCurrentConfig");
    cmbConfigFilePath = MakeCombo("cmbConfigFilePath", true);
    btnOpenConfig = MakeButton("btnOpenConfig");
    btnSaveConfig = MakeButton("btnSaveConfig");

    RadioButton1 = Make<QRadioButton>("RadioButton1");
    RadioButton1->setText(QStringLiteral("中文"));
    RadioButton2 = Make<QRadioButton>("RadioButton2");
    RadioButton2->setText(QStringLiteral("English"));
    lblCurrentProject = MakeLabel("lblCurrentProject");
    edtProjectFilePath = MakeCombo("edtProjectFilePath", true);
    btnSelectProject = MakeButton("btnSelectProject");
    btnProcessConfigToProject = MakeButton("btnProcessConfigToProject");

    pcClient = Make<QTabWidget>("pcClient");
    tsCurrent = CreateCurrentTab();
    pcClient->addTab(tsCurrent, QStringLiteral("当前布署"));
    tsDeployConfig = CreateDeployConfigTab();
    pcClient->addTab(tsDeployConfig, QString());
    pcClient->addTab(CreateVariableTab(), QString());
    pcClient->addTab(CreateAndroidManifestTab(), QString());
    pcClient->addTab(CreateAndroidJarTab(), QString());
    pcClient->addTab(CreateIOSTab(), QString());
    pcClient->addTab(CreateIconTab(), QString());
    pcClient->addTab(CreateBatchSDKTab(), QStringLiteral("批量配置工程所需要的SDK"));
    pcClient->addTab(CreateJarTab(), QStringLiteral("生成Jar"));
    pcClient->setTabVisible(pcClient->indexOf(tsCurrent), false);

    auto* pcLogBottom = Make<QWidget>("pcLogBottom");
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
                std::unique_ptr<QMenu> menu(memLog->createStandardContextMenu(APos));
                menu->addSeparator();
                menu->addAction(clearLog);
                menu->exec(memLog->viewport()->mapToGlobal(APos));
            });
    logLayout->addWidget(pnlLogCaption);
    logLayout->addWidget(memLog, 1);

    auto* main = new QVBoxLayout(this);
    // Which version this is, and where its settings live (beside the program, or the per-user
    // folder of an installed copy).
    auto* btnAbout = MakeButton("btnAbout");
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

    connect(btnNewConfig, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnNewConfigClick(); }); });
    connect(btnOpenConfig, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnOpenConfigClick(); }); });
    connect(btnSaveConfig, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnSaveConfigClick(); }); });
    connect(btnSelectProject, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnSelectProjectClick(); }); });
    connect(cmbConfigFilePath, &QComboBox::activated, this,
            [this](int AIndex) { Guarded([this, AIndex] { cmbConfigFilePathChange(AIndex); }); });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { ChangeLanguage(lkZH); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { ChangeLanguage(lkEN); });
    ConnectTabCommands();
}

QWidget* TfrmStavro::CreateCurrentTab() {
    auto* page = Make<QWidget>("tsCurrent");
    cmbPlatform = MakeCombo(
        "cmbPlatform", false,
        {"iOSDevice32", "iOSDevice64", "Android", "Android64", "OSX32", "OSX64", "Win32", "Win64"});
    cmbConfiguration = MakeCombo("cmbConfiguration", false, {"Release", "Debug"});
    FCurrentDeployFileListDataSet = CreateDeployFileListClientDataSet();
    dbgCurrent = CreateGrid(QStringLiteral("dbgCurrent"), FCurrentDeployFileListDataSet);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(Row({cmbPlatform, cmbConfiguration,
                           MakeButton("btnLoadDeploy", QStringLiteral("加载布署文件列表"))}));
    layout->addWidget(dbgCurrent, 1);
    return page;
}

QWidget* TfrmStavro::CreateDeployConfigTab() {
    auto* page = Make<QWidget>("tsDeployConfig");
    cmbDeployConfigPlatform = MakeCombo("cmbDeployConfigPlatform", true,
                                        {"Android", "Android64", "iOSDevice32", "iOSDevice64",
                                         "iOSSimulator", "OSX32", "OSX64", "Win32", "Win64"});
    edtDeployConfigLocalDir = Make<QLineEdit>("edtDeployConfigLocalDir");
    cmbDeployConfigRemoteDir = MakeCombo("cmbDeployConfigRemoteDir", true);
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
    cmbPreviewDeployConfigPlatform->setCurrentIndex(0);
    FPreviewDeployFileListDataSet = CreateDeployFileListClientDataSet();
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
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(splitter);
    return page;
}

QWidget* TfrmStavro::CreateVariableTab() {
    auto* page = Make<QWidget>("tsVariable");
    auto* hint = MakeLabel("lblVariableHint");
    hint->setWordWrap(true);
    FAndroidVariableDataset =
        new TStringTableModel({{"Name", 50}, {"Value", 255}, {"Desc", 255}}, this);
    dbgAndroidVariables =
        CreateGrid(QStringLiteral("dbgAndroidVariables"), FAndroidVariableDataset);
    // How to add a row is not obvious in a grid that starts empty.
    auto* gridHint = MakeLabel("lblVariableGridHint");
    gridHint->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(hint);
    layout->addWidget(dbgAndroidVariables, 1);
    layout->addWidget(gridHint);
    return page;
}

QWidget* TfrmStavro::CreateAndroidManifestTab() {
    auto* page = Make<QWidget>("tsAndroidManifestConfig");
    memAndroidUsersPermissions = MakeMemo("memAndroidUsersPermissions");
    memAndroidApplicationChildNodes = MakeMemo("memAndroidApplicationChildNodes");
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(Row(
        {MakeLabel("lblAndroidPermissionHint"), MakeButton("btnProcessAndroidUsersPermissions")}));
    layout->addWidget(memAndroidUsersPermissions, 1);
    layout->addLayout(Row({MakeLabel("lblAndroidComponentHint"),
                           MakeButton("btnProcessAndroidApplicationChildNodes")}));
    layout->addWidget(memAndroidApplicationChildNodes, 2);
    return page;
}

QWidget* TfrmStavro::CreateAndroidJarTab() {
    auto* page = Make<QWidget>("tsAndroidJar");
    memAndroidJars = MakeMemo("memAndroidJars");
    memAndroidAars = MakeMemo("memAndroidAars");
    chkGenerateAndroid64AAR = Make<QCheckBox>("chkGenerateAndroid64AAR");
    chkGenerateAndroid64AAR->setText(QStringLiteral("64位Android"));
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(Row({MakeButton("btnAddAndroidJar"), MakeButton("btnProcessAndroidJar")}));
    layout->addWidget(memAndroidJars, 1);
    layout->addLayout(Row({MakeButton("btnAddAndroidAar"), MakeButton("btnProcessAndroidAAR"),
                           MakeButton("btnGenerateAndroidAAR"), chkGenerateAndroid64AAR}));
    layout->addWidget(memAndroidAars, 1);
    return page;
}

QWidget* TfrmStavro::CreateIOSTab() {
    auto* page = Make<QWidget>("tsIOSConfig");
    edtIOSLinkerOptions = Make<QLineEdit>("edtIOSLinkerOptions");
    memIOS_SDK_Frameworks = MakeMemo("memIOS_SDK_Frameworks");
    memIOS_SDK_Dylibs = MakeMemo("memIOS_SDK_Dylibs");
    memIOSPlistRootNodes = MakeMemo("memIOSPlistRootNodes");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MakeLabel("lblIOSLinkerOptionsHint"));
    layout->addLayout(Row({edtIOSLinkerOptions, MakeButton("btnProcessIOSLinkerOptions")}, 0));
    layout->addWidget(MakeLabel("lblAddIOSFrameworkHint"));
    auto* libraries = new QHBoxLayout;
    auto* frameworks = new QVBoxLayout;
    frameworks->addWidget(MakeButton("btnAddFrameworksToAllIOSSDK"));
    frameworks->addWidget(memIOS_SDK_Frameworks, 1);
    auto* dylibs = new QVBoxLayout;
    dylibs->addWidget(MakeButton("btnAddDylibsToAllIOSSDK"));
    dylibs->addWidget(memIOS_SDK_Dylibs, 1);
    auto* plist = new QVBoxLayout;
    plist->addWidget(MakeButton("btnProcessIOSPlistRootNodes"));
    plist->addWidget(memIOSPlistRootNodes, 1);
    libraries->addLayout(frameworks, 1);
    libraries->addLayout(dylibs, 1);
    libraries->addLayout(plist, 2);
    layout->addLayout(libraries, 1);
    return page;
}

// CreateIconTab: stavro_form_pictures.cpp.

QWidget* TfrmStavro::CreateBatchSDKTab() {
    auto* page = Make<QWidget>("TabSheet1");
    lvNeedUseSDKs = Make<QTreeWidget>("lvNeedUseSDKs");
    lvNeedUseSDKs->setRootIsDecorated(false);
    lvNeedUseSDKs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvNeedUseSDKs->setHeaderLabels({QStringLiteral("SDK")});
    // A stretched last column would override the width.
    lvNeedUseSDKs->header()->setStretchLastSection(false);
    lvNeedUseSDKs->setColumnWidth(0, 100);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(
        Row({MakeButton("Button1", QStringLiteral("加载选中的SDK")),
             MakeButton("Button7", QStringLiteral("保存选中的SDK")),
             MakeButton("btnBatchProcessSDKs", QStringLiteral("批量处理所选中的SDK"))}));
    layout->addWidget(lvNeedUseSDKs, 1);
    return page;
}

QTableView* TfrmStavro::CreateGrid(const QString& AName, TStringTableModel* AModel) {
    QTableView* grid = new TDBGrid;
    grid->setObjectName(AName);
    grid->setModel(AModel);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // The grid's current row and the table's cursor follow each other.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, AModel,
            [AModel](const QModelIndex& ACurrent) {
                if (ACurrent.isValid())
                    AModel->SetCursor(ACurrent.row());
            });
    connect(AModel, &TStringTableModel::CursorChanged, grid, [grid, AModel](int ARow) {
        if (AModel->Eof())
            return;
        const QModelIndex current = grid->currentIndex();
        if (!current.isValid() || current.row() != ARow)
            grid->setCurrentIndex(AModel->index(ARow, std::max(current.column(), 0)));
    });
    for (int column = 0; column < AModel->columnCount(); ++column)
        grid->setColumnWidth(column, DefaultColumnWidth);
    return grid;
}

void TfrmStavro::CommitGridEdits() {
    for (QTableView* grid : {dbgDeployConfig, dbgAndroidVariables, dbgCurrent, dbgPreview})
        static_cast<TDBGrid*>(grid)->CommitEditor();
}

TStringTableModel* TfrmStavro::CreateDeployFileListClientDataSet() {
    return new TStringTableModel({{"LocalName", 200},
                                  {"Class", 20},
                                  {"Platforms", 30},
                                  {"Configuration", 10},
                                  {"RemoteDir", 100},
                                  {"RemoteName", 50},
                                  {"Overwrite", 10}},
                                 this);
}

void TfrmStavro::FormCreate() {
    OnDeployConfigLog = [this](TObject*, const std::string& ALog) {
        DoRecordDeployConfigLog(ALog);
    };
    cmbDelphiVersions->clear();
    const QString versions = Q(GetInstalledDelphiVersionsCommaText());
    if (!versions.isEmpty())
        cmbDelphiVersions->addItems(versions.split(QLatin1Char(',')));
    cmbDelphiVersions->setCurrentIndex(-1);
    // The version the jar tab reads until Config.ini names another.
    cmbDelphiVersions->setEditText(QStringLiteral("21.0"));
    SetMemoLines(memIOS_SDK_Frameworks, GlobalIOSFrameworkList);
    SetMemoLines(memIOS_SDK_Dylibs, GlobalIOSDylibList);
    pcClient->setCurrentWidget(tsDeployConfig);
    FProjectConfig = std::make_unique<TProjectConfig>();

    const QStringList remoteDirs = ToQStringList(GlobalDeployConfigRemoteDirList);
    dbgDeployConfig->setItemDelegateForColumn(FDeployConfigListDataSet->FieldIndex("RemoteDir"),
                                              new TPickListDelegate(remoteDirs, dbgDeployConfig));
    cmbDeployConfigRemoteDir->addItems(remoteDirs);
    cmbDeployConfigRemoteDir->setCurrentIndex(-1);

    LoadFromINI(FAppDir + QStringLiteral("Config.ini"));
    memIOSPlistRootNodes->clear();
    btnNewConfigClick();
    ReadHistory(ProjectHistoryFileName, edtProjectFilePath);
    ReadHistory(ConfigHistoryFileName, cmbConfigFilePath);
    for (const QString& name : DefaultBatchSDKs) {
        auto* item = new QTreeWidgetItem(lvNeedUseSDKs, {name});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    ChangeLanguage(LangKind);
}

void TfrmStavro::closeEvent(QCloseEvent* AEvent) {
    Guarded([this] { SaveToINI(FAppDir + QStringLiteral("Config.ini")); });
    AEvent->accept();
}

void TfrmStavro::ChangeLanguage(TLangKind ALang) {
    LangKind = ALang;
    for (const TCaptionBinding& binding : CaptionTable) {
        const QString text = Q(std::string((*binding.Texts)[ALang]));
        if (binding.ObjectName.empty()) {
            setWindowTitle(text);
            continue;
        }
        const QString name = QString::fromLatin1(binding.ObjectName.data(),
                                                 static_cast<qsizetype>(binding.ObjectName.size()));
        if (auto* widget = findChild<QWidget*>(name))
            SetCaption(widget, text);
    }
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
    const QString path = edtProjectFilePath->currentText();
    if (path.isEmpty()) {
        TMessageDialog::ShowMessage(
            this, Q(GetLangString({"请选择工程文件", "Please select project file"})));
        return false;
    }
    if (!FileExists(S(path))) {
        TMessageDialog::ShowMessage(
            this, Q(GetLangString({"工程文件不存在", "Project file is not exist"})));
        return false;
    }
    return true;
}

void TfrmStavro::LoadConfigFile(const QString& AConfigFilePath) {
    {
        // Reordering the list must not count as the user picking an item.
        const QSignalBlocker blocker(cmbConfigFilePath);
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
    FProjectConfig->LoadFromINI(S(AConfigFilePath));
    cmbConfigFilePath->setEditText(AConfigFilePath);
    LoadConfigToWindow();
}

void TfrmStavro::cmbConfigFilePathChange(int AIndex) {
    if (AIndex >= 0)
        LoadConfigFile(cmbConfigFilePath->itemText(AIndex));
}

void TfrmStavro::LoadFromINI(const QString& AINIFilePath) {
    const TIniFile ini(S(AINIFilePath));
    auto text = [&ini](const char* AKey, const QString& ADefault) {
        return Q(ini.ReadString("", AKey, S(ADefault)));
    };
    cmbDelphiVersions->setEditText(text("JDKDelphiVersion", cmbDelphiVersions->currentText()));
    edtJDKDir->setText(text("JDKDir", edtJDKDir->text()));
    edtAndroidSDKDir->setText(text("AndroidSDKDir", edtAndroidSDKDir->text()));
    edtAndroidSDKPlatform->setText(text("AndroidSDKPlatform", edtAndroidSDKPlatform->text()));
    edtAndroidSDKBuildTools->setText(text("AndroidSDKBuildTools", edtAndroidSDKBuildTools->text()));
    SetDBGridColumnSetting(dbgCurrent, text("dbgCurrent_ColumnSetting", QString()));
    SetDBGridColumnSetting(dbgDeployConfig, text("dbgDeployConfig_ColumnSetting", QString()));
    SetDBGridColumnSetting(dbgPreview, text("dbgPreview_ColumnSetting", QString()));
    SetDBGridColumnSetting(dbgAndroidVariables,
                           text("dbgAndroidVariables_ColumnSetting", QString()));
}

void TfrmStavro::SaveToINI(const QString& AINIFilePath) {
    // An installed copy's per-user folder does not exist before its first save.
    ForceDirectories(ExtractFilePath(S(AINIFilePath)));
    TIniFile ini(S(AINIFilePath));
    ini.WriteString("", "JDKDelphiVersion", S(cmbDelphiVersions->currentText()));
    ini.WriteString("", "JDKDir", S(edtJDKDir->text()));
    ini.WriteString("", "AndroidSDKDir", S(edtAndroidSDKDir->text()));
    ini.WriteString("", "AndroidSDKPlatform", S(edtAndroidSDKPlatform->text()));
    ini.WriteString("", "AndroidSDKBuildTools", S(edtAndroidSDKBuildTools->text()));
    ini.WriteString("", "dbgCurrent_ColumnSetting", S(GetDBGridColumnSetting(dbgCurrent)));
    ini.WriteString("", "dbgDeployConfig_ColumnSetting",
                    S(GetDBGridColumnSetting(dbgDeployConfig)));
    ini.WriteString("", "dbgPreview_ColumnSetting", S(GetDBGridColumnSetting(dbgPreview)));
    ini.WriteString("", "dbgAndroidVariables_ColumnSetting",
                    S(GetDBGridColumnSetting(dbgAndroidVariables)));
    ini.UpdateFile();
}

QString TfrmStavro::GetDBGridColumnSetting(const QTableView* ADBGrid) {
    QString setting;
    const auto* model = ADBGrid->model();
    for (int column = 0; column < model->columnCount(); ++column)
        setting += model->headerData(column, Qt::Horizontal).toString() + QLatin1Char(',') +
                   QString::number(ADBGrid->columnWidth(column)) + QLatin1Char(',');
    return setting;
}

void TfrmStavro::SetDBGridColumnSetting(QTableView* ADBGrid, const QString& ASetting) {
    const QStringList items = ASetting.split(QLatin1Char(','));
    const auto* model = ADBGrid->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString name = model->headerData(column, Qt::Horizontal).toString();
        if (name.isEmpty())
            continue;
        int width = DefaultColumnWidth;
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

void TfrmStavro::SaveDataSetToDeployConfigList(TDeployConfigList& ADeployConfigList,
                                               TStringTableModel& AClientDataSet) {
    ADeployConfigList.Clear(true, true);
    for (AClientDataSet.First(); !AClientDataSet.Eof(); AClientDataSet.Next()) {
        auto rule = std::make_unique<TDeployConfig>();
        rule->Platform_ = S(AClientDataSet.FieldValue("Platform"));
        rule->LocalDir = S(AClientDataSet.FieldValue("LocalDir"));
        rule->RemoteDir = S(AClientDataSet.FieldValue("RemoteDir"));
        ADeployConfigList.Add(std::move(rule));
    }
}

void TfrmStavro::SaveDataSetToVariableList(TConfigVariableList& AVariableList,
                                           TStringTableModel& AClientDataSet) {
    AVariableList.Clear(true, true);
    for (AClientDataSet.First(); !AClientDataSet.Eof(); AClientDataSet.Next()) {
        const QString name = AClientDataSet.FieldValue("Name");
        if (name.trimmed().isEmpty())
            continue;
        auto variable = std::make_unique<TConfigVariable>();
        variable->Name = S(name);
        variable->Value = S(AClientDataSet.FieldValue("Value"));
        variable->Desc = S(AClientDataSet.FieldValue("Desc"));
        AVariableList.Add(std::move(variable));
    }
}

void TfrmStavro::DoRecordDeployConfigLog(const std::string& ALog) {
    memLog->appendPlainText(Q(ALog));
    // A long run on this thread: let the window and its progress dialog repaint, but take no
    // input.
    if (FRunProgress)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmStavro::DoGetCommandLineOutput(const std::string&, const std::string& ATag,
                                        const std::string& AOutput) {
    memLog->appendPlainText(ATag.empty() ? Q(AOutput) : Q(ATag + ":" + AOutput));
    // A tool runs on this thread: show each piece now, but take no input until it ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmStavro::LoadConfigToWindow() {
    TProjectConfig& config = *FProjectConfig;
    edtProjectFilePath->setEditText(Q(config.FLastProjectFilePath));
    FDeployConfigListDataSet->EmptyDataSet();
    for (TDeployConfig* rule : *config.FDeployConfigList)
        FDeployConfigListDataSet->AppendRecord(
            {Q(rule->Platform_), Q(rule->LocalDir), Q(rule->RemoteDir)});
    FDeployConfigListDataSet->First();
    SetMemoLines(memAndroidJars, config.FAndroidJarList);
    SetMemoLines(memAndroidAars, config.FAndroidAarList);
    FAndroidVariableDataset->EmptyDataSet();
    for (TConfigVariable* variable : *config.FAndroidVariableList)
        FAndroidVariableDataset->AppendRecord(
            {Q(variable->Name), Q(variable->Value), Q(variable->Desc)});
    FAndroidVariableDataset->First();
    SetMemoLines(memAndroidUsersPermissions, config.FAndroidUsersPermissions);
    SetMemoLines(memAndroidApplicationChildNodes, config.FAndroidApplicationChildNodes);
    SetMemoLines(memIOSPlistRootNodes, config.FIOSPlistRootNodes);
    edtIOSLinkerOptions->setText(Q(config.FIOSLinkerOptions));
}

void TfrmStavro::CollectWindowToConfig() {
    CommitGridEdits();
    TProjectConfig& config = *FProjectConfig;
    config.FLastProjectFilePath = S(edtProjectFilePath->currentText());
    SaveDataSetToDeployConfigList(*config.FDeployConfigList, *FDeployConfigListDataSet);
    config.FAndroidJarList = MemoToList(memAndroidJars);
    config.FAndroidAarList = MemoToList(memAndroidAars);
    SaveDataSetToVariableList(*config.FAndroidVariableList, *FAndroidVariableDataset);
    config.FAndroidUsersPermissions = MemoToList(memAndroidUsersPermissions);
    config.FAndroidApplicationChildNodes = MemoToList(memAndroidApplicationChildNodes);
    config.FIOSPlistRootNodes = MemoToList(memIOSPlistRootNodes);
    config.FIOSLinkerOptions = S(edtIOSLinkerOptions->text());
}

void TfrmStavro::btnNewConfigClick() {
    cmbConfigFilePath->setEditText(QString());
    edtProjectFilePath->setEditText(QString());
    FCurrentConfigFileName.clear();
    FCurrentDeployFileListDataSet->EmptyDataSet();
    FDeployConfigListDataSet->EmptyDataSet();
    cmbDeployConfigPlatform->setCurrentIndex(-1);
    cmbDeployConfigPlatform->setEditText(QString());
    edtDeployConfigLocalDir->clear();
    FPreviewDeployFileListDataSet->EmptyDataSet();
    memAndroidApplicationChildNodes->clear();
    memAndroidUsersPermissions->clear();
    memAndroidJars->clear();
    memAndroidAars->clear();
    memIOSPlistRootNodes->clear();
    edtIOSLinkerOptions->clear();
    FProjectConfig = std::make_unique<TProjectConfig>();
}

void TfrmStavro::btnOpenConfigClick() {
    const QString path = TFileDialog::GetOpenFileName(this, ConfigFileFilter, ConfigFileExt);
    if (!path.isEmpty())
        LoadConfigFile(path);
}

void TfrmStavro::btnSaveConfigClick() {
    QString target = FCurrentConfigFileName;
    if (target.isEmpty()) {
        target = TFileDialog::GetSaveFileName(this, ConfigFileFilter, ConfigFileExt);
        if (target.isEmpty())
            return;
    }
    CollectWindowToConfig();
    FProjectConfig->SaveToINI(S(target));
    FCurrentConfigFileName = target;
    cmbConfigFilePath->setEditText(target);
}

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
    btnLoadDeployClick();
    SyncEnabledSDKS();
}

void TfrmStavro::WriteHistory(const QString& AFileName, const QComboBox* ABox) const {
    TStringList lines;
    for (int i = 0; i < ABox->count(); ++i)
        lines.push_back(S(ABox->itemText(i)));
    ForceDirectories(S(FAppDir));
    WriteFileAtomic(S(FAppDir + AFileName), EncodeText(JoinLinesCRLF(lines), TTextEncoding::ANSI));
}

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
