#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deployment/deployment.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace velto {

// The folder the last deploy-folder pick ended in, so the next pick starts there. Kept for the
// program's whole run and shared by all rules; never stored.
extern QString CurrentSelectedFolderName;

class TConfigVariableList;
class TDeployFileList;
class TDeployConfigList;
class TProjectConfig;
class TStringTableModel;
struct TPictureJob;

// The program's one window: holds one SDK configuration and one chosen project, and edits the
// configuration on a row of tabs. Every control carries its name as objectName.
class TfrmStavro : public QWidget {
    Q_OBJECT
public:
    // AAppDir holds Config.ini and the history files; empty: VELTOSDK_APP_DIR when set, else
    // the executable's folder, or the per-user configuration folder when the program is
    // installed (SettingsDir).
    explicit TfrmStavro(const QString& AAppDir = QString(), QWidget* AParent = nullptr);
    ~TfrmStavro() override;

    QString AppDir() const { return FAppDir; }
    const QString& CurrentConfigFileName() const { return FCurrentConfigFileName; }
    TProjectConfig& ProjectConfig() { return *FProjectConfig; }
    TStringTableModel* DeployConfigListDataSet() const { return FDeployConfigListDataSet; }
    TStringTableModel* AndroidVariableDataset() const { return FAndroidVariableDataset; }
    TStringTableModel* CurrentDeployFileListDataSet() const {
        return FCurrentDeployFileListDataSet;
    }
    TStringTableModel* PreviewDeployFileListDataSet() const {
        return FPreviewDeployFileListDataSet;
    }

    void ChangeLanguage(TLangKind ALang);
    bool CheckProjectFileIsExist();
    void LoadConfigFile(const QString& AConfigFilePath);
    void LoadFromINI(const QString& AINIFilePath);
    void SaveToINI(const QString& AINIFilePath);
    static QString GetDBGridColumnSetting(const QTableView* ADBGrid);
    static void SetDBGridColumnSetting(QTableView* ADBGrid, const QString& ASetting);
    TStringTableModel* CreateDeployFileListClientDataSet();
    static void SaveDataSetToDeployConfigList(TDeployConfigList& ADeployConfigList,
                                              TStringTableModel& AClientDataSet);
    static void SaveDataSetToVariableList(TConfigVariableList& AVariableList,
                                          TStringTableModel& AClientDataSet);
    void DoRecordDeployConfigLog(const std::string& ALog);
    void DoGetCommandLineOutput(const std::string& ACommandLine, const std::string& ATag,
                                const std::string& AOutput);

    void btnNewConfigClick();
    void btnOpenConfigClick();
    void btnSaveConfigClick();
    void btnSelectProjectClick();

    // Tab commands (stavro_form_tabs.cpp). Each reads the project from edtProjectFilePath when
    // it runs and hands the work to the engine.
    void btnLoadDeployClick();
    void btnAddDeployConfigToGridClick();
    void btnSaveDeployConfigClick();
    void btnDeleteDeployConfigClick();
    void dbgDeployConfigCellClick();
    void btnSelectDeployConfigLocalDirClick();
    void btnSelectDeployConfigLocalFileClick();
    void btnPreviewDeployConfigClick();
    void btnProcessDeployConfigClick();
    void btnProcessAndroidUsersPermissionsClick();
    void btnProcessAndroidApplicationChildNodesClick();
    void btnAddAndroidJarClick();
    void btnAddAndroidAarClick();
    void btnProcessAndroidJarClick();
    void btnProcessAndroidAARClick();
    void btnGenerateAndroidAARClick();
    void btnProcessIOSLinkerOptionsClick();
    void btnProcessIOSPlistRootNodesClick();
    void btnAddFrameworksToAllIOSSDKClick();
    void btnAddDylibsToAllIOSSDKClick();
    void btnProcessConfigToProjectClick();
    void Button1Click();
    void Button7Click();
    void btnBatchProcessSDKsClick();

    // Shows the Deployment entries of a list in a file-list table; an empty platform or
    // configuration does not filter.
    void LoadDeployFileListToDataSet(const TDeployFileList& ADeployFileList,
                                     const QString& APlatform, const QString& AConfiguration,
                                     TStringTableModel& AClientDataSet);
    // Sets the checks of the batch SDK list from the project's SDK list file.
    void SyncEnabledSDKS();
    // First item whose caption equals ACaption exactly; null when none.
    static QTreeWidgetItem* FindListViewItem(const QTreeWidget* AListView, const QString& ACaption);

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    // The variables grid's own keys: Insert and Down past the last row add a row,
    // Ctrl+Delete deletes the current one.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void CreateControls();
    QWidget* CreateDeployConfigTab();
    QWidget* CreateCurrentTab();
    QWidget* CreateVariableTab();
    QWidget* CreateAndroidManifestTab();
    QWidget* CreateAndroidJarTab();
    QWidget* CreateIOSTab();
    QWidget* CreateIconTab();
    QWidget* CreateBatchSDKTab();
    QWidget* CreateJarTab();
    QTableView* CreateGrid(const QString& AName, TStringTableModel* AModel);
    void FormCreate();
    // Engine errors end the command and are shown; the window goes on.
    void Guarded(const std::function<void()>& AAction);
    void ConnectTabCommands();
    bool VariablesGridKey(int AKey, Qt::KeyboardModifiers AModifiers);
    // The grids' menu commands.
    void GridAddRow(QTableView* AGrid);
    void GridDeleteRow(QTableView* AGrid);
    QString ProjectFilePath() const;
    // Ends any cell edit still open in a grid, keeping what the cell shows.
    void CommitGridEdits();
    // The rule list as the grid shows it, edits included; the table's cursor stays where it was,
    // so the rule editor's commands act as before.
    void CollectDeployConfigList();
    // The variable list as the grid shows it.
    void CollectVariableList();
    // The project file and the two templates beside it, which the project commands edit.
    std::vector<std::string> ProjectWatchFiles() const;
    // Says in the message pane, once a command has ended, which files it wrote or that nothing
    // needed to change; a command run as a step of another leaves that to the outer one.
    class TDoneLine;
    friend class TDoneLine;
    class TRunProgress;
    friend class TRunProgress;
    // The progress dialog of a run on this thread, if one is running.
    QProgressDialog* FRunProgress = nullptr;
    int FCommandDepth = 0;
    void AddPackageFilesToMemo(QPlainTextEdit* AMemo, const QString& AFilter);
    void AddLibrariesToAllIOSSDK(const QPlainTextEdit* AMemo, int APathType,
                                 const std::string& APathDir);
    void cmbConfigFilePathChange(int AIndex);
    void LoadConfigToWindow();
    void CollectWindowToConfig();
    void WriteHistory(const QString& AFileName, const QComboBox* ABox) const;
    void ReadHistory(const QString& AFileName, QComboBox* ABox) const;

    QString FAppDir;
    QString FProjectLaunchImageFileName;
    QString FProjectIconFileName;
    QString FCurrentConfigFileName;
    std::unique_ptr<TProjectConfig> FProjectConfig;
    TStringTableModel* FAndroidVariableDataset = nullptr;
    TStringTableModel* FDeployConfigListDataSet = nullptr;
    TStringTableModel* FCurrentDeployFileListDataSet = nullptr;
    TStringTableModel* FPreviewDeployFileListDataSet = nullptr;

    QPushButton* btnNewConfig = nullptr;
    QLabel* lblCurrentConfig = nullptr;
    QComboBox* cmbConfigFilePath = nullptr;
    QPushButton* btnOpenConfig = nullptr;
    QPushButton* btnSaveConfig = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QLabel* lblCurrentProject = nullptr;
    QComboBox* edtProjectFilePath = nullptr;
    QPushButton* btnSelectProject = nullptr;
    QPushButton* btnProcessConfigToProject = nullptr;
    QTabWidget* pcClient = nullptr;
    QWidget* tsCurrent = nullptr;
    QWidget* tsDeployConfig = nullptr;
    QPlainTextEdit* memLog = nullptr;

    QComboBox* cmbPlatform = nullptr;
    QComboBox* cmbConfiguration = nullptr;
    QTableView* dbgCurrent = nullptr;
    QComboBox* cmbDeployConfigPlatform = nullptr;
    QLineEdit* edtDeployConfigLocalDir = nullptr;
    QComboBox* cmbDeployConfigRemoteDir = nullptr;
    QTableView* dbgDeployConfig = nullptr;
    QComboBox* cmbPreviewDeployConfigPlatform = nullptr;
    QTableView* dbgPreview = nullptr;
    QTableView* dbgAndroidVariables = nullptr;
    QPlainTextEdit* memAndroidUsersPermissions = nullptr;
    QPlainTextEdit* memAndroidApplicationChildNodes = nullptr;
    QPlainTextEdit* memAndroidJars = nullptr;
    QPlainTextEdit* memAndroidAars = nullptr;
    QCheckBox* chkGenerateAndroid64AAR = nullptr;
    QLineEdit* edtIOSLinkerOptions = nullptr;
    QPlainTextEdit* memIOS_SDK_Frameworks = nullptr;
    QPlainTextEdit* memIOS_SDK_Dylibs = nullptr;
    QPlainTextEdit* memIOSPlistRootNodes = nullptr;
    QTreeWidget* lvNeedUseSDKs = nullptr;
    QComboBox* cmbDelphiVersions = nullptr;
    QLineEdit* edtJDKDir = nullptr;
    QLineEdit* edtAndroidSDKDir = nullptr;
    QLineEdit* edtAndroidSDKPlatform = nullptr;
    QLineEdit* edtAndroidSDKBuildTools = nullptr;

    // Jar tab (stavro_form_jar.cpp): builds jars through scripts that run in their own console.
public:
    void btnLoadAndroidSDKFromRegClick();
    void Button3Click();
    void btnGenerateJarClick();
    void btnGenerateWeiXinJarClick();
    // The folder both jar builds work below: beside the project, or beside the tool when no
    // project is chosen; ends with a backslash.
    QString JarGenRootDir() const;

private:
#ifndef _WIN32
    // Runs a jar build through ARun, which hands the script's output to the receiver it is
    // given, and says in the message pane whether the jar was built.
    void RunJarBuild(const std::string& ABuildDir, const std::string& AJarFilePath,
                     const std::string& AScript,
                     const std::function<int(const TGetCommandLineOutputEvent&)>& ARun);
#endif
    QPlainTextEdit* memUsedAndroidJars = nullptr;
    QLineEdit* edtJarName = nullptr;
    QPlainTextEdit* memJavaSourceFiles = nullptr;
    QLineEdit* edtWeiXinAndroidPackage = nullptr;
    QTabWidget* pcJavaSourceFiles = nullptr;
    QPlainTextEdit* memWXEntryActivity = nullptr;
    QPlainTextEdit* memWXPayEntryActivity = nullptr;
    QPlainTextEdit* memOnWeixinListener = nullptr;
    QPlainTextEdit* memWxApiPas = nullptr;
    // End of jar tab.

    // Picture tab (stavro_form_pictures.cpp): makes every icon and launch picture the project's
    // properties name from one chosen picture each, and points the properties at them.
private:
    // The project's folder where the pictures go, or empty after telling the user (in the
    // given English wording) that the project or the picture is missing.
    std::string PictureSaveDir(const std::string& APicture, const char* AEnglishMessage);

public:
    void btnSelectProjectIconClick();
    void btnSelectProjectLaunchImageClick();
    void btnGenerateProjectIconEverySizeClick();
    void btnGenerateProjectLaunchImageEverySizeClick();
    void cmbProjectLaunchBackColorClick();
    void btnCombineLaunchImageByBackColorClick();
    void btnProcessProjectIconClick();
    void btnProcessProjectLaunchImageClick();
    // Test commands: round the chosen icon's corners into test.png, cut a fixed region of the
    // launch picture into temp.png, both in PictureTestDir().
    void Button4Click();
    void Button5Click();
    // "C:\" on Windows, the system's temporary folder elsewhere; ends with a delimiter.
    static QString PictureTestDir();
    const QString& ProjectIconFileName() const { return FProjectIconFileName; }
    const QString& ProjectLaunchImageFileName() const { return FProjectLaunchImageFileName; }

signals:
    // A picture run finished one more picture: ADone of ATotal are written.
    void PictureWritten(int ADone, int ATotal);

private:
    // Writes the pictures on a worker pool under a progress dialog whose Cancel stops before the
    // next picture; every picture written is whole. Says in the message pane how many pictures
    // went to ASaveDir. The first error ends the run and is raised once the workers are done.
    void RunPictureJobs(const char* AButton, const std::string& ASaveDir,
                        const std::vector<TPictureJob>& AJobs);
    void ConnectPictureCommands();
    QLabel* imgProjectIcon = nullptr;
    QLabel* imgProjectLaunchImage = nullptr;
    QLineEdit* edtIconCornerSizePercent = nullptr;
    QLineEdit* edtScaleBaseHeight = nullptr;
    QComboBox* cmbProjectLaunchBackColor = nullptr;
    QLineEdit* edtProjectLaunchBackColor = nullptr;
    // The file the icon dialog last returned, kept even when its preview failed.
    QString FIconDialogFileName;
    // End of picture tab.
};

} // namespace velto
