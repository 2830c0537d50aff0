/*
 * Tests drive the main window against a temporary folder that serves as its program folder. Each
 * test builds a window with Start, works its controls by object name, and reads back what it wrote
 * there (Config.ini, ConfigHistory.txt, ProjectHistory.txt) or what the dialog seam recorded.
 * SetUp resets the dialog seam and saves the global LangKind, and TearDown restores both, so
 * queued answers, recorded messages and a language switch never reach the next test. File dialogs
 * take the name queued with TFileDialog::SetNextFileName before the click, and with nothing queued
 * a dialog acts as cancelled. Closing a window writes its settings, and a later Start in the same
 * test reads them back.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "common/ini_file.h"
#include "common/platform/message_box.h"
#include "deployment/config_model.h"
#include "deployment/project_config.h"
#include "desktop/captions.h"
#include "desktop/dialogs.h"
#include "desktop/stavro_form.h"
#include "desktop/string_table_model.h"
#include "support/widget_finder.h"

namespace velto {
namespace {

using test::Click;
using test::Find;
using test::Rows;

class StavroFormTest : public ::testing::Test {
protected:
    // The temporary folder must exist before any window is built over it. The seam reset drops
    // answers and messages left by an earlier test. LangKind is a global, so its value is kept for
    // TearDown.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        TDialogSeam::Reset();
        FSavedLang = LangKind;
    }
    // Restores the language first, then clears whatever the test queued or recorded, in the same
    // order SetUp saved and reset them.
    void TearDown() override {
        LangKind = FSavedLang;
        TDialogSeam::Reset();
    }

    // A window over the test's own folder, as at a program start.
    std::unique_ptr<TfrmStavro> Start() { return std::make_unique<TfrmStavro>(FDir.path()); }

    // Gives an absolute path inside the window's folder. It is used both for files the window
    // reads at start and for checking the files it writes.
    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    // Gives an empty array for a missing or unreadable file, so it cannot tell a missing file from
    // an empty one; the recent-list test uses QFile::exists for that case.
    QByteArray FileBytes(const QString& AName) const {
        QFile file(Path(AName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // ASSERT_TRUE in a void helper only returns from the helper; the calling test goes on and
    // fails later on what is missing.
    void WriteFile(const QString& AName, const QByteArray& ABytes) const {
        QFile file(Path(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
    }

    // Gives the items in box order, so tests can compare the order of the recent lists, newest
    // first.
    static QStringList Items(const QComboBox* ABox) {
        QStringList items;
        for (int i = 0; i < ABox->count(); ++i)
            items << ABox->itemText(i);
        return items;
    }

    // Gives one width per model column, in column order, read from the view; for the three rule
    // columns this is, for example, {120, 200, 180}.
    static std::vector<int> ColumnWidths(const QTableView* AGrid) {
        std::vector<int> widths;
        for (int column = 0; column < AGrid->model()->columnCount(); ++column)
            widths.push_back(AGrid->columnWidth(column));
        return widths;
    }

    // QTemporaryDir removes the folder and everything the window wrote into it when the fixture is
    // destroyed.
    QTemporaryDir FDir;
    // lkZH holds only until SetUp overwrites it with the language in force at the start of the
    // test.
    TLangKind FSavedLang = lkZH;
};

// The caption a control shows: a button's or label's text, a tab page's tab text.
QString CaptionOf(const QWidget* AWidget) {
    // Buttons and labels are tried first. Any other widget is treated as a tab page and gives an
    // empty string if it is not one.
    if (auto* button = qobject_cast<const QAbstractButton*>(AWidget))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(AWidget))
        return label->text();
    // A page's parent is the tab widget's internal stack, so the tab widget itself is two parents
    // up; indexOf then finds the page's tab.
    auto* tabs = qobject_cast<const QTabWidget*>(AWidget->parentWidget()->parentWidget());
    return tabs ? tabs->tabText(tabs->indexOf(const_cast<QWidget*>(AWidget))) : QString();
}

// These are the four grids whose columns all start at 200 pixels.
const char* const GridNames[] = {"dbgCurrent", "dbgDeployConfig", "dbgPreview",
                                 "dbgAndroidVariables"};

TEST_F(StavroFormTest, FirstStartShowsTheDeployTabAndDefaults) {
    auto form = Start();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The window must be exposed before its size is read, because the geometry is settled only
    // once it is shown.
    EXPECT_EQ(form->size(), QSize(1088, 708));
    EXPECT_EQ(Find<QWidget>(*form, "pcLogBottom")->height(), 156);

    auto* pcClient = Find<QTabWidget>(*form, "pcClient");
    // The first start opens on the deploy tab. tsCurrent keeps its place among the 9 pages, but
    // its tab is hidden.
    EXPECT_EQ(pcClient->currentWidget()->objectName(), "tsDeployConfig");
    EXPECT_FALSE(pcClient->isTabVisible(pcClient->indexOf(Find<QWidget>(*form, "tsCurrent"))));
    EXPECT_EQ(pcClient->count(), 9);

    // Every column of each of the four grids starts at 200; the failure output names the grid that
    // differs.
    for (const char* name : GridNames)
        for (int width : ColumnWidths(Find<QTableView>(*form, name)))
            EXPECT_EQ(width, 200) << name;
    auto* deployGrid = Find<QTableView>(*form, "dbgDeployConfig");
    // Column 2 is RemoteDir, the only column with a pick list and the one the column-setting tests
    // set to 180.
    EXPECT_EQ(deployGrid->model()->headerData(2, Qt::Horizontal).toString(), "RemoteDir");
    EXPECT_EQ(Find<QTableView>(*form, "dbgPreview")->model()->columnCount(), 7);

    EXPECT_EQ(Find<QComboBox>(*form, "edtProjectFilePath")->currentText(), "");
    EXPECT_EQ(Find<QComboBox>(*form, "cmbConfigFilePath")->currentText(), "");
    EXPECT_EQ(Find<QComboBox>(*form, "cmbPreviewDeployConfigPlatform")->currentText(), "Android");
    // The remote folder box is filled from the global default list, one item per entry.
    EXPECT_EQ(Find<QComboBox>(*form, "cmbDeployConfigRemoteDir")->count(),
              static_cast<int>(GlobalDeployConfigRemoteDirList.size()));
    // Neither language radio button is checked at the first start, although LangKind already has a
    // value.
    EXPECT_FALSE(Find<QRadioButton>(*form, "RadioButton1")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(*form, "RadioButton2")->isChecked());
    EXPECT_TRUE(form->CurrentConfigFileName().isEmpty());
    // With no Config.ini or history files yet, the start shows no message at all.
    EXPECT_TRUE(TMessageDialog::ShownMessages().isEmpty());
}

TEST_F(StavroFormTest, SettingsAreWrittenAtCloseAndRestoredAtStart) {
    {
        auto form = Start();
        Find<QLineEdit>(*form, "edtJDKDir")->setText("C:\\Java\\jdk1.8");
        Find<QLineEdit>(*form, "edtAndroidSDKBuildTools")->setText("28.0.3");
        Find<QComboBox>(*form, "cmbDelphiVersions")->setEditText("21.0");
        auto* grid = Find<QTableView>(*form, "dbgDeployConfig");
        grid->setColumnWidth(0, 120);
        grid->setColumnWidth(2, 180);
        // Settings are written while the window closes, before the block ends and destroys it.
        form->close();
    }
    const TIniFile ini(Path("Config.ini").toStdString());
    // All keys sit in one section whose name is empty, and there are exactly 9 of them.
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{""});
    EXPECT_EQ(ini.ReadSection("").size(), 9u);
    // The column setting is written as name,width pairs, each followed by a comma. Here 120 and
    // 180 were set by the test and 200 is LocalDir's starting width.
    EXPECT_EQ(ini.ReadString("", "dbgDeployConfig_ColumnSetting", ""),
              "Platform,120,LocalDir,200,RemoteDir,180,");
    EXPECT_EQ(ini.ReadString("", "JDKDir", ""), "C:\\Java\\jdk1.8");

    auto form = Start();
    EXPECT_EQ(Find<QLineEdit>(*form, "edtJDKDir")->text(), "C:\\Java\\jdk1.8");
    EXPECT_EQ(Find<QLineEdit>(*form, "edtAndroidSDKBuildTools")->text(), "28.0.3");
    // The SDK folder was never typed, yet it comes back holding its default path after the
    // restart.
    EXPECT_EQ(Find<QLineEdit>(*form, "edtAndroidSDKDir")->text(),
              "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\17.0\\PlatformSDKs\\"
              "android-sdk-windows");
    EXPECT_EQ(Find<QComboBox>(*form, "cmbDelphiVersions")->currentText(), "21.0");
    // Widths are restored by field name from the stored setting text, giving 120, 200, 180.
    EXPECT_EQ(ColumnWidths(Find<QTableView>(*form, "dbgDeployConfig")),
              (std::vector<int>{120, 200, 180}));
}

TEST_F(StavroFormTest, RemoteDirColumnOffersTheDefaultRemoteFolders) {
    auto form = Start();
    auto* grid = Find<QTableView>(*form, "dbgDeployConfig");
    auto* table = form->DeployConfigListDataSet();
    // Record values go in field order: Platform, LocalDir, RemoteDir.
    table->AppendRecord({"Android", "libs\\", "res\\"});
    const QModelIndex cell = table->index(0, table->FieldIndex("RemoteDir"));
    QAbstractItemDelegate* delegate = grid->itemDelegateForIndex(cell);
    // The editor is built through the delegate, as the grid does when an edit starts; unique_ptr
    // deletes it because no view takes ownership here.
    std::unique_ptr<QWidget> editor(delegate->createEditor(grid->viewport(), {}, cell));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    ASSERT_FALSE(GlobalDeployConfigRemoteDirList.empty());
    ASSERT_EQ(combo->count(), static_cast<int>(GlobalDeployConfigRemoteDirList.size()));
    EXPECT_EQ(combo->itemText(0).toStdString(), GlobalDeployConfigRemoteDirList.front());
    delegate->setEditorData(combo, cell);
    // setEditorData shows the cell's current value, res\, in the editable box.
    EXPECT_EQ(combo->currentText(), "res\\");
    combo->setEditText("custom\\dir\\"); // typed text is allowed besides the list
    // setModelData writes the typed text back to the table even though that text is not one of the
    // list items.
    delegate->setModelData(combo, table, cell);
    EXPECT_EQ(table->FieldValue("RemoteDir"), "custom\\dir\\");
    // Other columns fall back to the grid's default delegate.
    EXPECT_EQ(grid->itemDelegateForIndex(table->index(0, 0)), grid->itemDelegate())
        << "only the RemoteDir column has the pick list";
}

TEST_F(StavroFormTest, ColumnSettingTextsAreReadByFieldName) {
    auto form = Start();
    auto* grid = Find<QTableView>(*form, "dbgDeployConfig");
    struct TCase {
        const char* Setting;
        std::vector<int> Widths;
    };
    const TCase cases[] = {
        {"RemoteDir,90,Platform,60,", {60, 200, 90}}, // any order, missing one 200
        {"platform,75,LOCALDIR,80,", {75, 80, 200}},  // letter case ignored
        {"Platform,50,Platform,70,", {50, 200, 200}}, // the first item counts
        {"Platform,wide,LocalDir,", {200, 200, 200}}, // unusable widths fall back
        {"", {200, 200, 200}},
    };
    for (const TCase& c : cases) {
        // The setter is static and works on any grid passed in. Each case starts from whatever
        // widths the previous case left, and a name that is missing from the text is reset to 200
        // rather than kept.
        TfrmStavro::SetDBGridColumnSetting(grid, c.Setting);
        EXPECT_EQ(ColumnWidths(grid), c.Widths) << c.Setting;
    }
    grid->setColumnWidth(1, 333);
    // The getter writes every column in column order with its current width, whatever order the
    // text it last read used.
    EXPECT_EQ(TfrmStavro::GetDBGridColumnSetting(grid), "Platform,200,LocalDir,333,RemoteDir,200,");
}

// Fills every part of the binding through the window's controls and tables.
void MakeConfigurationInWindow(const TfrmStavro& AForm) {
    // Two rules for two platforms, so that both the rule list and the row order can be checked
    // after the file is reopened.
    auto* rules = AForm.DeployConfigListDataSet();
    rules->AppendRecord({"Android", "libs\\pay\\", "library\\lib\\armeabi-v7a\\"});
    rules->AppendRecord({"iOSDevice64", "ios\\Pay.framework\\", ".\\"});
    auto* variables = AForm.AndroidVariableDataset();
    // The value keeps spaces around it, so the test can show that collecting keeps them and
    // reopening the INI file trims them.
    variables->AppendRecord({"$(AppID)", " wx123 ", "WeChat app id"});
    // A name made of spaces only is dropped when the variables are collected.
    variables->AppendRecord({"   ", "dropped", "a name of spaces only is not saved"});
    Find<QComboBox>(AForm, "edtProjectFilePath")->setEditText("/projects/Demo.dproj");
    Find<QPlainTextEdit>(AForm, "memAndroidJars")->setPlainText("libs\\a.jar\nlibs\\b.jar");
    Find<QPlainTextEdit>(AForm, "memAndroidAars")->setPlainText("libs\\c.aar");
    Find<QPlainTextEdit>(AForm, "memAndroidUsersPermissions")
        ->setPlainText("android.permission.INTERNET\n");
    Find<QPlainTextEdit>(AForm, "memAndroidApplicationChildNodes")
        ->setPlainText("<activity android:name=\"x\"/>");
    Find<QPlainTextEdit>(AForm, "memIOSPlistRootNodes")
        ->setPlainText("<key>k</key>\n<string>v</string>");
    Find<QLineEdit>(AForm, "edtIOSLinkerOptions")->setText("-ObjC -lz");
}

TEST_F(StavroFormTest, ConfigurationMadeInTheWindowSurvivesSaveAndOpen) {
    const QString file = Path("pay");
    {
        auto form = Start();
        MakeConfigurationInWindow(*form);
        // The name is queued before the click; the save dialog takes it without showing anything.
        TFileDialog::SetNextFileName(file);
        Click(*form, "btnSaveConfig");
        // Saving adds the default .ini extension to a name given without one.
        EXPECT_EQ(form->CurrentConfigFileName(), file + ".ini") << "default extension added";
        EXPECT_EQ(Find<QComboBox>(*form, "cmbConfigFilePath")->currentText(), file + ".ini");
        EXPECT_EQ(Find<QComboBox>(*form, "cmbConfigFilePath")->count(), 0)
            << "saving leaves the recent list alone";
        // Collecting the rules walks the table with its cursor and leaves it at 2, one past the
        // last of the two rows.
        EXPECT_EQ(form->DeployConfigListDataSet()->Cursor(), 2) << "walked past the last row";
        const TConfigVariableList& collected = *form->ProjectConfig().FAndroidVariableList;
        ASSERT_EQ(collected.Count(), 1) << "a name of spaces only is skipped";
        EXPECT_EQ(collected.Items(0)->Value, " wx123 ") << "collected untrimmed";

        // The second save asks nothing: with no queued answer a dialog would cancel.
        Find<QLineEdit>(*form, "edtIOSLinkerOptions")->setText("-ObjC");
        // This save reuses the current file name, so no answer needs to be queued.
        Click(*form, "btnSaveConfig");
        TProjectConfig saved;
        // The file is read back through TProjectConfig directly, bypassing the window, to check
        // what the second save wrote.
        saved.LoadFromINI((file + ".ini").toStdString());
        EXPECT_EQ(saved.FIOSLinkerOptions, "-ObjC");
        ASSERT_EQ(saved.FAndroidVariableList->Count(), 1);
    }

    auto form = Start();
    TFileDialog::SetNextFileName(file + ".ini");
    Click(*form, "btnOpenConfig");
    EXPECT_EQ(form->CurrentConfigFileName(), file + ".ini");
    // Opening also restores the project path stored in the configuration file.
    EXPECT_EQ(Find<QComboBox>(*form, "edtProjectFilePath")->currentText(), "/projects/Demo.dproj");
    EXPECT_EQ(Rows(form->DeployConfigListDataSet()),
              (QStringList{"Android|libs\\pay\\|library\\lib\\armeabi-v7a\\",
                           "iOSDevice64|ios\\Pay.framework\\|.\\"}));
    // After a load the rule table's cursor is back on row 0, unlike after a save.
    EXPECT_EQ(form->DeployConfigListDataSet()->Cursor(), 0) << "cursor on the first row";
    EXPECT_EQ(Rows(form->AndroidVariableDataset()), (QStringList{"$(AppID)|wx123|WeChat app id"}))
        << "the INI file trims values as Windows does";
    EXPECT_EQ(Find<QPlainTextEdit>(*form, "memAndroidJars")->toPlainText(),
              "libs\\a.jar\nlibs\\b.jar");
    EXPECT_EQ(Find<QPlainTextEdit>(*form, "memAndroidAars")->toPlainText(), "libs\\c.aar");
    EXPECT_EQ(Find<QPlainTextEdit>(*form, "memAndroidUsersPermissions")->toPlainText(),
              "android.permission.INTERNET");
    EXPECT_EQ(Find<QPlainTextEdit>(*form, "memAndroidApplicationChildNodes")->toPlainText(),
              "<activity android:name=\"x\"/>");
    EXPECT_EQ(Find<QPlainTextEdit>(*form, "memIOSPlistRootNodes")->toPlainText(),
              "<key>k</key>\n<string>v</string>");
    EXPECT_EQ(Find<QLineEdit>(*form, "edtIOSLinkerOptions")->text(), "-ObjC");
    // The history file holds one path per line, each ending in CR LF, written as UTF-8.
    EXPECT_EQ(FileBytes("ConfigHistory.txt"), (file + ".ini\r\n").toUtf8());

    // A new configuration empties the editors; the variables stay for the next save.
    Click(*form, "btnNewConfig");
    EXPECT_TRUE(form->CurrentConfigFileName().isEmpty());
    EXPECT_EQ(Find<QComboBox>(*form, "cmbConfigFilePath")->currentText(), "");
    EXPECT_EQ(Find<QComboBox>(*form, "edtProjectFilePath")->currentText(), "");
    EXPECT_EQ(form->DeployConfigListDataSet()->rowCount(), 0);
    EXPECT_EQ(Find<QPlainTextEdit>(*form, "memAndroidJars")->toPlainText(), "");
    EXPECT_EQ(Find<QLineEdit>(*form, "edtIOSLinkerOptions")->text(), "");
    // The variables table keeps its one collected row through a new configuration.
    EXPECT_EQ(form->AndroidVariableDataset()->rowCount(), 1);
    // The project's rule list is emptied together with the grid.
    EXPECT_EQ(form->ProjectConfig().FDeployConfigList->Count(), 0);
}

TEST_F(StavroFormTest, RecentConfigurationsMoveToTheTop) {
    TProjectConfig config;
    config.FIOSLinkerOptions = "-a";
    // The two files differ only in their linker options, so the value shown tells which file was
    // loaded.
    config.SaveToINI(Path("a.ini").toStdString());
    config.FIOSLinkerOptions = "-b";
    config.SaveToINI(Path("b.ini").toStdString());

    auto form = Start();
    auto* box = Find<QComboBox>(*form, "cmbConfigFilePath");
    form->LoadConfigFile(Path("a.ini"));
    form->LoadConfigFile(Path("b.ini"));
    // Each load puts its file first in the box and rewrites the history file in the same order.
    EXPECT_EQ(Items(box), (QStringList{Path("b.ini"), Path("a.ini")}));
    EXPECT_EQ(FileBytes("ConfigHistory.txt"),
              (Path("b.ini") + "\r\n" + Path("a.ini") + "\r\n").toUtf8());

    // Already first: neither the list nor the file is touched.
    QFile::remove(Path("ConfigHistory.txt"));
    // Loading the file that is already first must not rewrite the history; the file was removed
    // beforehand so that any write would show.
    form->LoadConfigFile(Path("b.ini"));
    EXPECT_FALSE(QFile::exists(Path("ConfigHistory.txt")));

    // Picking an item in the box opens it and moves it up.
    emit box->activated(1);
    EXPECT_EQ(form->CurrentConfigFileName(), Path("a.ini"));
    EXPECT_EQ(Find<QLineEdit>(*form, "edtIOSLinkerOptions")->text(), "-a");
    EXPECT_EQ(Items(box), (QStringList{Path("a.ini"), Path("b.ini")}));
    EXPECT_EQ(box->currentText(), Path("a.ini"));

    // The history is read back at the next start, with the box's text empty.
    form.reset();
    form = Start();
    box = Find<QComboBox>(*form, "cmbConfigFilePath");
    EXPECT_EQ(Items(box), (QStringList{Path("a.ini"), Path("b.ini")}));
    EXPECT_EQ(box->currentText(), "");
}

TEST_F(StavroFormTest, OpeningAMissingConfigurationShowsTheErrorAndKeepsTheEditors) {
    auto form = Start();
    Find<QLineEdit>(*form, "edtIOSLinkerOptions")->setText("-kept");
    const QString missing = Path("missing.ini");
    TFileDialog::SetNextFileName(missing);
    Click(*form, "btnOpenConfig");
    // The message is compared to the whole text, quoted file name included.
    EXPECT_EQ(TMessageDialog::ShownMessages(), QStringList{"'" + missing + "' is not exist"});
    // The missing file still becomes the current file and enters the recent list, while the
    // editors keep their values.
    EXPECT_EQ(form->CurrentConfigFileName(), missing);
    EXPECT_EQ(Items(Find<QComboBox>(*form, "cmbConfigFilePath")), QStringList{missing});
    EXPECT_EQ(Find<QLineEdit>(*form, "edtIOSLinkerOptions")->text(), "-kept");

    // Still usable: a cancelled dialog changes nothing.
    Click(*form, "btnOpenConfig");
    EXPECT_EQ(form->CurrentConfigFileName(), missing);
}

TEST_F(StavroFormTest, ProjectChosenTwiceStaysOnceAtTheTop) {
    // Each line of the history file, ending in CR LF, becomes one box item, in file order.
    WriteFile("ProjectHistory.txt", "/p/Old.dproj\r\n/p/Two.dproj\r\n");
    auto form = Start();
    auto* box = Find<QComboBox>(*form, "edtProjectFilePath");
    EXPECT_EQ(Items(box), (QStringList{"/p/Old.dproj", "/p/Two.dproj"}));
    EXPECT_EQ(box->currentText(), "");

    TFileDialog::SetNextFileName("/p/Two.dproj");
    Click(*form, "btnSelectProject");
    // The same project is chosen a second time; it must stay a single entry, moved to the top.
    TFileDialog::SetNextFileName("/p/Two.dproj");
    Click(*form, "btnSelectProject");
    EXPECT_EQ(Items(box), (QStringList{"/p/Two.dproj", "/p/Old.dproj"}));
    EXPECT_EQ(box->currentText(), "/p/Two.dproj");
    // The history file is rewritten in the box's new order.
    EXPECT_EQ(FileBytes("ProjectHistory.txt"), "/p/Two.dproj\r\n/p/Old.dproj\r\n");

    // Nothing is queued, so the dialog cancels and the box keeps both its items and its text.
    Click(*form, "btnSelectProject"); // cancelled
    EXPECT_EQ(Items(box).size(), 2);
    EXPECT_EQ(box->currentText(), "/p/Two.dproj");
}

TEST_F(StavroFormTest, ProjectCheckNamesWhatIsWrongInTheCurrentLanguage) {
    WriteFile("Demo.dproj", "<Project/>");
    auto form = Start();
    // ChangeLanguage switches the language of the messages while the window is running.
    form->ChangeLanguage(lkEN);
    auto* box = Find<QComboBox>(*form, "edtProjectFilePath");
    struct TCase {
        QString Project;
        bool Result;
        QStringList Messages;
    };
    // The three cases cover an empty box, a path that does not exist, and an existing project,
    // which passes with no message.
    const TCase cases[] = {
        {"", false, {"Please select project file"}},
        {Path("Nope.dproj"), false, {"Project file is not exist"}},
        {Path("Demo.dproj"), true, {}},
    };
    for (const TCase& c : cases) {
        // Messages are cleared for each case, so each one compares only its own output.
        TMessageDialog::ClearShownMessages();
        box->setEditText(c.Project);
        EXPECT_EQ(form->CheckProjectFileIsExist(), c.Result) << c.Project.toStdString();
        EXPECT_EQ(TMessageDialog::ShownMessages(), c.Messages) << c.Project.toStdString();
    }
    // In the other language, the empty-box case shows its message in that language.
    form->ChangeLanguage(lkZH);
    box->setEditText("");
    TMessageDialog::ClearShownMessages();
    form->CheckProjectFileIsExist();
    EXPECT_EQ(TMessageDialog::ShownMessages(), QStringList{"请选择工程文件"});
}

TEST_F(StavroFormTest, LanguageSwitchChangesAllCaptionsAndBack) {
    auto form = Start();
    // This tab's caption is checked to be the same text in both languages.
    const QString fixedTab = "批量配置工程所需要的SDK";
    auto check = [&](TLangKind ALang) {
        int found = 0;
        // An entry with an empty object name stands for the window title; every other entry names
        // a control.
        for (const TCaptionBinding& binding : CaptionTable) {
            const QString expected =
                QString::fromUtf8((*binding.Texts)[ALang].data(), (*binding.Texts)[ALang].size());
            if (binding.ObjectName.empty()) {
                EXPECT_EQ(form->windowTitle(), expected);
                ++found;
                continue;
            }
            const char* name = binding.ObjectName.data();
            // A name that no widget in the window has is not counted; found must reach 54 over the
            // table.
            if (auto* widget = Find<QWidget>(*form, name)) {
                EXPECT_EQ(CaptionOf(widget), expected) << name;
                ++found;
            }
        }
        EXPECT_EQ(found, 54);
        // These four captions stay the same in both languages, so they are checked after each
        // switch.
        EXPECT_EQ(CaptionOf(Find<QWidget>(*form, "TabSheet1")), fixedTab);
        EXPECT_EQ(CaptionOf(Find<QWidget>(*form, "tsWeiXinJar")), "生成Jar");
        EXPECT_EQ(CaptionOf(Find<QWidget>(*form, "pnlLogCaption")), "Messages");
        EXPECT_EQ(CaptionOf(Find<QWidget>(*form, "chkGenerateAndroid64AAR")), "64位Android");
    };
    // Clicking the second radio button switches to English and also sets the global LangKind.
    Find<QRadioButton>(*form, "RadioButton2")->click();
    EXPECT_EQ(LangKind, lkEN);
    EXPECT_EQ(form->windowTitle(), "Stavro Tools For SDK");
    EXPECT_EQ(CaptionOf(Find<QWidget>(*form, "tsDeployConfig")), "Deployment");
    check(lkEN);
    Find<QRadioButton>(*form, "RadioButton1")->click();
    EXPECT_EQ(LangKind, lkZH);
    EXPECT_EQ(CaptionOf(Find<QWidget>(*form, "btnSaveConfig")), "保存配置文件");
    check(lkZH);
}

TEST_F(StavroFormTest, StartCaptionsFollowTheStartLanguage) {
    // The language is set before the window is built, so its captions start in that language.
    LangKind = lkEN;
    auto form = Start();
    EXPECT_EQ(form->windowTitle(), "Stavro Tools For SDK");
    EXPECT_EQ(CaptionOf(Find<QWidget>(*form, "btnNewConfig")), "New Config");
}

TEST_F(StavroFormTest, MessagePaneGetsOneLinePerMessage) {
    auto form = Start();
    // The log function is free-standing and called here with a null sender; its lines still reach
    // the window's pane.
    DoDeployConfigLog(nullptr, "first message");
    DoDeployConfigLog(nullptr, "second message");
    // With a tool name the line reads tool:output, as in aapt:done; with an empty tool name it is
    // the output alone.
    form->DoGetCommandLineOutput("aapt package", "aapt", "done");
    form->DoGetCommandLineOutput("javac", "", "plain output");
    EXPECT_EQ(Find<QPlainTextEdit>(*form, "memLog")->toPlainText(),
              "first message\nsecond message\naapt:done\nplain output");

    form.reset();
    // Logging after the window is destroyed must not reach it; the test passes if nothing crashes.
    DoDeployConfigLog(nullptr, "after the window is gone"); // must not reach a dead window
}

TEST_F(StavroFormTest, ErrorsShowTheCriticalIconAndNotesTheInformationIcon) {
    LangKind = lkEN;
    auto form = Start();
    // A command's error: a configuration that is not there.
    TFileDialog::SetNextFileName(Path("missing.ini"));
    Click(*form, "btnOpenConfig");
    // Errors are recorded apart from plain messages; the failed open adds exactly one.
    ASSERT_EQ(TMessageDialog::ShownErrors().size(), 1);
    EXPECT_TRUE(TMessageDialog::ShownErrors()[0].contains("missing.ini"));
    // A note: the project check.
    Click(*form, "btnProcessDeployConfig");
    EXPECT_EQ(TMessageDialog::ShownMessages().last(), "Please select project file");
    EXPECT_EQ(TMessageDialog::ShownErrors().size(), 1);
    // The engine shows a box only for a failure, also from a worker thread.
    ShowMessageBox("engine failure");
    std::atomic<bool> done = false;
    // The main thread keeps processing events until the worker sets done, so a box the worker
    // passes to the GUI thread can be handled; join then only waits for a finished thread.
    std::thread worker([&done] {
        ShowMessageBox("worker failure");
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents();
    worker.join();
    EXPECT_EQ(TMessageDialog::ShownErrors(),
              (QStringList{TMessageDialog::ShownErrors()[0], "engine failure", "worker failure"}));

    // MakeBox builds a box without showing it, so its icon and title can be read.
    const auto error =
        TMessageDialog::MakeBox(form.get(), TMessageDialog::TKind::Error, QStringLiteral("x"));
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->windowTitle(), "Stavro Tools For SDK");
    const auto note =
        TMessageDialog::MakeBox(form.get(), TMessageDialog::TKind::Note, QStringLiteral("x"));
    EXPECT_EQ(note->icon(), QMessageBox::Information);
    EXPECT_EQ(note->windowTitle(), "Stavro Tools For SDK");
}

} // namespace
} // namespace velto
