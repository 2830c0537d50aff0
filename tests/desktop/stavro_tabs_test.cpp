// The configuration tabs' commands, driven through the real window: buttons found by object
// name, dialogs answered through their seams, results read back from the project, its templates
// and the registry stand-in.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "common/platform/registry.h"
#include "deployment/config_model.h"
#include "deployment/project_config.h"
#include "deployment/r_jar.h"
#include "deployment/resource_cache.h"
#include "deployment/sdk_bundles.h"
#include "desktop/dialogs.h"
#include "desktop/stavro_form.h"
#include "desktop/string_table_model.h"
#include "support/android_tools.h"
#include "support/temp_dir.h"
#include "support/widget_finder.h"
#include "support/zip_builder.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::Rows;
using test::WriteBytes;

// The fixture root comes from a compile definition; tests read its projects, bundles and manifests
// folders.
const fs::path FixturesDir = VELTOSDK_FIXTURES_DIR;

class StavroTabsTest : public ::testing::Test {
protected:
    // VELTOSDK_REGISTRY is pointed at HKCU.reg in the window's folder; the registry tests write
    // that file and read it back through TRegistry.
    StavroTabsTest()
        : FRegistry("VELTOSDK_REGISTRY", (FAppDir.path() + "/HKCU.reg").toUtf8().constData()) {}

    void SetUp() override {
        ASSERT_TRUE(FAppDir.isValid());
        TDialogSeam::Reset();
        // The global starting point for folder picks is cleared, so one test's pick does not set
        // where the next one starts.
        CurrentSelectedFolderName.clear();
        FSavedLang = LangKind;
        // English is set so the expected messages and log lines can be written in English.
        LangKind = lkEN;
        // Each test gets a fresh copy of the fixture project in its own folder, which the commands
        // then change.
        fs::copy_file(FixturesDir / "projects" / "MobileApp.dproj",
                      FProjectDir.Path() / "MobileApp.dproj");
        // The window is built only after the language is set, so its captions start in English.
        FForm = std::make_unique<TfrmStavro>(FAppDir.path());
        SetProject(Project());
    }
    void TearDown() override {
        // The window is destroyed before the language is restored and the seam reset, so it never
        // sees the next test's state.
        FForm.reset();
        LangKind = FSavedLang;
        TDialogSeam::Reset();
    }

    // Full path of this test's copy of the project, as the commands expect it in the project box.
    QString Project() const { return QString::fromStdString(FProjectDir.File("MobileApp.dproj")); }
    // Reads the whole project file, so tests can search for the entries a command wrote.
    std::string ProjectText() const { return ReadBytes(FProjectDir.Path() / "MobileApp.dproj"); }
    std::string FileText(const std::string& ARelative) const {
        return ReadBytes(FProjectDir.Path() / ARelative);
    }
    // Creates any missing parent folders before writing, so nested paths such as
    // PaySDK/assets/sub/b.txt work; the content defaults to x.
    void Touch(const std::string& ARelative, const std::string& ABytes = "x") const {
        fs::create_directories((FProjectDir.Path() / ARelative).parent_path());
        WriteBytes(FProjectDir.Path() / ARelative, ABytes);
    }
    // Copies a fixture bundle folder, recursively and under the same name, into the project
    // folder.
    void CopyBundle(const char* AName) const {
        fs::copy(FixturesDir / "bundles" / AName, FProjectDir.Path() / AName,
                 fs::copy_options::recursive);
    }

    void SetProject(const QString& APath) {
        // Only the box text changes, as if typed. btnSelectProject, by contrast, also loads the
        // current deployment and the saved SDK checks.
        Find<QComboBox>("edtProjectFilePath")->setEditText(APath);
    }

    template <typename T> T* Find(const char* AName) const { return test::Find<T>(*FForm, AName); }
    void Click(const char* AButton) const { test::Click(*FForm, AButton); }
    QPlainTextEdit* Memo(const char* AName) const { return Find<QPlainTextEdit>(AName); }
    QString Log() const { return test::LogText(*FForm); }
    QString LastLogLine() const { return test::LastLogLine(*FForm); }

    // Fills the three rule editor boxes without clicking any button; the command buttons read
    // them.
    void EditRule(const QString& APlatform, const QString& ALocal, const QString& ARemote) const {
        Find<QComboBox>("cmbDeployConfigPlatform")->setEditText(APlatform);
        Find<QLineEdit>("edtDeployConfigLocalDir")->setText(ALocal);
        Find<QComboBox>("cmbDeployConfigRemoteDir")->setEditText(ARemote);
    }

    // A mouse click on a row of a grid, as the user makes it.
    void ClickRow(const char* AGrid, int ARow) {
        // The window is shown on first use, because mouse clicks need an exposed window whose
        // cells have been laid out.
        if (!FForm->isVisible()) {
            FForm->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        }
        auto* grid = Find<QTableView>(AGrid);
        // The click goes to the center of the row's column 1 cell.
        const QRect cell = grid->visualRect(grid->model()->index(ARow, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Gives the captions of the checked items in list order, not in the order they were checked.
    QStringList CheckedSDKs() const {
        QStringList checked;
        auto* list = Find<QTreeWidget>("lvNeedUseSDKs");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
                checked << list->topLevelItem(i)->text(0);
        return checked;
    }
    void SetChecked(const QString& ACaption, bool AChecked) const {
        // The lookup by caption goes through the window's own static FindListViewItem, and a
        // missing caption fails the test.
        QTreeWidgetItem* item =
            TfrmStavro::FindListViewItem(Find<QTreeWidget>("lvNeedUseSDKs"), ACaption);
        ASSERT_NE(item, nullptr) << ACaption.toStdString();
        item->setCheckState(0, AChecked ? Qt::Checked : Qt::Unchecked);
    }

    // FAppDir is declared before FRegistry, so it exists when the constructor reads its path;
    // members are built in declaration order.
    QTemporaryDir FAppDir;
    test::ScopedEnv FRegistry;
    // The project lives in a folder of its own, apart from the window's folder.
    test::TempDir FProjectDir;
    std::unique_ptr<TfrmStavro> FForm;
    TLangKind FSavedLang = lkZH;
};

// ---- Project check ----------------------------------------------------------------------------

TEST_F(StavroTabsTest, ProjectCommandsStopAtTheProjectCheck) {
    // Every command here checks the project first. Button7 is the one that saves the checked SDK
    // list.
    const char* const checked[] = {"btnLoadDeploy",
                                   "btnAddDeployConfigToGrid",
                                   "btnPreviewDeployConfig",
                                   "btnProcessDeployConfig",
                                   "btnProcessAndroidUsersPermissions",
                                   "btnProcessAndroidApplicationChildNodes",
                                   "btnAddAndroidJar",
                                   "btnAddAndroidAar",
                                   "btnProcessAndroidJar",
                                   "btnProcessAndroidAAR",
                                   "btnGenerateAndroidAAR",
                                   "btnProcessIOSLinkerOptions",
                                   "btnProcessIOSPlistRootNodes",
                                   "btnProcessConfigToProject",
                                   "Button7"};
    // These inputs would make the commands write to the project if they went past the check.
    EditRule("Android", "PaySDK\\", "res\\");
    Memo("memAndroidUsersPermissions")->setPlainText("<uses-permission a=\"b\" />");
    // The project text is kept so the end of the test can show the file was left untouched.
    const std::string before = ProjectText();
    // Two failing cases: an empty box, and a path that does not exist, each with its own message.
    for (const auto& [path, message] :
         {std::pair{QString(), QStringLiteral("Please select project file")},
          std::pair{Project() + ".missing", QStringLiteral("Project file is not exist")}}) {
        SetProject(path);
        for (const char* name : checked) {
            TMessageDialog::ClearShownMessages();
            // A dialog would take this answer if the command went past its check.
            TFileDialog::SetNextFileNames({Project()});
            Click(name);
            EXPECT_EQ(TMessageDialog::ShownMessages(), QStringList{message}) << name;
            // The reset drops any answer left unused, so the next button starts with an empty
            // queue.
            TDialogSeam::Reset();
        }
    }
    // None of the commands added a row, wrote the project or a template, or filled the jar list.
    EXPECT_EQ(FForm->DeployConfigListDataSet()->rowCount(), 0);
    EXPECT_EQ(ProjectText(), before);
    EXPECT_FALSE(fs::exists(FProjectDir.Path() / "AndroidManifest.template.xml"));
    EXPECT_FALSE(fs::exists(FProjectDir.Path() / "MobileApp.VeltoSDKConfig"));
    EXPECT_TRUE(Memo("memAndroidJars")->toPlainText().isEmpty());
}

// ---- Rule editor, preview and process ---------------------------------------------------------

TEST_F(StavroTabsTest, RuleAddedInTheGridIsPreviewedAndWrittenToTheProject) {
    // Two files, one in a subfolder, so the preview shows that subfolders are included.
    Touch("PaySDK/assets/a.txt");
    Touch("PaySDK/assets/sub/b.txt");
    EditRule("Android", "PaySDK\\assets\\", ".\\assets\\internal\\");
    // Adding appends the row and rebuilds the project's rule list, leaving the cursor past the
    // last row.
    Click("btnAddDeployConfigToGrid");
    EXPECT_EQ(Rows(FForm->DeployConfigListDataSet()),
              QStringList{"Android|PaySDK\\assets\\|.\\assets\\internal\\"});
    ASSERT_EQ(FForm->ProjectConfig().FDeployConfigList->Count(), 1);
    EXPECT_EQ(FForm->ProjectConfig().FDeployConfigList->Items(0)->LocalDir, "PaySDK\\assets\\");
    EXPECT_TRUE(FForm->DeployConfigListDataSet()->Eof());

    Click("btnPreviewDeployConfig");
    // Preview rows have seven cells: 0 is the local path, 2 the platform, 4 the remote folder, and
    // 5 and 6 must not be empty.
    const QStringList androidRows = Rows(FForm->PreviewDeployFileListDataSet());
    ASSERT_EQ(androidRows.size(), 2) << androidRows.join("\n").toStdString();
    for (const QString& row : androidRows) {
        const QStringList cells = row.split('|');
        EXPECT_TRUE(cells[0].startsWith("PaySDK\\assets\\")) << row.toStdString();
        EXPECT_EQ(cells[2], "Android") << row.toStdString();
        EXPECT_TRUE(cells[4].startsWith(".\\assets\\internal\\")) << row.toStdString();
        EXPECT_FALSE(cells[5].isEmpty()) << row.toStdString();
        EXPECT_FALSE(cells[6].isEmpty()) << row.toStdString();
    }

    // Platforms a project file never names give nothing; no platform gives every entry with
    // its platforms joined and no per-platform columns, after a reminder.
    auto* previewPlatform = Find<QComboBox>("cmbPreviewDeployConfigPlatform");
    // Mac is not named by this project, so the preview has no rows.
    previewPlatform->setCurrentText("Mac");
    Click("btnPreviewDeployConfig");
    EXPECT_EQ(FForm->PreviewDeployFileListDataSet()->rowCount(), 0);
    // Clearing both the index and the text leaves no platform chosen, which shows the reminder and
    // then previews every entry.
    previewPlatform->setCurrentIndex(-1);
    previewPlatform->setEditText(QString());
    Click("btnPreviewDeployConfig");
    EXPECT_EQ(TMessageDialog::ShownMessages(), QStringList{"Please select target platform"});
    const QStringList allRows = Rows(FForm->PreviewDeployFileListDataSet());
    ASSERT_EQ(allRows.size(), 2);
    for (const QString& row : allRows) {
        // An "Android" rule serves both Android platforms.
        EXPECT_EQ(row.section('|', 2, 2), "Android,Android64") << row.toStdString();
        // Section 4 onward equal to || means cells 4, 5 and 6 are empty in the all-platforms
        // preview.
        EXPECT_EQ(row.section('|', 4), "||") << row.toStdString();
    }

    // Before processing, the project holds none of the rule's files.
    EXPECT_EQ(ProjectText().find("a.txt"), std::string::npos);
    Click("btnProcessDeployConfig");
    EXPECT_NE(ProjectText().find("PaySDK\\assets\\a.txt"), std::string::npos);
    EXPECT_NE(ProjectText().find("b.txt"), std::string::npos);
    EXPECT_NE(ProjectText().find(".\\assets\\internal\\"), std::string::npos);
    // The log line is the command name, then the count and names of the files written.
    EXPECT_EQ(LastLogLine(), "Process: 1 file written: MobileApp.dproj");
    // Running again changes nothing, and the log says so.
    Click("btnProcessDeployConfig");
    EXPECT_EQ(LastLogLine(),
              "Process: nothing needed to change, the files were already up to date");
}

TEST_F(StavroTabsTest, EditedCellReachesPreviewProcessAndProcessConfig) {
    Touch("PaySDK/assets/a.txt");
    EditRule("Android", "PaySDK\\assets\\", ".\\assets\\old\\");
    Click("btnAddDeployConfigToGrid");
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    auto* grid = Find<QTableView>("dbgDeployConfig");
    // Column 2 is the remote folder cell the lambda edits.
    const QModelIndex remote = grid->model()->index(0, 2);
    // The user types into the cell's editor and ends the edit with Enter, or leaves it open.
    const auto typeIntoCell = [grid, &remote](const QString& AText, bool AEnter) {
        grid->setCurrentIndex(remote);
        // edit opens the delegate's combo box, and indexWidget hands it back while it is open.
        grid->edit(remote);
        auto* editor = qobject_cast<QComboBox*>(grid->indexWidget(remote));
        ASSERT_NE(editor, nullptr);
        // Selecting all first makes the typed text replace the old value instead of adding to it.
        editor->lineEdit()->selectAll();
        QTest::keyClicks(editor->lineEdit(), AText);
        if (AEnter)
            QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    };

    // With Enter the edit is committed before the preview reads the table.
    typeIntoCell(".\\assets\\new\\", true);
    Click("btnPreviewDeployConfig");
    const QStringList rows = Rows(FForm->PreviewDeployFileListDataSet());
    ASSERT_EQ(rows.size(), 1);
    // Cell 4 of the one preview row shows the new remote folder.
    EXPECT_EQ(rows[0].section('|', 4, 4), ".\\assets\\new\\") << rows[0].toStdString();
    Click("btnProcessDeployConfig");
    EXPECT_NE(ProjectText().find(".\\assets\\new\\"), std::string::npos);
    EXPECT_EQ(ProjectText().find(".\\assets\\old\\"), std::string::npos);
    // The commands leave the rule editor's cursor on the row the user chose.
    EXPECT_EQ(FForm->DeployConfigListDataSet()->Cursor(), 0);

    // Without Enter the editor stays open; Process Config still applies the typed value, so the
    // open edit is taken in before the rules are collected.
    typeIntoCell(".\\assets\\last\\", false);
    Click("btnProcessConfigToProject");
    EXPECT_NE(ProjectText().find(".\\assets\\last\\"), std::string::npos);
    EXPECT_EQ(ProjectText().find(".\\assets\\new\\"), std::string::npos);
    // The project's rule list holds the uncommitted value as well.
    EXPECT_EQ(FForm->ProjectConfig().FDeployConfigList->Items(0)->RemoteDir, ".\\assets\\last\\");
}

TEST_F(StavroTabsTest, RuleEditorActsOnlyWhenTheCursorStandsOnARow) {
    // Any empty box: no row and no message.
    EditRule("Android", "PaySDK\\", QString());
    Click("btnAddDeployConfigToGrid");
    EditRule(QString(), "PaySDK\\", "res\\");
    Click("btnAddDeployConfigToGrid");
    EXPECT_EQ(FForm->DeployConfigListDataSet()->rowCount(), 0);
    EXPECT_TRUE(TMessageDialog::ShownMessages().isEmpty());

    EditRule("Android", "PaySDK\\res\\", "res\\");
    Click("btnAddDeployConfigToGrid");
    EditRule("iOSDevice64", "PaySDK\\assets\\", ".\\");
    Click("btnAddDeployConfigToGrid");
    // Both rows are kept so later steps can check that each stays unchanged.
    const QStringList added = Rows(FForm->DeployConfigListDataSet());

    // Past the last row after the rebuild: save and delete do nothing.
    EditRule("Win32", "changed\\", "changed\\");
    Click("btnSaveDeployConfig");
    Click("btnDeleteDeployConfig");
    EXPECT_EQ(Rows(FForm->DeployConfigListDataSet()), added);

    // Clicking a row fills all three boxes; an unknown platform leaves the platform box empty.
    ClickRow("dbgDeployConfig", 0);
    EXPECT_EQ(Find<QComboBox>("cmbDeployConfigPlatform")->currentText(), "Android");
    EXPECT_EQ(Find<QLineEdit>("edtDeployConfigLocalDir")->text(), "PaySDK\\res\\");
    EXPECT_EQ(Find<QComboBox>("cmbDeployConfigRemoteDir")->currentText(), "res\\");

    Find<QLineEdit>("edtDeployConfigLocalDir")->setText("PaySDK\\values\\");
    // Save writes the boxes into the cursor row and rebuilds the project's list.
    Click("btnSaveDeployConfig");
    EXPECT_EQ(Rows(FForm->DeployConfigListDataSet()),
              (QStringList{"Android|PaySDK\\values\\|res\\", added[1]}));
    EXPECT_EQ(FForm->ProjectConfig().FDeployConfigList->Items(0)->LocalDir, "PaySDK\\values\\");

    TStringTableModel* rules = FForm->DeployConfigListDataSet();
    // Nowhere is not among the platform box's items.
    rules->setData(rules->index(0, 0), "Nowhere");
    // Another row is clicked first, so clicking row 0 again is a real change of row.
    ClickRow("dbgDeployConfig", 1);
    ClickRow("dbgDeployConfig", 0);
    // The platform box has no current item and no text; the other two boxes are not checked here.
    EXPECT_EQ(Find<QComboBox>("cmbDeployConfigPlatform")->currentIndex(), -1);
    EXPECT_TRUE(Find<QComboBox>("cmbDeployConfigPlatform")->currentText().isEmpty());

    // The cursor is on row 0, so that row is deleted and the list rebuilt with one rule.
    Click("btnDeleteDeployConfig");
    EXPECT_EQ(Rows(FForm->DeployConfigListDataSet()), QStringList{added[1]});
    ASSERT_EQ(FForm->ProjectConfig().FDeployConfigList->Count(), 1);
    // The only row left goes straight away, although the rebuild left the cursor past it.
    Click("btnDeleteDeployConfig");
    EXPECT_EQ(FForm->DeployConfigListDataSet()->rowCount(), 0);
    EXPECT_EQ(FForm->ProjectConfig().FDeployConfigList->Count(), 0);
}

TEST_F(StavroTabsTest, LocalFolderAndFileBecomeRelativeToTheProject) {
    const QString dir = QString::fromStdString(FProjectDir.Path().string());
    auto* local = Find<QLineEdit>("edtDeployConfigLocalDir");

    // A folder inside the project becomes relative, with backslashes and a trailing backslash.
    TFolderDialog::SetNextFolder(dir + "/PaySDK/res");
    Click("btnSelectDeployConfigLocalDir");
    EXPECT_EQ(local->text(), "PaySDK\\res\\");
    // The global keeps the absolute path, so the next pick starts there.
    EXPECT_EQ(CurrentSelectedFolderName, dir + "/PaySDK/res");

    // The next pick starts where the last one ended; cancelling changes nothing.
    Click("btnSelectDeployConfigLocalDir");
    EXPECT_EQ(local->text(), "PaySDK\\res\\");
    EXPECT_EQ(CurrentSelectedFolderName, dir + "/PaySDK/res");

    // A file inside the project also becomes relative, but without a trailing backslash.
    TFileDialog::SetNextFileName(dir + "/PaySDK/assets/pay.bundle");
    Click("btnSelectDeployConfigLocalFile");
    EXPECT_EQ(local->text(), "PaySDK\\assets\\pay.bundle");
    Click("btnSelectDeployConfigLocalFile");
    EXPECT_EQ(local->text(), "PaySDK\\assets\\pay.bundle");
}

TEST_F(StavroTabsTest, CurrentDeploymentIsLoadedOnProjectChoiceAndFiltered) {
    // The fixture's one file entry is limited to no configuration.
    TFileDialog::SetNextFileName(Project());
    Click("btnSelectProject");
    const QStringList all = Rows(FForm->CurrentDeployFileListDataSet());
    ASSERT_EQ(all.size(), 1);
    // The unfiltered row leaves its later cells empty, as the run of bars after Android shows.
    EXPECT_TRUE(all[0].startsWith("$(BDS)\\bin\\Artwork\\Android\\FM_LauncherIcon_36x36.png|"
                                  "Android_LauncherIcon36|Android||||"))
        << all[0].toStdString();

    auto* platform = Find<QComboBox>("cmbPlatform");
    auto* configuration = Find<QComboBox>("cmbConfiguration");
    struct TCase {
        const char* Platform;
        const char* Configuration;
        QStringList Expected;
    };
    // Filtering on Android fills the remote folder, the name and a flag, for example
    // res\drawable-ldpi\, ic_launcher.png, true. iOSDevice64 matches nothing, and Release matches
    // nothing because the entry is tied to no configuration.
    const TCase cases[] = {
        {"Android",
         "",
         {"$(BDS)\\bin\\Artwork\\Android\\FM_LauncherIcon_36x36.png|Android_LauncherIcon36|"
          "Android||res\\drawable-ldpi\\|ic_launcher.png|true"}},
        {"iOSDevice64", "", {}},
        {"Android", "Release", {}},
    };
    for (const TCase& c : cases) {
        platform->setCurrentText(c.Platform);
        // findText with an empty name picks the item whose text is empty, or -1 if there is none.
        configuration->setCurrentIndex(configuration->findText(c.Configuration));
        Click("btnLoadDeploy");
        EXPECT_EQ(Rows(FForm->CurrentDeployFileListDataSet()), c.Expected)
            << c.Platform << "/" << c.Configuration;
    }
}

// ---- Variables grid ----------------------------------------------------------------------------

TEST_F(StavroTabsTest, VariablesGridAddsAndDeletesRowsWithItsKeys) {
    auto* grid = Find<QTableView>("dbgAndroidVariables");
    TStringTableModel* table = FForm->AndroidVariableDataset();
    // The table starts empty, so the key handling can be seen from the first row on.
    table->EmptyDataSet();
    // Focus is needed for the key clicks to reach the grid.
    grid->setFocus();

    // Down on an empty grid adds a first blank row.
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(table->rowCount(), 1);
    // A blank last row is not followed by another one.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(table->rowCount(), 1);
    table->setData(table->index(0, 0), "$(PackageName)");
    table->setData(table->index(0, 1), "com.example.demoapp");
    // Down on a filled last row appends a new row and moves the current row to it, row 1.
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    table->setData(table->index(1, 0), "$(Second)");

    // Insert puts a row before the current one.
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(Rows(table),
              (QStringList{"$(PackageName)|com.example.demoapp|", "||", "$(Second)||"}));
    EXPECT_EQ(grid->currentIndex().row(), 1);

    // Ctrl+Delete asks first; "no" keeps the row.
    grid->setCurrentIndex(table->index(2, 0));
    // No answer is queued, so the confirmation is answered no and all three rows stay.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(TMessageDialog::ShownMessages(), QStringList{"Delete record?"});
    // A yes answer is queued for the next confirmation, which then deletes row 2.
    TMessageDialog::SetNextAnswer(true);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Rows(table), (QStringList{"$(PackageName)|com.example.demoapp|", "||"}));

    // The rows feed the next command that uses variables; the blank one is skipped.
    Memo("memAndroidUsersPermissions")
        ->setPlainText("<permission android:name=\"$(PackageName).permission.PUSH\" />");
    Click("btnProcessAndroidUsersPermissions");
    // Collecting skips the blank row, leaving one variable.
    EXPECT_EQ(FForm->ProjectConfig().FAndroidVariableList->Count(), 1);
    EXPECT_NE(FileText("AndroidManifest.template.xml")
                  .find("<permission android:name=\"com.example.demoapp.permission.PUSH\" />"),
              std::string::npos);
}

TEST_F(StavroTabsTest, EditableGridsAddAndDeleteRowsFromTheirMenu) {
    // Finds the grid's action by object name; a missing one fails the test and returns a null
    // pointer.
    const auto action = [this](const char* AGrid, const char* AName) {
        for (QAction* a : Find<QTableView>(AGrid)->actions())
            if (a->objectName() == QLatin1String(AName))
                return a;
        ADD_FAILURE() << AGrid << " has no " << AName;
        return static_cast<QAction*>(nullptr);
    };
    for (const char* grid : {"dbgDeployConfig", "dbgAndroidVariables"}) {
        // ActionsContextMenu makes the grid's actions its right-click menu.
        EXPECT_EQ(Find<QTableView>(grid)->contextMenuPolicy(), Qt::ActionsContextMenu) << grid;
        EXPECT_EQ(action(grid, "actAddRow")->text(), "Add row") << grid;
    }
    // The variables grid says how to add a row.
    EXPECT_TRUE(Find<QLabel>("lblVariableGridHint")->text().contains("Insert"));

    TStringTableModel* variables = FForm->AndroidVariableDataset();
    action("dbgAndroidVariables", "actAddRow")->trigger();
    ASSERT_EQ(variables->rowCount(), 1);
    variables->setData(variables->index(0, 0), "$(AppKey)");
    // The first row is filled, so a second add is allowed and gives two rows.
    action("dbgAndroidVariables", "actAddRow")->trigger();
    EXPECT_EQ(variables->rowCount(), 2);
    // The delete asks first; the queued yes removes the current row, the blank one added last.
    TMessageDialog::SetNextAnswer(true);
    action("dbgAndroidVariables", "actDeleteRow")->trigger();
    EXPECT_EQ(Rows(variables), QStringList{"$(AppKey)||"});

    // A rule row added from the menu is filled in the grid and reaches the rule list.
    TStringTableModel* rules = FForm->DeployConfigListDataSet();
    action("dbgDeployConfig", "actAddRow")->trigger();
    ASSERT_EQ(rules->rowCount(), 1);
    // Only the platform is filled in the new rule row.
    rules->setData(rules->index(0, 0), "Android");
    // Processing collects the rules from the grid, so the row reaches the project's list.
    Click("btnProcessDeployConfig");
    ASSERT_EQ(FForm->ProjectConfig().FDeployConfigList->Count(), 1);
    EXPECT_EQ(FForm->ProjectConfig().FDeployConfigList->Items(0)->Platform_, "Android");
    // Deleting from the menu also rebuilds the list, which becomes empty.
    action("dbgDeployConfig", "actDeleteRow")->trigger();
    EXPECT_EQ(rules->rowCount(), 0);
    EXPECT_EQ(FForm->ProjectConfig().FDeployConfigList->Count(), 0);
}

TEST_F(StavroTabsTest, MessagePaneClearsFromItsMenuAndTheSDKColumnKeepsItsWidth) {
    // Processing with no rules still writes a log line, so there is something to clear.
    Click("btnProcessDeployConfig");
    ASSERT_FALSE(Log().isEmpty());
    // The clear action is a child of the memo, found by object name.
    QAction* clear = Memo("memLog")->findChild<QAction*>("actClearLog");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Clear messages");
    clear->trigger();
    EXPECT_TRUE(Log().isEmpty());

    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    // The batch SDK tab is opened, so the list view is laid out before its column width is read.
    Find<QTabWidget>("pcClient")->setCurrentWidget(Find<QWidget>("TabSheet1"));
    EXPECT_EQ(Find<QTreeWidget>("lvNeedUseSDKs")->columnWidth(0), 100);
}

// ---- Android manifest --------------------------------------------------------------------------

TEST_F(StavroTabsTest, ManifestButtonsInsertTheirEntriesIntoTheTemplate) {
    // The fixture template has a uses-feature element, which the permissions must be placed
    // before.
    WriteBytes(FProjectDir.Path() / "AndroidManifest.template.xml",
               ReadBytes(FixturesDir / "manifests" / "Custom.template.xml"));
    FForm->AndroidVariableDataset()->EmptyDataSet();
    // The one variable supplies the value for $(Scheme) in the activity node.
    FForm->AndroidVariableDataset()->AppendRecord({"$(Scheme)", "paydemo", ""});
    Memo("memAndroidUsersPermissions")
        ->setPlainText("<uses-permission android:name=\"android.permission.INTERNET\" />\n"
                       "<uses-permission android:name=\"android.permission.CAMERA\" />");
    Memo("memAndroidApplicationChildNodes")
        ->setPlainText("<activity android:name=\"com.pay.$(Scheme).PayActivity\" />");

    // This writes only the permissions, so PayActivity must still be absent afterwards.
    Click("btnProcessAndroidUsersPermissions");
    std::string manifest = FileText("AndroidManifest.template.xml");
    const size_t internet = manifest.find("android.permission.INTERNET");
    const size_t feature = manifest.find("<uses-feature");
    ASSERT_NE(internet, std::string::npos);
    EXPECT_LT(internet, feature);
    EXPECT_NE(manifest.find("android.permission.CAMERA"), std::string::npos);
    EXPECT_EQ(manifest.find("PayActivity"), std::string::npos);
    // Each memo line is kept as one permission, giving 2.
    EXPECT_EQ(FForm->ProjectConfig().FAndroidUsersPermissions.size(), 2u);

    // The application child node is written with $(Scheme) replaced, for example
    // com.pay.paydemo.PayActivity, inside the application element.
    Click("btnProcessAndroidApplicationChildNodes");
    manifest = FileText("AndroidManifest.template.xml");
    const size_t activity =
        manifest.find("<activity android:name=\"com.pay.paydemo.PayActivity\" />");
    ASSERT_NE(activity, std::string::npos);
    EXPECT_LT(activity, manifest.find("</application>"));
}

// ---- Jars, aars and R.jar ----------------------------------------------------------------------

TEST_F(StavroTabsTest, JarsAreAddedOnceAndWrittenAsJavaReferences) {
    const std::string dir = FProjectDir.Path().string();
    Touch("PaySDK/libs/paysdk.jar");
    Touch("PaySDK/libs/extra.jar");
    // Two jars are chosen in one dialog; each becomes a line in the memo.
    TFileDialog::SetNextFileNames({QString::fromStdString(dir + "/PaySDK/libs/paysdk.jar"),
                                   QString::fromStdString(dir + "/PaySDK/libs/extra.jar")});
    Click("btnAddAndroidJar");
    // The same jar again, once in other letter case, adds nothing.
    TFileDialog::SetNextFileNames({QString::fromStdString(dir + "/PaySDK/LIBS/PaySDK.jar"),
                                   QString::fromStdString(dir + "/PaySDK/libs/extra.jar")});
    Click("btnAddAndroidJar");
    // Paths are stored relative to the project with backslashes, one per line, each only once.
    EXPECT_EQ(Memo("memAndroidJars")->toPlainText(),
              "PaySDK\\libs\\paysdk.jar\nPaySDK\\libs\\extra.jar");

    Click("btnProcessAndroidJar");
    TStringList references;
    TProjectConfig reader;
    // The jar references are read back from the project with a separate TProjectConfig, in the
    // order they were added.
    reader.LoadAndroidJarListFromProject(references, Project().toStdString());
    EXPECT_EQ(references, (TStringList{"PaySDK\\libs\\paysdk.jar", "PaySDK\\libs\\extra.jar"}));
    EXPECT_NE(ProjectText().find("<JavaReference Include=\"PaySDK\\libs\\paysdk.jar\""),
              std::string::npos);
    // The first run writes the project, and the second finds nothing to change.
    EXPECT_EQ(LastLogLine(), "Process Android Jar: 1 file written: MobileApp.dproj");
    Click("btnProcessAndroidJar");
    EXPECT_EQ(LastLogLine(),
              "Process Android Jar: nothing needed to change, the files were already up to date");
}

TEST_F(StavroTabsTest, AarsAreAddedOnceAndUnpackedIntoTheProject) {
    // SampleAar builds an aar for the given package, saved inside the project's PushSDK folder.
    test::SampleAar("com.push.sdk").Save(FProjectDir.Path() / "PushSDK" / "push.aar");
    const QString aar =
        QString::fromStdString((FProjectDir.Path() / "PushSDK" / "push.aar").string());
    TFileDialog::SetNextFileNames({aar});
    Click("btnAddAndroidAar");
    // The same aar in other letter case must not add a second line.
    TFileDialog::SetNextFileNames({QString(aar).replace("PushSDK/push.aar", "PUSHSDK/Push.AAR")});
    Click("btnAddAndroidAar");
    EXPECT_EQ(Memo("memAndroidAars")->toPlainText(), "PushSDK\\push.aar");

    // Processing unpacks the aar into a push_aar folder beside it and references push.aar.jar from
    // the project.
    Click("btnProcessAndroidAAR");
    EXPECT_EQ(FForm->ProjectConfig().FAndroidAarList, TStringList{"PushSDK\\push.aar"});
    EXPECT_TRUE(fs::exists(FProjectDir.Path() / "PushSDK" / "push_aar" / "push.aar.jar"));
    EXPECT_NE(ProjectText().find("<JavaReference Include=\"PushSDK\\push_aar\\push.aar.jar\""),
              std::string::npos);
    EXPECT_TRUE(LastLogLine().startsWith("Process Android Aar: ")) << Log().toStdString();
    EXPECT_TRUE(LastLogLine().contains("MobileApp.dproj")) << Log().toStdString();
    // The log line uses native separators for the unpacked jar's path.
    EXPECT_TRUE(LastLogLine().contains(QDir::toNativeSeparators("PushSDK/push_aar/push.aar.jar")))
        << Log().toStdString();
}

TEST_F(StavroTabsTest, RJarGenerationRunsForThePlatformOfTheCheckBox) {
    // An IDE whose Android SDK folders exist, a jar reference, and a build output only for
    // 64-bit Android whose resources are unchanged since the last run.
    const fs::path sdkRoot = FProjectDir.Path() / "sdk";
    fs::create_directories(sdkRoot);
    // This writes the Android SDK entries into HKCU.reg, giving a keytool path that does not
    // exist.
    test::WriteAndroidStore(sdkRoot, (FAppDir.path() + "/HKCU.reg").toStdString(), "AndroidSDK.sdk",
                            "/nonexistent/bin/keytool");
    // Version 21.0 selects the registry entries just written.
    Find<QComboBox>("cmbDelphiVersions")->setEditText("21.0");
    Memo("memAndroidJars")->setPlainText("PushSDK\\push\\classes.jar");
    // The jar reference is written first, as generation needs it.
    Click("btnProcessAndroidJar");
    Touch("Android64/Release/MobileApp/AndroidManifest.xml", "<manifest package=\"a.b\"/>");
    Touch("Android64/Release/MobileApp/res/values/strings.xml", "<resources/>");
    const std::string resDir = FProjectDir.File("Android64/Release/MobileApp/res");
    fs::create_directories(FProjectDir.Path() / "VeltoSDK_JarGen" / "MobileApp");
    // The jar that run built: the cache only vouches for resources whose jar is there.
    Touch("VeltoSDK_JarGen/MobileApp/R_JAVA_MobileApp.jar", "jar");
    // The cache holds digests of the current res files, so the resources count as unchanged.
    WriteResourceCache(FProjectDir.File("VeltoSDK_JarGen/MobileApp/res_files_cache.json"),
                       DigestResourceFiles(resDir));

    // With the checkbox off the 32-bit output is used, which has no manifest, so the log names
    // AndroidManifest.xml and no unchanged-resources line appears.
    Click("btnGenerateAndroidAAR");
    EXPECT_TRUE(Log().contains("AndroidManifest.xml不存在")) << Log().toStdString();
    EXPECT_FALSE(Log().contains("res目录中文件未修改"));

    // The tool's report reaches the pane while the command runs, under a wait cursor that is
    // gone afterwards.
    QList<bool> busyWhileReporting;
    // Each change to the log records whether the wait cursor was the override cursor at that
    // moment.
    QObject::connect(Memo("memLog"), &QPlainTextEdit::textChanged, FForm.get(),
                     [&busyWhileReporting] {
                         const QCursor* cursor = QApplication::overrideCursor();
                         busyWhileReporting << (cursor && cursor->shape() == Qt::WaitCursor);
                     });
    // With the checkbox on, the 64-bit output is used, whose cached resources are unchanged.
    Find<QCheckBox>("chkGenerateAndroid64AAR")->setChecked(true);
    Click("btnGenerateAndroidAAR");
    EXPECT_FALSE(busyWhileReporting.isEmpty());
    EXPECT_FALSE(busyWhileReporting.contains(false));
    // The override cursor is gone once the command ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Log().contains("生成R.jar:res目录中文件未修改,不需要重新生成!"))
        << Log().toStdString();
}

// ---- iOS ---------------------------------------------------------------------------------------

TEST_F(StavroTabsTest, LinkerOptionsAndPlistEntriesGoIntoTheProjectAndTemplate) {
    Find<QLineEdit>("edtIOSLinkerOptions")->setText("-ObjC -framework PassKit");
    Click("btnProcessIOSLinkerOptions");
    EXPECT_EQ(FForm->ProjectConfig().FIOSLinkerOptions, "-ObjC -framework PassKit");
    const std::string project = ProjectText();
    EXPECT_NE(project.find("-ObjC -framework PassKit"), std::string::npos);
    // No linker element holding only -framework SystemConfiguration is left in the project after
    // the write.
    EXPECT_EQ(project.find("<DCC_LinkerOptions>-framework SystemConfiguration</DCC_LinkerOptions>"),
              std::string::npos);

    FForm->AndroidVariableDataset()->EmptyDataSet();
    // The plist entry uses $(PayScheme), which is replaced with the value from this row.
    FForm->AndroidVariableDataset()->AppendRecord({"$(PayScheme)", "paydemo2026", ""});
    Memo("memIOSPlistRootNodes")
        ->setPlainText("<key>LSApplicationQueriesSchemes</key>\n"
                       "<array><string>$(PayScheme)</string></array>");
    Click("btnProcessIOSPlistRootNodes");
    // The plist template holds the new entry, with the variable replaced and none of its name
    // left.
    const std::string plist = FileText("info.plist.TemplateiOS.xml");
    EXPECT_NE(plist.find("<key>LSApplicationQueriesSchemes</key>"), std::string::npos);
    EXPECT_NE(plist.find("<string>paydemo2026</string>"), std::string::npos);
    EXPECT_EQ(plist.find("$(PayScheme)"), std::string::npos);
}

TEST_F(StavroTabsTest, FrameworksAndLibrariesGoToEveryIOSDeviceSDKThenTheReminderShows) {
    // HKCU.reg gets two platform SDK keys under version 21.0, a device SDK and a simulator SDK,
    // each with PathCount 0.
    WriteBytes(
        (FAppDir.path() + "/HKCU.reg").toStdString(),
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs\\iPhoneOS17.0.sdk]\r\n"
        "\"PathCount\"=dword:00000000\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs\\iPhoneSimulator17.0."
        "sdk]\r\n"
        "\"PathCount\"=dword:00000000\r\n\r\n");
    // The command needs no project.
    SetProject(QString());
    Memo("memIOS_SDK_Frameworks")->setPlainText("PassKit\nStoreKit");
    Memo("memIOS_SDK_Dylibs")->setPlainText("libz.tbd");
    // Each command shows the reminder once, so two clicks show it twice.
    Click("btnAddFrameworksToAllIOSSDK");
    Click("btnAddDylibsToAllIOSSDK");
    const QString reminder = Find<QLabel>("lblAddIOSFrameworkHint")->text();
    ASSERT_FALSE(reminder.isEmpty());
    EXPECT_EQ(TMessageDialog::ShownMessages(), (QStringList{reminder, reminder}));

    const std::string base = "\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs\\";
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(base + "iPhoneOS17.0.sdk", false));
    // Three entries were appended as indexes 0 to 2. Frameworks get Type 2 and the Frameworks
    // path, and the dylib gets Type 1 and usr/lib.
    EXPECT_EQ(reg.ReadInteger("PathCount"), 3);
    EXPECT_EQ(reg.ReadString("Mask0"), "PassKit");
    EXPECT_EQ(reg.ReadString("Mask1"), "StoreKit");
    EXPECT_EQ(reg.ReadString("Path1"), "$(SDKROOT)/System/Library/Frameworks");
    EXPECT_EQ(reg.ReadInteger("Type1"), 2);
    EXPECT_EQ(reg.ReadString("Mask2"), "libz.tbd");
    EXPECT_EQ(reg.ReadString("Path2"), "$(SDKROOT)/usr/lib");
    EXPECT_EQ(reg.ReadInteger("Type2"), 1);
    ASSERT_TRUE(reg.OpenKey(base + "iPhoneSimulator17.0.sdk", false));
    // The simulator SDK keeps PathCount 0, since only device SDKs are changed.
    EXPECT_EQ(reg.ReadInteger("PathCount"), 0);

    // An empty memo registers nothing and still reminds, in the current language.
    FForm->ChangeLanguage(lkZH);
    TMessageDialog::ClearShownMessages();
    Memo("memIOS_SDK_Frameworks")->clear();
    Click("btnAddFrameworksToAllIOSSDK");
    EXPECT_EQ(TMessageDialog::ShownMessages(),
              QStringList{Find<QLabel>("lblAddIOSFrameworkHint")->text()});
    EXPECT_NE(TMessageDialog::ShownMessages().front(), reminder);
    ASSERT_TRUE(reg.OpenKey(base + "iPhoneOS17.0.sdk", false));
    // An empty memo adds nothing, so PathCount stays 3.
    EXPECT_EQ(reg.ReadInteger("PathCount"), 3);
}

// ---- Whole configuration -----------------------------------------------------------------------

TEST_F(StavroTabsTest, ProcessConfigAppliesTheOpenedConfigurationStepByStep) {
    CopyBundle("PaySDK");
    Touch("PaySDK/libs/paysdk.jar");
    // The configuration comes from the bundle's INI file. Loading it also sets the project box, so
    // the project is set again after the load.
    FForm->LoadConfigFile(QString::fromStdString(FProjectDir.File("PaySDK/DeployConfig.ini")));
    SetProject(Project());
    // The aar line is there only to show that Process Config leaves aars alone.
    Memo("memAndroidAars")->setPlainText("PushSDK\\push.aar");

    Click("btnProcessConfigToProject");
    const std::string project = ProjectText();
    EXPECT_NE(project.find("PaySDK\\res\\values\\"), std::string::npos);
    EXPECT_NE(project.find("pay.bundle"), std::string::npos);
    EXPECT_NE(project.find("<JavaReference Include=\"PaySDK\\libs\\paysdk.jar\""),
              std::string::npos);
    EXPECT_NE(project.find("-framework PassKit"), std::string::npos);
    const std::string manifest = FileText("AndroidManifest.template.xml");
    EXPECT_NE(manifest.find("android.permission.INTERNET"), std::string::npos);
    EXPECT_NE(manifest.find("com.pay.sdk.PayActivity"), std::string::npos);
    EXPECT_NE(FileText("info.plist.TemplateiOS.xml").find("<string>paydemo2026</string>"),
              std::string::npos);
    // Aars are not part of the command.
    EXPECT_FALSE(fs::exists(FProjectDir.Path() / "PushSDK"));
    EXPECT_EQ(project.find("push"), std::string::npos);
    // One line for the whole command, none for its steps.
    EXPECT_EQ(Log().count("written"), 1) << Log().toStdString();
    EXPECT_EQ(LastLogLine(), "Process Config: 3 files written: AndroidManifest.template.xml, "
                             "MobileApp.dproj, info.plist.TemplateiOS.xml");
    // A second run finds every file up to date.
    Click("btnProcessConfigToProject");
    EXPECT_EQ(LastLogLine(),
              "Process Config: nothing needed to change, the files were already up to date");
}

TEST_F(StavroTabsTest, ProcessConfigWhoseStepsFailSaysSoInItsLastLine) {
    CopyBundle("PaySDK");
    FForm->LoadConfigFile(QString::fromStdString(FProjectDir.File("PaySDK/DeployConfig.ini")));
    SetProject(Project());
    // The project is replaced with text that is not closed, so the project steps fail.
    Touch("MobileApp.dproj", "<Project>not closed");

    Click("btnProcessConfigToProject");
    // The failure is shown as an error box.
    EXPECT_FALSE(TMessageDialog::ShownErrors().isEmpty());
    // The steps that could still run wrote the templates; the project failed.
    EXPECT_TRUE(LastLogLine().startsWith("Process Config: failed, see the error shown"))
        << LastLogLine().toStdString();
    // The broken project is left exactly as it was.
    EXPECT_EQ(ProjectText(), "<Project>not closed");
}

// ---- Batch SDK tab -----------------------------------------------------------------------------

TEST_F(StavroTabsTest, CheckedSDKsAreSavedAndSyncedBackOnProjectChoice) {
    SetChecked("GlideSDK", true);
    SetChecked("JPushSDK", true);
    // Button7 saves the checked names to the project's .VeltoSDKConfig file in list order,
    // JPushSDK before GlideSDK.
    Click("Button7");
    const std::string listFile = FProjectDir.File("MobileApp.VeltoSDKConfig");
    EXPECT_EQ(LoadEnabledSDKS(listFile), (TStringList{"JPushSDK", "GlideSDK"}));

    // These changes are not saved; choosing the project again brings back the saved checks.
    SetChecked("GlideSDK", false);
    SetChecked("AliPaySDK", true);
    TFileDialog::SetNextFileName(Project());
    Click("btnSelectProject");
    EXPECT_EQ(CheckedSDKs(), (QStringList{"JPushSDK", "GlideSDK"}));

    // Names the list does not offer yet are appended, checked.
    SaveEnabledSDKS(Project().toStdString(), {"PaySDK", "GlideSDK", "PushSDK"});
    // Button1 reloads the checks from the file.
    Click("Button1");
    auto* list = Find<QTreeWidget>("lvNeedUseSDKs");
    // The 8 offered items plus 2 appended names give 10, with the new ones in file order at 8 and
    // 9.
    ASSERT_EQ(list->topLevelItemCount(), 10);
    EXPECT_EQ(list->topLevelItem(8)->text(0), "PaySDK");
    EXPECT_EQ(list->topLevelItem(9)->text(0), "PushSDK");
    // JPushSDK is no longer in the file, so it is unchecked.
    EXPECT_EQ(CheckedSDKs(), (QStringList{"GlideSDK", "PaySDK", "PushSDK"}));

    // A damaged list file checks nothing.
    WriteBytes(listFile, "{ not json");
    Click("Button1");
    EXPECT_TRUE(CheckedSDKs().isEmpty());
    EXPECT_TRUE(TMessageDialog::ShownMessages().isEmpty());
}

TEST_F(StavroTabsTest, BatchProcessAppliesEverySavedBundle) {
    CopyBundle("PaySDK");
    CopyBundle("PushSDK");
    Touch("PaySDK/libs/paysdk.jar");
    test::SampleAar("com.push.sdk").Save(FProjectDir.Path() / "PushSDK" / "push.aar");

    // Before any save there is no list file: the engine's error is shown.
    Click("btnBatchProcessSDKs");
    ASSERT_EQ(TMessageDialog::ShownMessages().size(), 1);
    EXPECT_TRUE(TMessageDialog::ShownMessages().front().contains("MobileApp.VeltoSDKConfig"));
    TMessageDialog::ClearShownMessages();

    SaveEnabledSDKS(Project().toStdString(), {"PaySDK", "PushSDK"});
    Click("Button1");
    // The batch reads the saved file, not the checkboxes, so PushSDK is still processed.
    SetChecked("PushSDK", false); // unsaved: the batch goes by the file
    Click("btnBatchProcessSDKs");
    EXPECT_TRUE(TMessageDialog::ShownMessages().isEmpty())
        << TMessageDialog::ShownMessages().join("\n").toStdString();
    // Both bundles reached the manifest, including PushSDK's permission with its package name
    // filled in.
    const std::string manifest = FileText("AndroidManifest.template.xml");
    EXPECT_NE(manifest.find("com.pay.sdk.PayActivity"), std::string::npos);
    EXPECT_NE(manifest.find("com.push.sdk.PushReceiver"), std::string::npos);
    EXPECT_NE(manifest.find("com.example.demoapp.permission.PUSH"), std::string::npos);
    const std::string plist = FileText("info.plist.TemplateiOS.xml");
    EXPECT_NE(plist.find("paydemo2026"), std::string::npos);
    EXPECT_NE(plist.find("remote-notification"), std::string::npos);
    const std::string project = ProjectText();
    EXPECT_NE(project.find("PaySDK\\libs\\paysdk.jar"), std::string::npos);
    EXPECT_NE(project.find("PushSDK\\push_aar\\push.aar.jar"), std::string::npos);
    // The last log line gives the written files like Process Config does, and the path of the
    // unpacked aar jar.
    EXPECT_TRUE(LastLogLine().startsWith("批量处理所选中的SDK: ")) << Log().toStdString();
    EXPECT_TRUE(
        LastLogLine().contains("files written: AndroidManifest.template.xml, MobileApp.dproj"))
        << LastLogLine().toStdString();
    EXPECT_TRUE(LastLogLine().contains(QDir::toNativeSeparators("PushSDK/push_aar/push.aar.jar")))
        << LastLogLine().toStdString();
}

} // namespace
} // namespace velto
