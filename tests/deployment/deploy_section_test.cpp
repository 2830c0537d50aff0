// Deploy rules expanded into Deployment entries, and those entries written into and read back
// from a project file.


#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/lang.h"
#include "common/platform/message_box.h"
#include "common/strings.h"
#include "deployment/config_model.h"
#include "deployment/deploy_paths.h"
#include "deployment/project_config.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::FileIdentityOf;
using test::ReadBytes;
using test::TFileIdentity;
using test::TempDir;
using test::WriteBytes;

// The UTF-8 byte order mark, put before every project that Dproj builds.
const std::string Bom = "\xEF\xBB\xBF";

// Reads the fixture afresh on each call, so a test may compare against the original bytes after
// saving a copy of them.
std::string DemoAppBytes() {
    return ReadBytes(fs::path(VELTOSDK_FIXTURES_DIR) / "projects" / "DemoApp.dproj");
}

// Message boxes and the message channel recorded, the language pinned; everything global is
// put back afterwards, whatever the test did.
class DeploySectionTest : public ::testing::Test {
protected:
    // Boxes and Logs are references into Messages, declared after it, so the recorder is
    // constructed before they bind to its vectors.
    test::TMessageRecorder Messages;
    std::vector<std::string>& Boxes = Messages.Boxes;
    std::vector<std::string>& Logs = Messages.Channel;
};

// Builds a deploy rule from a platform, a local file or folder, and a remote folder. Every other
// field of TDeployConfig keeps its default.
std::unique_ptr<TDeployConfig> Rule(const std::string& APlatform, const std::string& ALocal,
                                    const std::string& ARemote) {
    auto rule = std::make_unique<TDeployConfig>();
    rule->Platform_ = APlatform;
    rule->LocalDir = ALocal;
    rule->RemoteDir = ARemote;
    return rule;
}

struct TPlatformSpec {
    std::string Name, RemoteDir, RemoteName, Overwrite, Enabled;
};

// Builds one entry owned by the caller, copying each platform's strings as given. Class defaults
// to "File", as the save writes it for new entries.
std::unique_ptr<TDeployFile> Entry(const std::string& ALocalName,
                                   const std::vector<TPlatformSpec>& APlatforms,
                                   const std::string& AClass = "File") {
    auto file = std::make_unique<TDeployFile>();
    file->LocalName = ALocalName;
    file->Class_ = AClass;
    for (const auto& p : APlatforms) {
        auto platform = std::make_unique<TDeployFilePlatform>();
        platform->Platform_ = p.Name;
        platform->RemoteDir = p.RemoteDir;
        platform->RemoteName = p.RemoteName;
        platform->Overwrite = p.Overwrite;
        platform->Enabled = p.Enabled;
        file->Platforms.Add(std::move(platform));
    }
    return file;
}

// One line per entry, every field visible, so a mismatch shows what differs.
std::vector<std::string> Describe(const TDeployFileList& AList) {
    std::vector<std::string> out;
    for (const TDeployFile* f : AList) {
        // Configuration is printed even though Entry never sets it, so loaded entries show their
        // Configuration attribute and previews show it empty.
        std::string s = f->LocalName + " class=" + f->Class_ + " config=" + f->Configuration;
        for (const TDeployFilePlatform* p : f->Platforms)
            s += " | " + p->Platform_ + ": " + p->RemoteDir + " + " + p->RemoteName +
                 " overwrite=" + p->Overwrite + " enabled=" + p->Enabled;
        out.push_back(s);
    }
    return out;
}

// Files below a folder, relative, '/'-separated, sorted.
std::vector<std::string> FilesBelow(const fs::path& ADir) {
    std::vector<std::string> out;
    // recursive_directory_iterator also enters subfolders. lexically_relative and generic_string
    // give paths such as "sdk/pay/res/values/strings_pay.xml" on every platform.
    for (const auto& e : fs::recursive_directory_iterator(ADir))
        if (e.is_regular_file())
            out.push_back(e.path().lexically_relative(ADir).generic_string());
    // Sorting makes the result independent of the order in which the file system lists entries.
    std::sort(out.begin(), out.end());
    return out;
}

// Turns a Windows-style relative path from a test case into one the file system accepts everywhere
// and that compares with FilesBelow's output. For example, "sdk\pay\res\" becomes "sdk/pay/res/".
std::string Native(std::string APath) {
    std::replace(APath.begin(), APath.end(), '\\', '/');
    return APath;
}

// What tells a file that was rewritten from one left alone: an atomic save makes a new inode.
struct TFileStamp {
    TFileIdentity Identity;
    std::string Bytes;
    // Equal stamps need the same identity and the same bytes, so a save that rewrites a file with
    // identical content still shows up as different.
    bool operator==(const TFileStamp&) const = default;
};

// Google Test uses PrintTo to print a stamp in failure messages. It prints the byte count instead
// of the bytes.
void PrintTo(const TFileStamp& AStamp, std::ostream* AOut) {
    *AOut << "file " << AStamp.Identity.Id << ", mtime " << AStamp.Identity.Modified << ", "
          << AStamp.Bytes.size() << " bytes";
}

// Identity is read before the bytes, both from the same path.
TFileStamp Stamp(const std::string& APath) { return {FileIdentityOf(APath), ReadBytes(APath)}; }

// The search resumes past the inserted text, so a replacement that contains AFrom is not replaced
// again. The damage cases rely on replacing every match: "ProjectExtensions>" is replaced in both
// the start tag and the end tag, which keeps the XML well formed.
std::string ReplaceAll(std::string AText, const std::string& AFrom, const std::string& ATo) {
    for (size_t at = 0; (at = AText.find(AFrom, at)) != std::string::npos; at += ATo.size())
        AText.replace(at, AFrom.size(), ATo);
    return AText;
}

// A small project in DemoApp's shape; ALines stand inside BorlandProject.
std::string Dproj(const std::vector<std::string>& ALines) {
    // The lines have no XML declaration. They are joined with CRLF after the BOM, in the same
    // layout DemoApp uses.
    TStringList lines = {
        "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">",
        "    <PropertyGroup>",
        "        <ProjectVersion>19.5</ProjectVersion>",
        "    </PropertyGroup>",
        "    <ProjectExtensions>",
        "        <BorlandProject>",
    };
    lines.insert(lines.end(), ALines.begin(), ALines.end());
    lines.insert(lines.end(),
                 {"        </BorlandProject>", "    </ProjectExtensions>", "</Project>"});
    return Bom + JoinLinesCRLF(lines);
}

// Concatenates the parts in order, so a test can assemble a section from named groups of lines.
std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> AParts) {
    std::vector<std::string> out;
    for (const auto& part : AParts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Preview

using DeploySectionPreview = DeploySectionTest;

// Four rules: a file rule, a relative folder rule, an absolute folder outside the project and a
// file rule whose platform is written in lower case. Together they must expand into entries in the
// order of the rules.
TEST_F(DeploySectionPreview, FileAndFolderRulesExpandToEntries) {
    TempDir dir;
    WriteBytes(dir.Path() / "proj" / "libs" / "pay.jar", "j");
    WriteBytes(dir.Path() / "proj" / "assets" / "a.txt", "a");
    WriteBytes(dir.Path() / "proj" / "assets" / "sub" / "b.txt", "b");
    // Apart, as one folder cannot hold both names where file names ignore case.
    WriteBytes(dir.Path() / "proj" / "assets" / "sub" / "Thumbs.db", "t");
    // Only assets\thumbs.db appears in the expected list, and sub\Thumbs.db does not.
    WriteBytes(dir.Path() / "proj" / "assets" / "thumbs.db", "t");
    // This folder lies beside the project folder, so its entry's LocalName is relative and begins
    // with "..\".
    WriteBytes(dir.Path() / "shared" / "lib" / "libx.so", "x");

    TDeployConfigList rules;
    rules.Add(Rule("iOSDevice64", "libs\\pay.jar", ".\\"));
    rules.Add(Rule("Android", "assets\\", ".\\assets\\internal\\"));
    rules.Add(Rule("Android64", dir.File("shared") + "/lib/", "library\\lib\\arm64-v8a\\"));
    rules.Add(Rule("android", "libs\\pay.jar", "library\\"));
    // The project path gives the folder that relative LocalDirs are resolved against.
    ASSERT_TRUE(rules.GeneratePreviewDeployFileList(dir.File("proj/App.dproj")));

    const std::vector<std::string> expected = {
        "libs\\pay.jar class=File config= | iOSDevice64: .\\ + pay.jar overwrite=False enabled=",
        "assets\\a.txt class=File config="
        " | Android: .\\assets\\internal\\ + a.txt overwrite=False enabled="
        " | Android64: .\\assets\\internal\\ + a.txt overwrite=False enabled=true",
        "assets\\sub\\b.txt class=File config="
        " | Android: .\\assets\\internal\\sub\\ + b.txt overwrite=False enabled="
        " | Android64: .\\assets\\internal\\sub\\ + b.txt overwrite=False enabled=true",
        "assets\\thumbs.db class=File config="
        " | Android: .\\assets\\internal\\ + thumbs.db overwrite=False enabled="
        " | Android64: .\\assets\\internal\\ + thumbs.db overwrite=False enabled=true",
        "..\\shared\\lib\\libx.so class=File config="
        " | Android64: library\\lib\\arm64-v8a\\ + libx.so overwrite=False enabled=",
        "libs\\pay.jar class=File config= | android: library\\ + pay.jar overwrite=False enabled=",
    };
    EXPECT_EQ(Describe(rules.PreviewDeployFileList()), expected);
    EXPECT_TRUE(Boxes.empty());

    // The rules keep their expansion; a file rule keeps LocalDir as written.
    EXPECT_EQ(rules.Items(0)->LocalFiles, TStringList{"libs\\pay.jar"});
    EXPECT_EQ(rules.Items(0)->RemoteFiles, TStringList{".\\pay.jar"});

    // A second preview replaces the first.
    ASSERT_TRUE(rules.GeneratePreviewDeployFileList(dir.File("proj/App.dproj")));
    EXPECT_EQ(Describe(rules.PreviewDeployFileList()), expected);
}

// A LocalDir naming an existing folder is expanded as a folder even without a trailing backslash,
// and its subfolder is added to the remote folder.
TEST_F(DeploySectionPreview, FolderWrittenWithoutTrailingBackslash) {
    TempDir dir;
    WriteBytes(dir.Path() / "assets" / "c.txt", "c");
    WriteBytes(dir.Path() / "assets" / "sub" / "d.txt", "d");
    TDeployConfigList rules;
    rules.Add(Rule("iOSDevice64", "assets", ".\\assets\\"));
    ASSERT_TRUE(rules.GeneratePreviewDeployFileList(dir.File("App.dproj")));
    EXPECT_EQ(Describe(rules.PreviewDeployFileList()),
              (std::vector<std::string>{
                  "assets\\c.txt class=File config= | iOSDevice64: .\\assets\\ + c.txt "
                  "overwrite=False enabled=",
                  "assets\\sub\\d.txt class=File config= | iOSDevice64: .\\assets\\sub\\ + d.txt "
                  "overwrite=False enabled=",
              }));
}

// A missing folder and a missing file each raise one message box with the full native path, but
// the preview still succeeds with the rules that resolve. Both languages are checked in turn.
TEST_F(DeploySectionPreview, MissingPathShowsAMessageAndTheOtherRulesStillCount) {
    TempDir dir;
    WriteBytes(dir.Path() / "libs" / "pay.jar", "j");
    for (TLangKind lang : {lkEN, lkZH}) {
        LangKind = lang;
        Boxes.clear();
        TDeployConfigList rules;
        rules.Add(Rule("Android", "sdk\\missing\\", "res\\"));
        rules.Add(Rule("iOSDevice64", "libs\\pay.jar", ".\\"));
        rules.Add(Rule("iOSDevice64", "libs\\gone.a", ".\\"));
        EXPECT_TRUE(rules.GeneratePreviewDeployFileList(dir.File("App.dproj")));
        EXPECT_EQ(Describe(rules.PreviewDeployFileList()),
                  std::vector<std::string>{"libs\\pay.jar class=File config= | iOSDevice64: .\\ + "
                                           "pay.jar overwrite=False enabled="});
        // The prefix follows LangKind, which the loop sets before each run.
        const std::string prefix = lang == lkZH ? "布署文件不存在:" : "File is not exist:";
        // The expected paths are built with the native separator, and the folder's path keeps its
        // trailing separator.
        const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
        EXPECT_EQ(Boxes, (std::vector<std::string>{
                             prefix + dir.Path().string() + sep + "sdk" + sep + "missing" + sep,
                             prefix + dir.Path().string() + sep + "libs" + sep + "gone.a"}));
        // A rule whose path is missing keeps empty expansion lists.
        EXPECT_TRUE(rules.Items(0)->LocalFiles.empty());
        EXPECT_TRUE(rules.Items(0)->RemoteFiles.empty());
    }
}

// A folder that exists but cannot be read makes the preview raise EFileError instead of being
// treated as an empty or missing rule. No message box is shown.
TEST_F(DeploySectionPreview, FolderThatCannotBeReadIsAnErrorNotAnEmptyRule) {
    TempDir dir;
    WriteBytes(dir.Path() / "sdk" / "pay" / "values" / "strings.xml", "s");
#ifndef _WIN32
    // Symbolic links need a privilege on Windows (and Wine has none): there the listing fault
    // below stands for every folder that cannot be read.
    fs::create_directories(dir.Path() / "sdk");
    // The link is named "loop" and points at "loop" relative to its own folder, so resolving it
    // never ends and fails with too_many_symbolic_link_levels.
    fs::create_directory_symlink("loop", dir.Path() / "sdk" / "loop");
    // The message joins the native folder path written with '/' and the system's text for that
    // error code, so it only holds where '/' is the separator.
    const std::string loopMessage =
        "Cannot resolve '" + dir.Path().string() +
        "/sdk/loop/': " + std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
    {
        TDeployConfigList rules;
        rules.Add(Rule("Android", "sdk\\loop\\", "res\\"));
        try {
            rules.GeneratePreviewDeployFileList(dir.File("App.dproj"));
            ADD_FAILURE() << "an unreadable folder passed for a missing one";
        } catch (const EFileError& e) {
            EXPECT_EQ(std::string(e.what()), loopMessage);
        }
    }
#endif
    {
        // The fault reports permission_denied for any folder whose path contains "values" and
        // leaves every other folder alone. The setter returns the fault it replaces, which is
        // restored after the check.
        const TFolderListingFault saved =
            SetFolderListingFaultForTesting([](const std::string& ADir) -> std::error_code {
                if (ADir.find("values") != std::string::npos)
                    return std::make_error_code(std::errc::permission_denied);
                return {};
            });
        TDeployConfigList rules;
        rules.Add(Rule("Android", "sdk\\pay\\", ".\\assets\\"));
        EXPECT_THROW(rules.GeneratePreviewDeployFileList(dir.File("App.dproj")), EFileError);
        SetFolderListingFaultForTesting(saved);
    }
    EXPECT_TRUE(Boxes.empty());
}

// On the first preview, strings.xml is renamed on disk to strings_pay.xml. The entry then deploys
// the new local file under the old remote name, strings.xml, for both Android platforms.
TEST_F(DeploySectionPreview, SdkResourceFileIsRenamedOnDiskAndKeepsItsRemoteName) {
    TempDir dir;
    WriteBytes(dir.Path() / "sdk" / "pay" / "res" / "values" / "strings.xml", "<resources/>");
    TDeployConfigList rules;
    rules.Add(Rule("Android", "sdk\\pay\\res\\", "res\\"));

    ASSERT_TRUE(rules.GeneratePreviewDeployFileList(dir.File("App.dproj")));
    EXPECT_EQ(Describe(rules.PreviewDeployFileList()),
              std::vector<std::string>{
                  "sdk\\pay\\res\\values\\strings_pay.xml class=File config="
                  " | Android: res\\values\\ + strings.xml overwrite=False enabled="
                  " | Android64: res\\values\\ + strings.xml overwrite=False enabled=true"});
    // The rename moves the file rather than copying it, and its content stays the same.
    EXPECT_EQ(FilesBelow(dir.Path()),
              std::vector<std::string>{"sdk/pay/res/values/strings_pay.xml"});
    EXPECT_EQ(ReadBytes(dir.Path() / "sdk/pay/res/values/strings_pay.xml"), "<resources/>");

    // Once renamed, the file stays and its new name is what gets deployed.
    ASSERT_TRUE(rules.GeneratePreviewDeployFileList(dir.File("App.dproj")));
    EXPECT_EQ(Describe(rules.PreviewDeployFileList()),
              std::vector<std::string>{
                  "sdk\\pay\\res\\values\\strings_pay.xml class=File config="
                  " | Android: res\\values\\ + strings_pay.xml overwrite=False enabled="
                  " | Android64: res\\values\\ + strings_pay.xml overwrite=False enabled=true"});
    EXPECT_EQ(FilesBelow(dir.Path()),
              std::vector<std::string>{"sdk/pay/res/values/strings_pay.xml"});
    EXPECT_TRUE(Boxes.empty());
}

// The expected pairs show what is renamed. strings.xml, styles.xml, values.xml and
// stringsandmore.xml get the _pay suffix, in values and values-zh alike. Strings.xml, colors.XML,
// strings.json, strings, my_strings.xml, layout\main.xml, colors_pay.xml and styles_PAY.xml keep
// their names. Each renamed file keeps its first remote name.
TEST_F(DeploySectionPreview, OnlyValuesColorsStringsAndStylesXmlFilesAreRenamed) {
    TempDir dir;
    const fs::path res = dir.Path() / "sdk" / "pay" / "res";
    for (const char* name :
         {"values-zh/strings.xml", "values-zh/styles.xml", "values/colors_pay.xml",
          "values/strings.json", "layout/main.xml", "values/values.xml", "values/Strings.xml",
          "values/colors.XML", "values/styles_PAY.xml", "values/stringsandmore.xml",
          "values/my_strings.xml", "values/strings"})
        WriteBytes(res / name, name);
    TDeployConfigList rules;
    // The rule is for iOSDevice64, and files are still renamed, so the rename does not depend on
    // an Android platform.
    rules.Add(Rule("iOSDevice64", "sdk\\pay\\res\\", "res\\"));
    ASSERT_TRUE(rules.GeneratePreviewDeployFileList(dir.File("App.dproj")));

    std::vector<std::string> pairs;
    // Each pair joins the LocalName with the first platform's remote path. Sorting removes any
    // dependence on the order in which folders are listed.
    for (const TDeployFile* f : rules.PreviewDeployFileList())
        pairs.push_back(f->LocalName + " -> " + f->Platforms.Items(0)->RemoteDir +
                        f->Platforms.Items(0)->RemoteName);
    std::sort(pairs.begin(), pairs.end());
    const std::string l = "sdk\\pay\\res\\";
    EXPECT_EQ(pairs, (std::vector<std::string>{
                         l + "layout\\main.xml -> res\\layout\\main.xml",
                         l + "values-zh\\strings_pay.xml -> res\\values-zh\\strings.xml",
                         l + "values-zh\\styles_pay.xml -> res\\values-zh\\styles.xml",
                         l + "values\\Strings.xml -> res\\values\\Strings.xml",
                         l + "values\\colors.XML -> res\\values\\colors.XML",
                         l + "values\\colors_pay.xml -> res\\values\\colors_pay.xml",
                         l + "values\\my_strings.xml -> res\\values\\my_strings.xml",
                         l + "values\\strings -> res\\values\\strings",
                         l + "values\\strings.json -> res\\values\\strings.json",
                         l + "values\\stringsandmore_pay.xml -> res\\values\\stringsandmore.xml",
                         l + "values\\styles_PAY.xml -> res\\values\\styles_PAY.xml",
                         l + "values\\values_pay.xml -> res\\values\\values.xml",
                     }));
    EXPECT_EQ(FilesBelow(res),
              (std::vector<std::string>{"layout/main.xml", "values-zh/strings_pay.xml",
                                        "values-zh/styles_pay.xml", "values/Strings.xml",
                                        "values/colors.XML", "values/colors_pay.xml",
                                        "values/my_strings.xml", "values/strings",
                                        "values/strings.json", "values/stringsandmore_pay.xml",
                                        "values/styles_PAY.xml", "values/values_pay.xml"}));
    // Each file's content is the name it was first written under, so this shows strings_pay.xml is
    // the moved values-zh/strings.xml.
    EXPECT_EQ(ReadBytes(res / "values-zh/strings_pay.xml"), "values-zh/strings.xml");
}

TEST_F(DeploySectionPreview, SdkNameIsTheFolderBeforeResAndNeedsTwoFoldersBeforeIt) {
    struct TCase {
        const char* LocalDir;
        const char* RemoteDir;
        const char* Expected; // name of values\strings.xml afterwards
    };
    const TCase cases[] = {
        {"sdk\\pay\\res\\", "res\\", "strings_pay.xml"},
        {"sdk\\pay-sdk.lite\\res\\", "res\\", "strings_pay_sdk_lite.xml"},
        {"pay\\res\\", "res\\", "strings.xml"},
        {"sdk\\Pay\\RES\\", "res\\", "strings_Pay.xml"},
        {"vendor\\sdk\\pay\\res\\", "res\\", "strings_pay.xml"},
        {"sdk\\pay\\resources\\", "res\\", "strings.xml"},
        {"sdk\\pay\\res\\", "Res\\", "strings.xml"},
        {"sdk\\pay\\res\\", "res\\values\\", "strings.xml"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Native turns the case's backslashes into separators the file system accepts, so the file
        // ends up at LocalDir\values\strings.xml.
        WriteBytes(dir.Path() / Native(c.LocalDir) / "values" / "strings.xml", "s");
        TDeployConfigList rules;
        rules.Add(Rule("Android", c.LocalDir, c.RemoteDir));
        ASSERT_TRUE(rules.GeneratePreviewDeployFileList(dir.File("App.dproj")));
        const std::string local = std::string(c.LocalDir) + "values\\" + c.Expected;
        ASSERT_EQ(rules.PreviewDeployFileList().Count(), 1) << c.LocalDir;
        EXPECT_EQ(rules.PreviewDeployFileList().Items(0)->LocalName, local)
            << c.LocalDir << " to " << c.RemoteDir;
        // Only the expected name remains on disk, so any rename was a move.
        EXPECT_EQ(FilesBelow(dir.Path()), std::vector<std::string>{Native(local)})
            << c.LocalDir << " to " << c.RemoteDir;
    }

    // An absolute LocalDir names its SDK the same way.
    TempDir dir;
    WriteBytes(dir.Path() / "sdk" / "pay.kit" / "res" / "values" / "colors.xml", "c");
    TDeployConfigList rules;
    // The absolute LocalDir lies inside the project folder, so its LocalName comes out relative,
    // starting at "sdk\".
    rules.Add(Rule("Android", dir.Path().string() + "/sdk/pay.kit/res/", "res\\"));
    ASSERT_TRUE(rules.GeneratePreviewDeployFileList(dir.File("App.dproj")));
    ASSERT_EQ(rules.PreviewDeployFileList().Count(), 1);
    EXPECT_EQ(rules.PreviewDeployFileList().Items(0)->LocalName,
              "sdk\\pay.kit\\res\\values\\colors_pay_kit.xml");
    EXPECT_EQ(FilesBelow(dir.Path()),
              std::vector<std::string>{"sdk/pay.kit/res/values/colors_pay_kit.xml"});
}

#ifdef _WIN32
// Windows keeps file names in UTF-16: every name has its UTF-8 spelling, and the names an old
// zip's code page gave are deployed under it, once.
TEST_F(DeploySectionPreview, NonAsciiFileNamesAreDeployedInUtf8AndNeverDuplicated) {
    TempDir dir;
    const std::string path = dir.File("DemoApp.dproj");
    WriteBytes(path, DemoAppBytes());
    WriteBytes(dir.Path() / "sdk" / "files" / "ok.txt", "o");
    // Wide literals name the files in UTF-16, which the expected entries then spell in UTF-8.
    WriteBytes(dir.Path() / "sdk" / "files" / L"caf\u00E9.txt", "c");
    WriteBytes(dir.Path() / "sdk" / "files" / L"d\u00FC" / "x.txt", "x");

    TProjectConfig config;
    config.FDeployConfigList->Add(Rule("iOSDevice64", "sdk\\files\\", ".\\"));
    // The second run previews and saves the same files again, and the load below must still find
    // one entry per file.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Boxes.clear();
        ASSERT_TRUE(config.FDeployConfigList->GeneratePreviewDeployFileList(path));
        EXPECT_EQ(Describe(config.FDeployConfigList->PreviewDeployFileList()),
                  (std::vector<std::string>{
                      "sdk\\files\\caf\xC3\xA9.txt class=File config= | iOSDevice64: .\\ + "
                      "caf\xC3\xA9.txt overwrite=False enabled=",
                      "sdk\\files\\d\xC3\xBC\\x.txt class=File config= | iOSDevice64: "
                      ".\\d\xC3\xBC\\ + x.txt overwrite=False enabled=",
                      "sdk\\files\\ok.txt class=File config= | iOSDevice64: .\\ + ok.txt "
                      "overwrite=False enabled="}));
        ASSERT_TRUE(config.SaveDeployFileListToProject(
            config.FDeployConfigList->PreviewDeployFileList(), path));
        EXPECT_TRUE(Boxes.empty());
    }
    ASSERT_TRUE(config.LoadDeployFileListFromProject(path));
    int entries = 0;
    for (const TDeployFile* f : *config.FCurrentDeployFileList)
        entries += f->LocalName.rfind("sdk\\", 0) == 0;
    EXPECT_EQ(entries, 3);
}
#else
// On this platform, names whose bytes are not UTF-8 are left out of the preview. Each save reports
// them in one message box, and the project ends up with only the UTF-8 name.
TEST_F(DeploySectionPreview, FileNameThatIsNotUtf8IsRefusedAndNeverDuplicated) {
    TempDir dir;
    const std::string path = dir.File("DemoApp.dproj");
    WriteBytes(path, DemoAppBytes());
    WriteBytes(dir.Path() / "sdk" / "files" / "ok.txt", "o");
    // Latin-1 "café" and a folder in the same code page, as an old Windows zip leaves them.
    WriteBytes(dir.Path() / "sdk" / "files" / "caf\xE9.txt", "c");
    WriteBytes(dir.Path() / "sdk" / "files" / "d\xFC" / "x.txt", "x");

    TProjectConfig config;
    config.FDeployConfigList->Add(Rule("iOSDevice64", "sdk\\files\\", ".\\"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Boxes.clear();
        ASSERT_TRUE(config.FDeployConfigList->GeneratePreviewDeployFileList(path));
        // The preview lists only ok.txt. Both the Latin-1 file and the file inside the Latin-1
        // folder are left out.
        EXPECT_EQ(Describe(config.FDeployConfigList->PreviewDeployFileList()),
                  std::vector<std::string>{"sdk\\files\\ok.txt class=File config= | iOSDevice64: "
                                           ".\\ + ok.txt overwrite=False enabled="});
        ASSERT_TRUE(config.SaveDeployFileListToProject(
            config.FDeployConfigList->PreviewDeployFileList(), path));
        const std::string root = dir.Path().string() + "/sdk/files/";
        // The box is raised by the save, not the preview. It lists each skipped path on its own
        // line, with each byte that is not UTF-8 shown as a \x escape.
        EXPECT_EQ(Boxes, std::vector<std::string>{
                             "File names that are not UTF-8 cannot be deployed, skipped:\n" + root +
                             "caf\\xE9.txt\n" + root + "d\\xFC/x.txt"});
    }
    ASSERT_TRUE(config.LoadDeployFileListFromProject(path));
    int entries = 0;
    for (const TDeployFile* f : *config.FCurrentDeployFileList)
        entries += f->LocalName.rfind("sdk\\", 0) == 0;
    // After two runs, only the ok.txt entry was saved, once.
    EXPECT_EQ(entries, 1);
}

#endif

// The SDK file is not renamed when a file with the new name already exists: both files keep their
// content.
TEST_F(DeploySectionPreview, RenameNeverReplacesAnExistingFile) {
    TempDir dir;
    const fs::path values = dir.Path() / "sdk" / "pay" / "res" / "values";
    WriteBytes(values / "strings.xml", "generic");
    WriteBytes(values / "strings_pay.xml", "already renamed");
    TDeployConfigList rules;
    rules.Add(Rule("Android", "sdk\\pay\\res\\", "res\\"));
    ASSERT_TRUE(rules.GeneratePreviewDeployFileList(dir.File("App.dproj")));
    EXPECT_EQ(ReadBytes(values / "strings.xml"), "generic");
    EXPECT_EQ(ReadBytes(values / "strings_pay.xml"), "already renamed");
}

// ---------------------------------------------------------------------------------------------
// Writing into the project

using DeploySectionSave = DeploySectionTest;

// Two new entries go into the fixture before its last DeployFile, at its indentation and with
// CRLF. Enabled is written only where it is not empty, and '&', '<' and '>' are escaped in both
// the attribute and the element text.
TEST_F(DeploySectionSave, NewEntriesGoBeforeTheLastEntryAndNothingElseChanges) {
    TempDir dir;
    const std::string path = dir.File("DemoApp.dproj");
    const std::string original = DemoAppBytes();
    WriteBytes(path, original);

    TDeployFileList list;
    list.Add(Entry("sdk\\pay\\res\\values\\strings_pay.xml",
                   {{"Android", "res\\values\\", "strings.xml", "False", ""},
                    {"Android64", "res\\values\\", "strings.xml", "False", "true"}}));
    list.Add(Entry("libs\\ios\\R&D <1>.a", {{"iOSDevice64", ".\\", "R&D <1>.a", "False", ""}}));
    TProjectConfig config;
    ASSERT_TRUE(config.SaveDeployFileListToProject(list, path));

    // The anchor starts with the entry's indentation, so the inserted text goes before the
    // indentation of the last entry's line and not after it.
    const std::string anchor =
        "                <DeployFile LocalName=\"Android64\\Debug\\libDemoApp.so\"";
    const size_t at = original.find(anchor);
    ASSERT_NE(at, std::string::npos);
    const std::string added = JoinLinesCRLF({
        "                <DeployFile LocalName=\"sdk\\pay\\res\\values\\strings_pay.xml\" "
        "Class=\"File\">",
        "                    <Platform Name=\"Android\">",
        "                        <RemoteDir>res\\values\\</RemoteDir>",
        "                        <RemoteName>strings.xml</RemoteName>",
        "                        <Overwrite>False</Overwrite>",
        "                    </Platform>",
        "                    <Platform Name=\"Android64\">",
        "                        <RemoteDir>res\\values\\</RemoteDir>",
        "                        <RemoteName>strings.xml</RemoteName>",
        "                        <Overwrite>False</Overwrite>",
        "                        <Enabled>true</Enabled>",
        "                    </Platform>",
        "                </DeployFile>",
        "                <DeployFile LocalName=\"libs\\ios\\R&amp;D &lt;1&gt;.a\" Class=\"File\">",
        "                    <Platform Name=\"iOSDevice64\">",
        "                        <RemoteDir>.\\</RemoteDir>",
        "                        <RemoteName>R&amp;D &lt;1&gt;.a</RemoteName>",
        "                        <Overwrite>False</Overwrite>",
        "                    </Platform>",
        "                </DeployFile>",
    });
    // Comparing the whole file shows that nothing outside the inserted text changed.
    EXPECT_EQ(ReadBytes(path), original.substr(0, at) + added + original.substr(at));
    EXPECT_TRUE(Boxes.empty());
}

// Updates go into the first entry with a matching LocalName, where it stands. The first matching
// Android platform gets Overwrite="False". Its Enabled stays "false" because the list's value is
// empty, and the second Android and the Win32 platforms stay as they were. The missing Android64
// platform is added after the other platforms. Class and Configuration keep their values, and the
// duplicate entry is left as it is.
TEST_F(DeploySectionSave, ExistingEntriesAreUpdatedWhereTheyStand) {
    TempDir dir;
    const std::string path = dir.File("App.dproj");
    const std::vector<std::string> payBefore = {
        "                <DeployFile LocalName=\"sdk\\pay\\res\\values\\strings_pay.xml\" "
        "Configuration=\"Debug\" Class=\"ProjectFile\">",
        "                    <Platform Name=\"Win32\">",
        "                        <RemoteDir>win\\</RemoteDir>",
        "                        <Overwrite>True</Overwrite>",
        "                    </Platform>",
        "                    <Platform Name=\"Android\">",
        "                        <RemoteDir>res\\values\\</RemoteDir>",
        "                        <RemoteName>strings.xml</RemoteName>",
        "                        <Overwrite>True</Overwrite>",
        "                        <Enabled>false</Enabled>",
        "                    </Platform>",
        "                    <Platform Name=\"Android\">",
        "                        <RemoteDir>second\\</RemoteDir>",
        "                    </Platform>",
        "                </DeployFile>",
    };
    const std::vector<std::string> duplicate = {
        "                <DeployFile LocalName=\"sdk\\pay\\res\\values\\strings_pay.xml\" "
        "Class=\"File\">",
        "                    <Platform Name=\"Android\">",
        "                        <Overwrite>True</Overwrite>",
        "                    </Platform>",
        "                </DeployFile>",
    };
    const std::vector<std::string> iosBefore = {
        "                <DeployFile LocalName=\"libs\\ios\\libpay.a\" Class=\"File\">",
        "                    <Platform Name=\"iOSDevice64\">",
        "                        <RemoteName>libpay.a</RemoteName>",
        "                        <Overwrite>True</Overwrite>",
        "                        <Enabled>false</Enabled>",
        "                    </Platform>",
        "                </DeployFile>",
    };
    const std::vector<std::string> tail = {
        "                <DeployClass Name=\"AndroidClasses\">",
        "                    <Platform Name=\"Android\">",
        "                        <RemoteDir>classes</RemoteDir>",
        "                    </Platform>",
        "                </DeployClass>",
        "                <ProjectRoot Platform=\"Android\" Name=\"$(PROJECTNAME)\"/>",
        "            </Deployment>",
    };
    const std::vector<std::string> head = {"            <Deployment Version=\"3\">"};
    // The section ends with a DeployClass and a ProjectRoot after the last DeployFile, so the last
    // entry is not the section's last child.
    WriteBytes(path, Dproj(Lines({head, payBefore, duplicate, iosBefore, tail})));

    TDeployFileList list;
    list.Add(Entry("sdk\\pay\\res\\values\\strings_pay.xml",
                   {{"Android", "res\\values\\", "strings.xml", "False", ""},
                    {"Android64", "res\\values\\", "strings.xml", "False", "true"}}));
    list.Add(Entry("libs\\ios\\libpay.a", {{"iOSDevice64", ".\\", "libpay.a", "False", ""}}));
    // LocalName compares exactly: this one is new.
    list.Add(Entry("LIBS\\IOS\\LIBPAY.A", {{"iOSDevice64", ".\\", "LIBPAY.A", "False", ""}}));
    TProjectConfig config;
    ASSERT_TRUE(config.SaveDeployFileListToProject(list, path));

    const std::vector<std::string> payAfter = {
        "                <DeployFile LocalName=\"sdk\\pay\\res\\values\\strings_pay.xml\" "
        "Configuration=\"Debug\" Class=\"ProjectFile\">",
        "                    <Platform Name=\"Win32\">",
        "                        <RemoteDir>win\\</RemoteDir>",
        "                        <Overwrite>True</Overwrite>",
        "                    </Platform>",
        "                    <Platform Name=\"Android\">",
        "                        <RemoteDir>res\\values\\</RemoteDir>",
        "                        <RemoteName>strings.xml</RemoteName>",
        "                        <Overwrite>False</Overwrite>",
        "                        <Enabled>false</Enabled>",
        "                    </Platform>",
        "                    <Platform Name=\"Android\">",
        "                        <RemoteDir>second\\</RemoteDir>",
        "                    </Platform>",
        "                    <Platform Name=\"Android64\">",
        "                        <RemoteDir>res\\values\\</RemoteDir>",
        "                        <RemoteName>strings.xml</RemoteName>",
        "                        <Overwrite>False</Overwrite>",
        "                        <Enabled>true</Enabled>",
        "                    </Platform>",
        "                </DeployFile>",
    };
    const std::vector<std::string> added = {
        "                <DeployFile LocalName=\"LIBS\\IOS\\LIBPAY.A\" Class=\"File\">",
        "                    <Platform Name=\"iOSDevice64\">",
        "                        <RemoteDir>.\\</RemoteDir>",
        "                        <RemoteName>LIBPAY.A</RemoteName>",
        "                        <Overwrite>False</Overwrite>",
        "                    </Platform>",
        "                </DeployFile>",
    };
    // A missing child goes after the platform's existing children, as RemoteDir does here. Only
    // Overwrite changed among the existing ones.
    const std::vector<std::string> iosAfter = {
        "                <DeployFile LocalName=\"libs\\ios\\libpay.a\" Class=\"File\">",
        "                    <Platform Name=\"iOSDevice64\">",
        "                        <RemoteName>libpay.a</RemoteName>",
        "                        <Overwrite>False</Overwrite>",
        "                        <Enabled>false</Enabled>",
        "                        <RemoteDir>.\\</RemoteDir>",
        "                    </Platform>",
        "                </DeployFile>",
    };
    EXPECT_EQ(ReadBytes(path), Dproj(Lines({head, payAfter, duplicate, added, iosAfter, tail})));
}

// In a section with no DeployFile, the new entries go at the end, after any other children, in
// list order. An empty or self-closing section becomes a start and end tag pair at the section's
// indentation.
TEST_F(DeploySectionSave, SectionWithoutEntriesGetsThemAtItsEndInListOrder) {
    const std::vector<std::string> a = {
        "                <DeployFile LocalName=\"a.txt\" Class=\"File\">",
        "                    <Platform Name=\"iOSDevice64\">",
        "                        <RemoteDir>.\\</RemoteDir>",
        "                        <RemoteName>a.txt</RemoteName>",
        "                        <Overwrite>False</Overwrite>",
        "                    </Platform>",
        "                </DeployFile>",
    };
    const std::vector<std::string> b = {
        "                <DeployFile LocalName=\"b.txt\" Class=\"File\">",
        "                    <Platform Name=\"iOSDevice64\">",
        "                        <RemoteDir>.\\</RemoteDir>",
        "                        <RemoteName>b.txt</RemoteName>",
        "                        <Overwrite>False</Overwrite>",
        "                    </Platform>",
        "                </DeployFile>",
    };
    const std::vector<std::string> open = {"            <Deployment Version=\"3\">"};
    const std::vector<std::string> close = {"            </Deployment>"};
    const std::vector<std::string> classes = {
        "                <DeployClass Name=\"AndroidClasses\"/>",
        "                <ProjectRoot Platform=\"Android\" Name=\"$(PROJECTNAME)\"/>",
    };
    struct TCase {
        const char* Name;
        std::string Before, After;
    };
    const TCase cases[] = {
        {"other children only", Dproj(Lines({open, classes, close})),
         Dproj(Lines({open, classes, a, b, close}))},
        {"empty element", Dproj(Lines({open, close})), Dproj(Lines({open, a, b, close}))},
        {"self-closing element", Dproj({"            <Deployment Version=\"3\"/>"}),
         Dproj(Lines({open, a, b, close}))},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.File("App.dproj");
        WriteBytes(path, c.Before);
        TDeployFileList list;
        list.Add(Entry("a.txt", {{"iOSDevice64", ".\\", "a.txt", "False", ""}}));
        list.Add(Entry("b.txt", {{"iOSDevice64", ".\\", "b.txt", "False", ""}}));
        TProjectConfig config;
        EXPECT_TRUE(config.SaveDeployFileListToProject(list, path)) << c.Name;
        EXPECT_EQ(ReadBytes(path), c.After) << c.Name;
    }
}

// A second save of the same list keeps both the file's identity and its bytes, so the file is not
// rewritten.
TEST_F(DeploySectionSave, UnchangedProjectIsNotRewritten) {
    TempDir dir;
    const std::string path = dir.File("DemoApp.dproj");
    WriteBytes(path, DemoAppBytes());
    TDeployFileList list;
    list.Add(
        Entry("sdk\\a.txt", {{"Android", ".\\assets\\internal\\", "a.txt", "False", ""},
                             {"Android64", ".\\assets\\internal\\", "a.txt", "False", "true"}}));
    TProjectConfig config;
    ASSERT_TRUE(config.SaveDeployFileListToProject(list, path));
    const TFileStamp first = Stamp(path);
    // The first save must have changed the fixture, or the unchanged stamps below would prove
    // nothing.
    ASSERT_NE(first.Bytes, DemoAppBytes());

    EXPECT_TRUE(config.SaveDeployFileListToProject(list, path));
    EXPECT_EQ(Stamp(path), first);

    // Class and Configuration of an existing entry are never written, so they change nothing.
    list.Items(0)->Class_ = "ProjectOutput";
    list.Items(0)->Configuration = "Release";
    EXPECT_TRUE(config.SaveDeployFileListToProject(list, path));
    EXPECT_EQ(Stamp(path), first);
}

// Damage done to DemoApp.dproj, and what saving and loading say about it.
struct TSectionProblemCase {
    // Damage turns DemoApp's bytes into a broken project. Saving must raise the Save message in a
    // box, and loading must send the Load message to the message channel, in Chinese or English.
    const char* Name;
    std::function<std::string(const std::string&)> Damage;
    const char* SaveZH;
    const char* SaveEN;
    const char* LoadZH;
    const char* LoadEN;
};

// Each damage breaks one link in the path from the project to the Deployment section. The version
// cases show that only Version="3" is accepted: "2", "3.0", " 3" and no attribute at all are each
// refused. The Chinese save messages differ from the Chinese load messages.
std::vector<TSectionProblemCase> SectionProblemCases() {
    const char* extZH = "不存在ProjectExtensions节点";
    const char* extEN = "ProjectExtensions node is not exist";
    const char* noDeploySaveZH = "此工程文件不存在Deployment节点";
    const char* noDeployEN = "Deployment node is not exist";
    const char* noDeployLoadZH = "不存在Deployment节点";
    const char* versionSaveZH = "不支持此工程文件的Deployment版本";
    const char* versionSaveEN = "Can not support this deployment version";
    const char* versionLoadZH = "不支持此Deployment版本";
    const char* versionLoadEN = "Not support this deployment version";
    // Builds a damage function that replaces the section's start tag with ATag.
    auto version = [](const char* ATag) {
        return [ATag](const std::string& A) {
            return ReplaceAll(A, "<Deployment Version=\"3\">", ATag);
        };
    };
    return {
        {"no ProjectExtensions",
         [](const std::string& A) {
             return ReplaceAll(A, "ProjectExtensions>", "ProjectExtensionz>");
         },
         extZH, extEN, extZH, extEN},
        {"no BorlandProject",
         [](const std::string& A) { return ReplaceAll(A, "BorlandProject>", "BorlandProjekt>"); },
         "此工程文件不存在BorlandProject节点", "BorlandProject node is not exist",
         "不存在BorlandProject节点", "BorlandProject node is not exist"},
        {"no Deployment",
         [](const std::string& A) {
             return ReplaceAll(ReplaceAll(A, "<Deployment Version", "<Deploy Version"),
                               "</Deployment>", "</Deploy>");
         },
         noDeploySaveZH, noDeployEN, noDeployLoadZH, noDeployEN},
        {"first BorlandProject without Deployment",
         [](const std::string& A) {
             // An empty BorlandProject before the real one gives the "no Deployment" message, so
             // only the first BorlandProject is searched. The replacement depends on the fixture's
             // exact indentation and CRLF.
             return ReplaceAll(A, "        <BorlandProject>\r\n",
                               "        <BorlandProject/>\r\n        <BorlandProject>\r\n");
         },
         noDeploySaveZH, noDeployEN, noDeployLoadZH, noDeployEN},
        {"version 2", version("<Deployment Version=\"2\">"), versionSaveZH, versionSaveEN,
         versionLoadZH, versionLoadEN},
        {"version 3.0", version("<Deployment Version=\"3.0\">"), versionSaveZH, versionSaveEN,
         versionLoadZH, versionLoadEN},
        {"version with blank", version("<Deployment Version=\" 3\">"), versionSaveZH, versionSaveEN,
         versionLoadZH, versionLoadEN},
        {"no version", version("<Deployment>"), versionSaveZH, versionSaveEN, versionLoadZH,
         versionLoadEN},
    };
}

// For every damage and both languages, the save returns false, shows exactly one box in the
// current language and leaves the file's identity and bytes as they were.
TEST_F(DeploySectionSave, SectionProblemsShowAMessageAndLeaveTheFileAlone) {
    TDeployFileList list;
    list.Add(Entry("a.txt", {{"iOSDevice64", ".\\", "a.txt", "False", ""}}));
    for (const auto& c : SectionProblemCases()) {
        for (TLangKind lang : {lkZH, lkEN}) {
            LangKind = lang;
            Boxes.clear();
            TempDir dir;
            const std::string path = dir.File("App.dproj");
            const std::string damaged = c.Damage(DemoAppBytes());
            // Checks that the damage matched something in the fixture, so the case tests what its
            // name says.
            ASSERT_NE(damaged, DemoAppBytes()) << c.Name;
            WriteBytes(path, damaged);
            const TFileStamp before = Stamp(path);
            TProjectConfig config;
            EXPECT_FALSE(config.SaveDeployFileListToProject(list, path)) << c.Name;
            EXPECT_EQ(Boxes, std::vector<std::string>{lang == lkZH ? c.SaveZH : c.SaveEN})
                << c.Name;
            EXPECT_EQ(Stamp(path), before) << c.Name;
        }
    }
}

// A truncated project raises EXMLParseError with the path in its message, and a missing one raises
// EFileNotExist. In neither case does the save write a file.
TEST_F(DeploySectionSave, UnreadableProjectRaisesAndStaysAsItWas) {
    TempDir dir;
    TDeployFileList list;
    list.Add(Entry("a.txt", {{"iOSDevice64", ".\\", "a.txt", "False", ""}}));
    TProjectConfig config;

    const std::string broken = dir.File("Broken.dproj");
    const std::string demo = DemoAppBytes();
    // Keeping half the bytes cuts the XML in the middle, so it cannot be parsed.
    WriteBytes(broken, demo.substr(0, demo.size() / 2));
    const TFileStamp before = Stamp(broken);
    try {
        config.SaveDeployFileListToProject(list, broken);
        ADD_FAILURE() << "no EXMLParseError";
    } catch (const EXMLParseError& e) {
        EXPECT_NE(std::string(e.what()).find(broken), std::string::npos) << e.what();
    }
    EXPECT_EQ(Stamp(broken), before);

    const std::string missing = dir.File("Missing.dproj");
    try {
        config.SaveDeployFileListToProject(list, missing);
        ADD_FAILURE() << "no EFileNotExist";
    } catch (const EFileNotExist& e) {
        // The exact message shows the path in single quotes, and the missing file must not be
        // created.
        EXPECT_EQ(std::string(e.what()), "'" + missing + "' is not exist");
    }
    EXPECT_FALSE(fs::exists(missing));
}

// ---------------------------------------------------------------------------------------------
// Reading from the project

using DeploySectionLoad = DeploySectionTest;

// The load replaces the current list and keeps only DeployFile children, in file order, with
// Configuration and Class taken from their attributes. Where a child repeats, the last value wins,
// as RemoteName "new.so" shows. A self-closing DeployFile yields an entry with no platforms, and
// "&amp;" comes back as '&'.
TEST_F(DeploySectionLoad, ReadsEveryEntryInOrder) {
    TempDir dir;
    const std::string path = dir.File("App.dproj");
    WriteBytes(path,
               Dproj({
                   "            <Deployment Version=\"3\">",
                   "                <DeployFile LocalName=\"a.so\" Configuration=\"Release\" "
                   "Class=\"ProjectOutput\">",
                   "                    <Platform Name=\"Android64\">",
                   "                        <RemoteDir>library\\lib\\arm64-v8a\\</RemoteDir>",
                   "                        <RemoteName>a.so</RemoteName>",
                   "                        <Overwrite>true</Overwrite>",
                   "                        <Enabled>false</Enabled>",
                   "                        <Operation>1</Operation>",
                   "                    </Platform>",
                   "                    <Platform Name=\"Android\">",
                   "                        <RemoteName>old.so</RemoteName>",
                   "                        <RemoteName>new.so</RemoteName>",
                   "                    </Platform>",
                   "                </DeployFile>",
                   "                <DeployClass Name=\"AndroidClasses\">",
                   "                    <Platform Name=\"Android\">",
                   "                        <RemoteDir>classes</RemoteDir>",
                   "                    </Platform>",
                   "                </DeployClass>",
                   "                <DeployFile LocalName=\"R&amp;D\\x.txt\" Class=\"File\"/>",
                   "            </Deployment>",
               }));
    TProjectConfig config;
    // The stale entry must be gone after the load.
    config.FCurrentDeployFileList->Add(Entry("stale", {}));
    ASSERT_TRUE(config.LoadDeployFileListFromProject(path));
    EXPECT_EQ(Describe(*config.FCurrentDeployFileList),
              (std::vector<std::string>{
                  "a.so class=ProjectOutput config=Release"
                  " | Android64: library\\lib\\arm64-v8a\\ + a.so overwrite=true enabled=false"
                  " | Android:  + new.so overwrite= enabled=",
                  "R&D\\x.txt class=File config=",
              }));

    // A second load replaces the list again, with DemoApp's single entry.
    ASSERT_TRUE(config.LoadDeployFileListFromProject(
        (fs::path(VELTOSDK_FIXTURES_DIR) / "projects" / "DemoApp.dproj").string()));
    EXPECT_EQ(
        Describe(*config.FCurrentDeployFileList),
        std::vector<std::string>{"Android64\\Debug\\libDemoApp.so class=ProjectOutput config=Debug"
                                 " | Android64:  + libDemoApp.so overwrite=true enabled="});
    EXPECT_TRUE(Logs.empty());
}

// Loading reports each section problem through the message channel, with the load messages and in
// the current language, and never in a message box.
TEST_F(DeploySectionLoad, SectionProblemsGoToTheMessageChannel) {
    for (const auto& c : SectionProblemCases()) {
        for (TLangKind lang : {lkZH, lkEN}) {
            LangKind = lang;
            Logs.clear();
            TempDir dir;
            const std::string path = dir.File("App.dproj");
            WriteBytes(path, c.Damage(DemoAppBytes()));
            TProjectConfig config;
            EXPECT_FALSE(config.LoadDeployFileListFromProject(path)) << c.Name;
            EXPECT_EQ(Logs, std::vector<std::string>{lang == lkZH ? c.LoadZH : c.LoadEN}) << c.Name;
        }
    }
    EXPECT_TRUE(Boxes.empty());
}

// The preview is saved into a copy of DemoApp and loaded back, and the loaded entries must match
// it field for field.
TEST_F(DeploySectionLoad, PreviewSavedAndLoadedBackIsTheSame) {
    TempDir dir;
    const std::string path = dir.File("DemoApp.dproj");
    WriteBytes(path, DemoAppBytes());
    WriteBytes(dir.Path() / "sdk" / "pay" / "res" / "values" / "strings.xml", "s");
    // Characters XML must escape, as far as file names allow them.
#ifdef _WIN32
    WriteBytes(dir.Path() / "sdk" / "pay" / "res" / "drawable" / "R&D 'logo'.png", "p");
#else
    // '<' and '>' are allowed in file names here, so this name tests escaping both ways.
    WriteBytes(dir.Path() / "sdk" / "pay" / "res" / "drawable" / "R&D <logo>.png", "p");
#endif
    WriteBytes(dir.Path() / "sdk" / "pay" / "libpay.a", "a");

    TProjectConfig config;
    config.FDeployConfigList->Add(Rule("Android", "sdk\\pay\\res\\", "res\\"));
    config.FDeployConfigList->Add(Rule("iOSDevice64", "sdk\\pay\\libpay.a", ".\\"));
    ASSERT_TRUE(config.FDeployConfigList->GeneratePreviewDeployFileList(path));
    const TDeployFileList& preview = config.FDeployConfigList->PreviewDeployFileList();
    // The Android folder rule yields the strings entry and the drawable entry, and the file rule
    // yields libpay.a.
    ASSERT_EQ(preview.Count(), 3);
    ASSERT_TRUE(config.SaveDeployFileListToProject(preview, path));
    ASSERT_TRUE(config.LoadDeployFileListFromProject(path));

    // New entries stand before the entry that was last, in list order.
    std::vector<std::string> expected = Describe(preview);
    // The fixture's own entry was last before the save and stays last, after the new entries.
    expected.push_back("Android64\\Debug\\libDemoApp.so class=ProjectOutput config=Debug"
                       " | Android64:  + libDemoApp.so overwrite=true enabled=");
    EXPECT_EQ(Describe(*config.FCurrentDeployFileList), expected);
}

} // namespace
} // namespace velto
