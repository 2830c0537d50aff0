// Recording and dry runs: the engine's writes, tool starts and registry changes go through the
// disk interface in force, so a dry run can show what a real run would change without doing it.

#include "common/platform/dry_run.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/external_tool.h"
#include "common/platform/disk_interface.h"
#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "common/platform/registry.h"
#include "deployment/deploy_paths.h"
#include "deployment/sdk_bundles.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// The build supplies this folder, and SetUp copies the SDK bundles from it.
const std::string Fixtures = VELTOSDK_FIXTURES_DIR;

// Every folder and file below ARoot with its bytes ("/" for folders).
std::map<std::string, std::string> Snapshot(const fs::path& ARoot) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(ARoot)) {
        const std::string relative = entry.path().lexically_relative(ARoot).string();
        // Folders map to "/" so that a new folder differs from a missing one, and comparing two
        // snapshots catches any created folder or changed byte.
        tree[relative] = entry.is_directory() ? "/" : ReadBytes(entry.path());
    }
    return tree;
}

std::string Show(const std::optional<std::string>& ABytes) {
    // Gives absent bytes a printable value so that optional contents compare, and appear in
    // failure messages, as plain strings.
    return ABytes ? *ABytes : "(none)";
}

// A project with two SDK bundles, one with an aar to unpack, and an IDE registry store.
struct DryRunProject : ::testing::Test {
    void SetUp() override {
        fs::copy(Fixtures + "/bundles", Root, fs::copy_options::recursive);
        // Adds an archive so that the run has an aar to unpack.
        test::SampleAar("com.push.sdk").Save(Root / "PushSDK" / "push.aar");
        WriteBytes(Project, ReadBytes(Fixtures + "/projects/MobileApp.dproj"));
        // The registry store as .reg text holding one key whose PathCount is 0; the run is
        // expected to raise that count.
        WriteBytes(Store, "Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs\\"
                          "iPhoneOS17.0.sdk]\r\n\"PathCount\"=dword:00000000\r\n\r\n");
    }

    // Saving the enabled list and then processing it is the whole run, executed once dry and once
    // for real.
    void Apply() {
        SaveEnabledSDKS(Project, {"PaySDK", "PushSDK"});
        ProcessEnabledSDKS(Project, EnabledSDKsFilePath(Project));
    }

    TempDir Dir;
    const fs::path Root = Dir.Path();
    const std::string Project = (Root / "MobileApp.dproj").string();
    const std::string Store = (Root / "HKCU.reg").string();
    // Members initialise in declaration order, so Store exists before the variable that directs
    // the registry to it is set.
    ScopedEnv Registry{"VELTOSDK_REGISTRY", Store.c_str()};
    test::TMessageRecorder Messages;
};

TEST_F(DryRunProject, ShowsWhatARealRunWritesWithoutTouchingAnything) {
    const auto before = Snapshot(Root);
    TRunRecord dry;
    {
        // The braces end this scope before the real run starts, since only one recording scope may
        // be active at a time.
        TRecordingScope scope(true);
        Apply();
        dry = scope.Record();
    }
    // The streamed front() is evaluated only when the assertion fails, so never on an empty list.
    ASSERT_TRUE(Messages.Boxes.empty()) << Messages.Boxes.front();
    EXPECT_EQ(Snapshot(Root), before) << "the tree and the registry store are left as they were";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(
            "\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs\\iPhoneOS17.0.sdk", false));
        EXPECT_EQ(reg.ReadInteger("PathCount"), 0) << "no registry change outlives the dry run";
    }

    TRunRecord real;
    {
        TRecordingScope scope(false);
        Apply();
        real = scope.Record();
    }
    ASSERT_TRUE(Messages.Boxes.empty()) << Messages.Boxes.front();
    // The real run did change the store file, which the dry run left untouched.
    EXPECT_NE(ReadBytes(Store), before.at("HKCU.reg"));

    // The dry record is the real one, and its bytes are what the real run left on disk.
    ASSERT_FALSE(dry.Files.empty());
    ASSERT_EQ(dry.Files.size(), real.Files.size());
    // Entries are compared by index, so the dry and real records must also list changes in the
    // same order.
    for (size_t i = 0; i < dry.Files.size(); ++i) {
        const TFileChange& change = dry.Files[i];
        SCOPED_TRACE(change.Path);
        EXPECT_EQ(change.Path, real.Files[i].Path);
        EXPECT_EQ(Show(change.Before), Show(real.Files[i].Before));
        EXPECT_EQ(Show(change.After), Show(real.Files[i].After));
        const std::string relative = fs::path(change.Path).lexically_relative(Root).string();
        // Before must equal the snapshot taken ahead of both runs, with files that did not exist
        // then shown as "(none)".
        EXPECT_EQ(Show(change.Before), before.count(relative) ? before.at(relative) : "(none)");
        // After must equal what the real run left on disk.
        EXPECT_EQ(Show(change.After), fs::exists(change.Path) ? ReadBytes(change.Path) : "(none)");
        EXPECT_NE(change.Path, Store) << "registry changes are reported as values";
    }
    for (const char* name : {"MobileApp.dproj", "MobileApp.VeltoSDKConfig",
                             "AndroidManifest.template.xml", "info.plist.TemplateiOS.xml"})
        EXPECT_TRUE(std::any_of(dry.Files.begin(), dry.Files.end(), [&](const TFileChange& c) {
            return c.Path == (Root / name).string();
        })) << name;
    EXPECT_EQ(dry.CreatedFolders, real.CreatedFolders);
    EXPECT_EQ(dry.Unpacked, real.Unpacked);
    // An unpack is reported as "archive -> folder", where the folder is named after the archive
    // with "_aar" and ends in the delimiter.
    EXPECT_EQ(dry.Unpacked,
              (std::vector<std::string>{(Root / "PushSDK" / "push.aar").string() + " -> " +
                                        (Root / "PushSDK" / "push_aar").string() + PathDelim}));
    EXPECT_EQ(dry.ToolRuns, real.ToolRuns);
    EXPECT_EQ(dry.RegistryChanges, real.RegistryChanges);
    ASSERT_FALSE(dry.RegistryChanges.empty());
    // Reads the count the real run stored, so the expected change string needs no fixed number.
    const int32_t count = [] {
        TRegistry reg;
        reg.OpenKey("\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs\\iPhoneOS17.0.sdk", false);
        return reg.ReadInteger("PathCount");
    }();
    const std::string countChange =
        "HKCU\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs\\iPhoneOS17.0.sdk\\PathCount: 0 -> " +
        std::to_string(count);
    EXPECT_NE(std::find(dry.RegistryChanges.begin(), dry.RegistryChanges.end(), countChange),
              dry.RegistryChanges.end());

    // A second dry run over the finished project finds the unpack and the registry done.
    TRecordingScope again(true);
    // After the real run, a further dry run finds no registry change and nothing to unpack.
    Apply();
    EXPECT_TRUE(again.Record().RegistryChanges.empty());
    EXPECT_TRUE(again.Record().Unpacked.empty());
}

struct DryRunDisk : ::testing::Test {
    TempDir Dir;
    const fs::path Root = Dir.Path();
    ScopedEnv Registry{"VELTOSDK_REGISTRY", (Root / "HKCU.reg").c_str()};
};

TEST_F(DryRunDisk, LaterStepsSeeEarlierWrites) {
    WriteBytes(Root / "keep.txt", "keep");
    WriteBytes(Root / "old.txt", "old");
    WriteBytes(Root / "gone.txt", "gone");
    WriteBytes(Root / "same.txt", "same");
    const auto before = Snapshot(Root);
    const std::string dir = (Root / "new" / "sub").string();
    const std::string added = (Root / "new" / "sub" / "a.txt").string();
    {
        TRecordingScope scope(true);
        // Opening a second scope while one is active throws.
        EXPECT_THROW(TRecordingScope(false), EVeltoError) << "one scope at a time";
        // Even in a dry run, writing into a folder that has not been created fails as it would on
        // disk.
        EXPECT_THROW(WriteFileAtomic(added, "x"), EFileError) << "its folder is not there yet";
        // Creating the folder inside the scope makes the following write, existence check and read
        // succeed against the recorded state.
        ForceDirectories(dir);
        EXPECT_TRUE(DirectoryExists(dir));
        WriteFileAtomic(added, "added");
        EXPECT_TRUE(FileExists(added));
        EXPECT_EQ(ReadFileBytes(added), "added");
        // Writing identical bytes reports no change.
        EXPECT_FALSE(WriteFileIfChanged(added, "added"));
        WriteFileAtomic((Root / "old.txt").string(), "new");
        EXPECT_EQ(ReadFileBytes((Root / "old.txt").string()), "new");
        EXPECT_TRUE(DeleteFileIfExists((Root / "gone.txt").string()));
        EXPECT_FALSE(FileExists((Root / "gone.txt").string()));
        // A deleted file reads as absent for the rest of the scope.
        EXPECT_THROW(ReadFileBytes((Root / "gone.txt").string()), EFileError);
        // Changing the file and writing its original bytes back leaves no net change, so the
        // record omits it.
        WriteFileAtomic((Root / "same.txt").string(), "changed");
        WriteFileAtomic((Root / "same.txt").string(), "same");

        TStringList files;
        DoGetFileList(Root.string(), files);
        // The listing merges recorded changes with the disk: gone.txt is missing, the new a.txt
        // appears, and the names use backslashes.
        const std::string at = Root.string() + "\\";
        EXPECT_EQ(files, (TStringList{at + "keep.txt", at + "new\\sub\\a.txt", at + "old.txt",
                                      at + "same.txt"}));

        const TRunRecord& record = scope.Record();
        // Three entries in the order of their first change: the added file, the rewritten one, the
        // deleted one.
        ASSERT_EQ(record.Files.size(), 3u) << "unchanged files are left out";
        EXPECT_EQ(record.Files[0].Path, added);
        // A Before of nullopt means the file did not exist; an After of nullopt means it was
        // deleted.
        EXPECT_EQ(record.Files[0].Before, std::nullopt);
        EXPECT_EQ(record.Files[0].After, "added");
        EXPECT_EQ(record.Files[1].Path, (Root / "old.txt").string());
        EXPECT_EQ(record.Files[1].Before, "old");
        EXPECT_EQ(record.Files[1].After, "new");
        EXPECT_EQ(record.Files[2].Path, (Root / "gone.txt").string());
        EXPECT_EQ(record.Files[2].Before, "gone");
        EXPECT_EQ(record.Files[2].After, std::nullopt);
        // Only the path given to ForceDirectories is listed, not its parent "new".
        EXPECT_EQ(record.CreatedFolders, (std::vector<std::string>{dir}));
    }
    // Once the scope ends, the disk is exactly as it was before it.
    EXPECT_EQ(Snapshot(Root), before);
}

TEST_F(DryRunDisk, RegistryValuesAreReadBackAndReportedButNeverStored) {
    {
        TRegistry reg;
        // A real write before any scope, so the dry run starts from the stored value "one".
        ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
        reg.WriteString("Kept", "one");
    }
    const std::string store = ReadBytes(Root / "HKCU.reg");
    {
        TRecordingScope scope(true);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
        {
            // Both writes to Kept fold into a single change from the starting value to the last
            // one.
            TRegistryUpdate update(reg.Hive());
            reg.WriteString("Kept", "two");
            reg.WriteString("Kept", "three");
            reg.WriteInteger("Count", 7);
            update.Commit();
        }
        reg.WriteString("Kept", "three"); // no change, no report
        // A second registry object in the same scope reads the dry run's values.
        TRegistry other;
        ASSERT_TRUE(other.OpenKey("\\Software\\Test", false));
        EXPECT_EQ(other.ReadString("Kept"), "three");
        EXPECT_EQ(other.ReadInteger("Count"), 7);
        EXPECT_EQ(scope.Record().RegistryChanges,
                  (std::vector<std::string>{"HKCU\\Software\\Test\\Kept: one -> three",
                                            "HKCU\\Software\\Test\\Count: (new) -> 7"}));
        EXPECT_TRUE(scope.Record().Files.empty()) << "the store is reported as values";
    }
    // The store file's bytes are unchanged after the scope ends.
    EXPECT_EQ(ReadBytes(Root / "HKCU.reg"), store);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test", false));
    EXPECT_EQ(reg.ReadString("Kept"), "one") << "the dry run's values are gone with it";
    EXPECT_FALSE(reg.ValueExists("Count"));
}

TEST_F(DryRunDisk, ToolsRunOnlyForReal) {
    const std::string marker = (Root / "ran.txt").string();
#ifdef _WIN32
    // Windows' shell, whose lines end in CR LF.
    const std::string command = "cmd /c \"echo out& echo x> " + marker + "& exit 3\"";
    // The command prints "out", creates the marker file and exits with code 3.
    const std::string said = "out\r\n";
#else
    const std::string command = "/bin/sh -c \"echo out; echo x > '" + marker + "'; exit 3\"";
    const std::string said = "out\n";
#endif
    for (bool dry : {true, false}) {
        SCOPED_TRACE(dry ? "dry" : "real");
        // Each pass opens its own scope, which ends with the loop body.
        TRecordingScope scope(dry);
        int exitCode = -1;
        std::string output;
        ASSERT_TRUE(RunProcess(
            command, "C:\\", [&](std::string_view APiece) { output += APiece; }, &exitCode));
        EXPECT_EQ(fs::exists(marker), !dry);
        // A dry run starts nothing and reports exit code 0 with no output; both modes record the
        // command line.
        EXPECT_EQ(exitCode, dry ? 0 : 3);
        EXPECT_EQ(output, dry ? "" : said);
        EXPECT_EQ(scope.Record().ToolRuns, (std::vector<std::string>{command}));
    }
}

TEST_F(DryRunDisk, AnUnpackStaysInMemoryAndItsFinisherSeesIt) {
    const fs::path aar = Root / "lib.aar";
    test::SampleAar().Save(aar);
    const auto before = Snapshot(Root);
    const std::string dest = (Root / "out" / "lib_aar").string();
    TRecordingScope scope(true);
    // The finisher runs on the unpacked folder during the dry run and renames through CurrentDisk,
    // so the rename also stays in the record.
    ExtractZipArchive(aar.string(), dest, {}, [](const fs::path& ADir) {
        ASSERT_TRUE(FileExists(FromNativePath(ADir / "classes.jar")));
        ASSERT_FALSE(CurrentDisk().RenameFile(FromNativePath(ADir / "classes.jar"),
                                              FromNativePath(ADir / "lib.aar.jar")));
    });
    EXPECT_TRUE(FileExists(dest + "/res/values/strings.xml"));
    EXPECT_TRUE(FileExists(dest + "/lib.aar.jar"));
    EXPECT_FALSE(FileExists(dest + "/classes.jar"));
    TStringList files;
    DoGetFileList(dest, files);
    // Five files are found under the destination after the rename.
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(scope.Record().Unpacked, (std::vector<std::string>{aar.string() + " -> " + dest}));
    // The unpacked files are reported as an unpack, not as file changes.
    EXPECT_TRUE(scope.Record().Files.empty()) << "an unpack is reported as such";
    EXPECT_EQ(Snapshot(Root), before);
    // A missing archive throws EFileNotExist, even in a dry run.
    EXPECT_THROW(ExtractZipArchive((Root / "missing.aar").string(), dest), EFileNotExist);
}

} // namespace
} // namespace velto
