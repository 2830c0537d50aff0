#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "deployment/deployment.h"
#include "desktop/batch_sdk_tab.h"
#include "desktop/deploy_rules_tab.h"
#include "desktop/pictures_tab.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace velto {

class TAndroidManifestTab;
class TAndroidPackagesTab;
class TConfigVariableList;
class TCurrentDeployTab;
class TDeployConfigList;
class TFormTab;
class TIOSTab;
class TJarBuilderTab;
class TProjectConfig;
class TStringTableModel;
class TVariablesTab;
class TWindowContext;

// The program's one window: holds one SDK configuration and one chosen project, and edits the
// configuration on a row of tabs, each its own widget. Every control carries its name as
// objectName.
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
    TProjectConfig& ProjectConfig();
    TStringTableModel* DeployConfigListDataSet() const;
    TStringTableModel* AndroidVariableDataset() const;
    TStringTableModel* CurrentDeployFileListDataSet() const;
    TStringTableModel* PreviewDeployFileListDataSet() const;

    void ChangeLanguage(TLangKind ALang);
    bool CheckProjectFileIsExist();
    void LoadConfigFile(const QString& AConfigFilePath);
    void LoadFromINI(const QString& AINIFilePath);
    void SaveToINI(const QString& AINIFilePath);
    static QString GetDBGridColumnSetting(const QTableView* ADBGrid);
    static void SetDBGridColumnSetting(QTableView* ADBGrid, const QString& ASetting);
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
    void btnProcessConfigToProjectClick();

    // First item whose caption equals ACaption exactly; null when none.
    static QTreeWidgetItem* FindListViewItem(const QTreeWidget* AListView,
                                             const QString& ACaption) {
        return TBatchSDKTab::FindListViewItem(AListView, ACaption);
    }
    // Where the picture tab's test commands write: see TPicturesTab.
    static QString PictureTestDir() { return TPicturesTab::PictureTestDir(); }
    const QString& ProjectIconFileName() const;
    const QString& ProjectLaunchImageFileName() const;

signals:
    // A picture run finished one more picture: ADone of ATotal are written.
    void PictureWritten(int ADone, int ATotal);

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void CreateControls();
    void CreateTabs();
    void FormCreate();
    void cmbConfigFilePathChange(int AIndex);
    void LoadConfigToWindow();
    void CollectWindowToConfig();
    void WriteHistory(const QString& AFileName, const QComboBox* ABox) const;
    void ReadHistory(const QString& AFileName, QComboBox* ABox) const;
    // The tab pages in the order they are shown.
    std::vector<TFormTab*> Tabs() const;
    // The grids whose column widths Config.ini keeps, each under "<name>_ColumnSetting".
    std::vector<QTableView*> SavedGrids() const;

    QString FAppDir;
    QString FCurrentConfigFileName;
    std::unique_ptr<TWindowContext> FContext;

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
    QPlainTextEdit* memLog = nullptr;

    TCurrentDeployTab* tsCurrent = nullptr;
    TDeployRulesTab* tsDeployConfig = nullptr;
    TVariablesTab* tsVariable = nullptr;
    TAndroidManifestTab* tsAndroidManifestConfig = nullptr;
    TAndroidPackagesTab* tsAndroidJar = nullptr;
    TIOSTab* tsIOSConfig = nullptr;
    TPicturesTab* tsIconConfig = nullptr;
    TBatchSDKTab* TabSheet1 = nullptr;
    TJarBuilderTab* tsWeiXinJar = nullptr;
};

} // namespace velto
