/*
 * Checks how TProjectConfig writes and reads its INI file and how the config-model helpers behave.
 * SaveToINI is pinned to exact CRLF bytes. LoadFromINI is tested for round trips, trimming,
 * dropped empty entries, capped indexes, out-of-order sections and failures that leave both the
 * object and the file as they were. The remaining tests cover variable substitution order, case
 * rules of the lookups, the default lists and the DoDeployConfigLog channel with and without a
 * listener.
 */
#include "deployment/project_config.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/ini_file.h"
#include "support/debugger_capture.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Builds a deploy rule with only Platform_, LocalDir and RemoteDir set; the unique_ptr hands
// ownership to whichever list it is added to.
std::unique_ptr<TDeployConfig> Rule(const std::string& APlatform, const std::string& ALocal,
                                    const std::string& ARemote) {
    auto rule = std::make_unique<TDeployConfig>();
    rule->Platform_ = APlatform;
    rule->LocalDir = ALocal;
    rule->RemoteDir = ARemote;
    return rule;
}

// Desc defaults to empty so tests that do not care about the description can leave it out.
std::unique_ptr<TConfigVariable> Variable(const std::string& AName, const std::string& AValue,
                                          const std::string& ADesc = "") {
    auto v = std::make_unique<TConfigVariable>();
    v->Name = AName;
    v->Value = AValue;
    v->Desc = ADesc;
    return v;
}

// The expected bytes fix the whole layout. Plain keys come before any section, and the "-=",
// "--=", "---=" lines sit between LastProjectFilePath and IOSLinkerOptions. String lists use
// 0-based keys, and variables use NameN/ValueN/DescN. Leading spaces are written verbatim, and an
// empty list such as FAndroidAarList writes no section at all.
TEST(ProjectConfigIni, SavesTheLayoutTheIdeToolsExpect) {
    TempDir dir;
    TProjectConfig config;
    config.FLastProjectFilePath = "C:\\work\\App.dproj";
    config.FDeployConfigList->Add(Rule("Android", "sdk\\pay\\res\\", "res\\"));
    // The empty second jar is still written as "1=" on save; only loading drops empty entries.
    config.FAndroidJarList = {"sdk\\pay\\pay.jar", ""};
    config.FAndroidVariableList->Add(Variable("$(AppId)", "wx123", "微信 AppID"));
    config.FAndroidUsersPermissions = {"<uses-permission android:name=\"android.permission.INTERNET\"/>"};
    config.FIOSPlistRootNodes = {"    <key>LSApplicationQueriesSchemes</key>"};
    config.FIOSLinkerOptions = "-framework SystemConfiguration";
    config.SaveToINI(dir.File("pay.ini"));

    EXPECT_EQ(ReadBytes(dir.File("pay.ini")),
              "LastProjectFilePath=C:\\work\\App.dproj\r\n"
              "-=\r\n--=\r\n---=\r\n"
              "IOSLinkerOptions=-framework SystemConfiguration\r\n"
              "[DeployConfigList 0]\r\n"
              "Platform=Android\r\nLocalDir=sdk\\pay\\res\\\r\nRemoteDir=res\\\r\n"
              "[AndroidJar]\r\n0=sdk\\pay\\pay.jar\r\n1=\r\n"
              "[AndroidVariable]\r\nName0=$(AppId)\r\nValue0=wx123\r\nDesc0=微信 AppID\r\n"
              "[AndroidUsersPermissions]\r\n"
              "0=<uses-permission android:name=\"android.permission.INTERNET\"/>\r\n"
              "[IOSPlistRootNodes]\r\n0=    <key>LSApplicationQueriesSchemes</key>\r\n");
}

// On load, an all-empty rule survives, but empty list strings and variables with an empty Name are
// dropped, and leading whitespace is trimmed (the plist node loses its four spaces). Non-ASCII
// text in paths and descriptions comes back unchanged.
TEST(ProjectConfigIni, RoundTripTrimsDropsEmptiesAndKeepsChinese) {
    TempDir dir;
    TProjectConfig config;
    config.FLastProjectFilePath = "C:\\项目\\App.dproj";
    config.FDeployConfigList->Add(Rule("Android", "sdk\\pay\\res\\", "res\\"));
    config.FDeployConfigList->Add(Rule("", "", ""));
    config.FAndroidAarList = {"", "a.aar", ""};
    config.FAndroidVariableList->Add(Variable("", "dropped"));
    config.FAndroidVariableList->Add(Variable("PKG", "com.example", "包名"));
    config.FAndroidApplicationChildNodes = {"", ""};
    config.FIOSPlistRootNodes = {"    <string>indented</string>"};
    config.SaveToINI(dir.File("c.ini"));

    TProjectConfig loaded;
    // Prefilled so the test shows that LoadFromINI replaces lists absent from the file with empty
    // ones rather than keeping or appending.
    loaded.FAndroidJarList = {"replaced"};
    loaded.LoadFromINI(dir.File("c.ini"));
    EXPECT_EQ(loaded.FLastProjectFilePath, "C:\\项目\\App.dproj");
    ASSERT_EQ(loaded.FDeployConfigList->Count(), 2);
    EXPECT_EQ(loaded.FDeployConfigList->Items(0)->LocalDir, "sdk\\pay\\res\\");
    EXPECT_EQ(loaded.FDeployConfigList->Items(1)->Platform_, "") << "an empty rule is still a rule";
    EXPECT_TRUE(loaded.FAndroidJarList.empty());
    EXPECT_EQ(loaded.FAndroidAarList, TStringList{"a.aar"});
    ASSERT_EQ(loaded.FAndroidVariableList->Count(), 1);
    EXPECT_EQ(loaded.FAndroidVariableList->Items(0)->Desc, "包名");
    EXPECT_TRUE(loaded.FAndroidApplicationChildNodes.empty());
    EXPECT_EQ(loaded.FIOSPlistRootNodes, TStringList{"<string>indented</string>"});
}

// Reading stops at fixed indexes: 150 jars saved come back as keys 0..100 (101 items, last
// "j100.jar"), and 450 permissions come back as 401.
TEST(ProjectConfigIni, IndexLimitsAndGaps) {
    TempDir dir;
    TProjectConfig config;
    for (int i = 0; i < 150; ++i)
        config.FAndroidJarList.push_back("j" + std::to_string(i) + ".jar");
    for (int i = 0; i < 450; ++i)
        config.FAndroidUsersPermissions.push_back("p" + std::to_string(i));
    config.SaveToINI(dir.File("c.ini"));
    TProjectConfig loaded;
    loaded.LoadFromINI(dir.File("c.ini"));
    ASSERT_EQ(loaded.FAndroidJarList.size(), 101u);
    EXPECT_EQ(loaded.FAndroidJarList.back(), "j100.jar");
    EXPECT_EQ(loaded.FAndroidUsersPermissions.size(), 401u);

    // Sections arrive out of order with gaps. Rules are loaded by index (0 before 5), and variable
    // 3 has no Name, so it is dropped while variable 7 is kept with an empty Desc.
    WriteBytes(dir.File("gaps.ini"),
               "[DeployConfigList 5]\r\nPlatform=iOSDevice64\r\n"
               "[DeployConfigList 0]\r\nLocalDir=a\\\r\n"
               "[AndroidVariable]\r\nValue3=v\r\nDesc3=d\r\nName7=N\r\nValue7=V\r\n");
    TProjectConfig gaps;
    gaps.LoadFromINI(dir.File("gaps.ini"));
    ASSERT_EQ(gaps.FDeployConfigList->Count(), 2);
    EXPECT_EQ(gaps.FDeployConfigList->Items(0)->LocalDir, "a\\");
    EXPECT_EQ(gaps.FDeployConfigList->Items(1)->Platform_, "iOSDevice64");
    ASSERT_EQ(gaps.FAndroidVariableList->Count(), 1);
    EXPECT_EQ(gaps.FAndroidVariableList->Items(0)->Name, "N");
    EXPECT_EQ(gaps.FAndroidVariableList->Items(0)->Desc, "");
}

// The second save must replace the file, not merge into it, or sections 1 and 2 of the three-rule
// save would load back as extra rules.
TEST(ProjectConfigIni, SavingOverABiggerConfigurationLeavesNoSurplus) {
    TempDir dir;
    const std::string path = dir.File("c.ini");
    TProjectConfig big;
    for (int i = 0; i < 3; ++i)
        big.FDeployConfigList->Add(Rule("Android", "r" + std::to_string(i), "res\\"));
    big.SaveToINI(path);
    TProjectConfig small;
    small.FDeployConfigList->Add(Rule("iOSDevice64", "only", ".\\"));
    small.SaveToINI(path);
    TProjectConfig loaded;
    loaded.LoadFromINI(path);
    ASSERT_EQ(loaded.FDeployConfigList->Count(), 1);
    EXPECT_EQ(loaded.FDeployConfigList->Items(0)->LocalDir, "only");
}

// Covers three failures: a missing file, a malformed section header, and a value with a line
// break. Each one throws and changes neither the object nor the file on disk.
TEST(ProjectConfigIni, FailuresChangeNothing) {
    TempDir dir;
    TProjectConfig config;
    config.FAndroidJarList = {"kept.jar"};
    try {
        config.LoadFromINI(dir.File("it's missing.ini"));
        FAIL();
    } catch (const EFileNotExist& e) {
        // The message quotes the path and doubles an embedded apostrophe: "it's" appears as
        // "it''s".
        EXPECT_EQ(std::string(e.what()), "'" + dir.File("it''s missing.ini") + "' is not exist");
    }
    WriteBytes(dir.File("bad.ini"), "[AndroidJar]\r\n0=a.jar\r\n[AndroidAar\r\n");
    // The "[AndroidAar" header has no closing bracket, so parsing fails; the jar list afterwards
    // still holds "kept.jar", so a failed load assigns nothing.
    EXPECT_THROW(config.LoadFromINI(dir.File("bad.ini")), EIniFileError);
    EXPECT_EQ(config.FAndroidJarList, TStringList{"kept.jar"});

    // A value the file cannot hold is refused before the old file is touched.
    const std::string path = dir.File("c.ini");
    config.SaveToINI(path);
    const std::string before = ReadBytes(path);
    // CR LF inside a value could not be read back as one INI line, so SaveToINI throws and the
    // bytes read back equal those saved before.
    config.FIOSLinkerOptions = "-framework A\r\n-framework B";
    EXPECT_THROW(config.SaveToINI(path), EIniFileError);
    EXPECT_EQ(ReadBytes(path), before);
}

// Each variable is applied to every line before the next variable is applied. With A→B then B→C,
// "A" ends as "C"; with the order reversed, B→C finds nothing and "A" ends as "B".
TEST(ConfigModel, VariablesAreSubstitutedInListOrder) {
    TConfigVariableList ab;
    ab.Add(Variable("A", "B"));
    ab.Add(Variable("B", "C"));
    TStringList lines = {"A", "xAyA", "none"};
    ProcessConfigVariables(lines, ab);
    EXPECT_EQ(lines, (TStringList{"C", "xCyC", "none"}));

    TConfigVariableList ba;
    ba.Add(Variable("B", "C"));
    ba.Add(Variable("A", "B"));
    lines = {"A"};
    ProcessConfigVariables(lines, ba);
    EXPECT_EQ(lines, TStringList{"B"});

    // A variable with an empty Name changes nothing, so "X" never appears in the output.
    TConfigVariableList empty;
    empty.Add(Variable("", "X"));
    empty.Add(Variable("a", "aa")); // inserted text is not scanned again
    lines = {"a-a"};
    ProcessConfigVariables(lines, empty);
    EXPECT_EQ(lines, TStringList{"aa-aa"});
}

// Matching is case-sensitive, so "COM.PKG" is untouched. Each original "pkg" is replaced once and
// scanning continues after the inserted text, so "pkgpkg" becomes "pkg.pkgpkg.pkg" rather than
// looping.
TEST(ConfigModel, ReplaceStringListIsCaseSensitiveAndDoesNotRescan) {
    TStringList lines = {"com.pkg.wxapi", "COM.PKG", "pkgpkg"};
    ReplaceStringList("pkg", "pkg.pkg", lines);
    EXPECT_EQ(lines, (TStringList{"com.pkg.pkg.wxapi", "COM.PKG", "pkg.pkgpkg.pkg"}));
}

// Pins the case rules of the lookups, which are not all the same. Local names and the platform
// list's FindItemByPlatform ignore case. TDeployFile::FindPlatform, FindItemByRemoteName and
// FindItemByName compare exactly.
TEST(ConfigModel, Lookups) {
    TDeployFileList files;
    auto make = [&](const std::string& ALocal, std::vector<std::pair<std::string, std::string>> AP) {
        auto f = std::make_unique<TDeployFile>();
        f->LocalName = ALocal;
        for (auto& [platform, remote] : AP) {
            auto p = std::make_unique<TDeployFilePlatform>();
            p->Platform_ = platform;
            p->RemoteDir = "res\\";
            p->RemoteName = remote;
            f->Platforms.Add(std::move(p));
        }
        // Add takes ownership of the file and its platforms; make returns whatever Add returns.
        return files.Add(std::move(f));
    };
    make("sdk\\A.xml", {{"Android", "a.xml"}, {"Android64", "a.xml"}});
    make("sdk\\b.xml", {{"Android", "a.xml"}});
    // Raw pointer owned by files; it stays valid while files lives.
    TDeployFile* first = files.Items(0);

    EXPECT_EQ(files.FindItemByLocalName("SDK\\a.XML"), first);
    EXPECT_EQ(files.FindItemByLocalName("none"), nullptr);
    // "res\\a.xml" is RemoteDir joined with RemoteName. Both files match for Android, and the
    // later one in the list is returned.
    EXPECT_EQ(files.FindItemByRemoteName("res\\a.xml", "Android"), files.Items(1)) << "the last";
    EXPECT_EQ(files.FindItemByRemoteName("res\\a.xml", "Android64"), first);
    EXPECT_EQ(files.FindItemByRemoteName("res\\A.xml", "Android"), nullptr);
    EXPECT_EQ(first->Platforms.FindItemByPlatform("android"), first->Platforms.Items(0));
    EXPECT_EQ(first->FindPlatform("android"), nullptr);
    EXPECT_EQ(first->FindPlatform("Android64"), first->Platforms.Items(1));
    EXPECT_EQ(first->PlatformsCommaText(), "Android,Android64");
    // A file with no platforms gives an empty string, not a lone comma.
    EXPECT_EQ(TDeployFile().PlatformsCommaText(), "");
    // An index past the end yields nullptr instead of throwing.
    EXPECT_EQ(files.Items(5), nullptr);

    TConfigVariableList vars;
    vars.Add(Variable("Pkg", "x"));
    EXPECT_NE(vars.FindItemByName("Pkg"), nullptr);
    EXPECT_EQ(vars.FindItemByName("pkg"), nullptr);
}

// The framework list has 36 entries and holds both "AudioToolbox" (index 7) and "AudioToolBox"
// (index 21), so the list is compared case-sensitively, entry by entry.
TEST(ConfigModel, DefaultListsAndMessageChannel) {
    EXPECT_EQ(GlobalDeployConfigRemoteDirList.size(), 10u);
    EXPECT_EQ(GlobalDeployConfigRemoteDirList.front(), "StartUp\\Documents\\");
    ASSERT_EQ(GlobalIOSFrameworkList.size(), 36u);
    EXPECT_EQ(GlobalIOSFrameworkList[7], "AudioToolbox");
    EXPECT_EQ(GlobalIOSFrameworkList[21], "AudioToolBox");
    EXPECT_EQ(GlobalIOSFrameworkList.back(), "PhotosUI");
    EXPECT_EQ(GlobalIOSDylibList, (TStringList{"libicucore.tbd", "libresolv.tbd"}));

    // With VELTOSDK_DEBUG set to "1", every log line also goes to the debugger output as "
    // Method:<text>\n", whether or not a listener is set.
    test::ScopedEnv debug("VELTOSDK_DEBUG", "1");
    test::DebuggerCapture debugger;
    DoDeployConfigLog(nullptr, "no listener");
    std::vector<std::string> heard;
    OnDeployConfigLog = [&](TObject* Sender, const std::string& ALog) {
        EXPECT_EQ(Sender, nullptr);
        heard.push_back(ALog);
    };
    DoDeployConfigLog(nullptr, "with listener");
    // Cleared before heard goes out of scope so the global callback never holds a dangling
    // reference into this test.
    OnDeployConfigLog = nullptr;
    const std::string debugged = debugger.Stop();
    EXPECT_NE(debugged.find("  Method:no listener\n"), std::string::npos) << debugged;
    EXPECT_NE(debugged.find("  Method:with listener\n"), std::string::npos) << debugged;
    EXPECT_EQ(heard, std::vector<std::string>{"with listener"});
}

} // namespace
} // namespace velto
