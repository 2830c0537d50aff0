#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/text_file.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

size_t EntriesIn(const std::filesystem::path& ADir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(ADir))
        ++n;
    return n;
}

TEST(FileSystem, AtomicWriteReplacesContentAndKeepsMode) {
    TempDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "old content that is longer");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    WriteFileAtomic(path, "new");
    EXPECT_EQ(ReadBytes(path), "new");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no temporary file left behind";
}

TEST(FileSystem, FailedWriteNamesTheFileAndLeavesNothing) {
    TempDir dir;
    const std::string path = dir.File("missing/dir/a.ini");
    try {
        WriteFileAtomic(path, "x");
        FAIL();
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(EntriesIn(dir.Path()), 0u);
    EXPECT_THROW(ReadFileBytes(dir.File("none")), EFileError);
}

TEST(FileSystem, WriteIfChangedLeavesEqualFilesAlone) {
    TempDir dir;
    const std::string path = dir.File("a.txt");
    EXPECT_TRUE(WriteFileIfChanged(path, "abc"));
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_FALSE(WriteFileIfChanged(path, "abc"));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_TRUE(WriteFileIfChanged(path, "abd"));
    EXPECT_EQ(ReadBytes(path), "abd");
}

TEST(FileSystem, WindowsSeparatorsWorkOnEverySystem) {
    TempDir dir;
    ForceDirectories(dir.File("a\\b\\c"));
    EXPECT_TRUE(DirectoryExists(dir.File("a/b/c")));
    WriteBytes(dir.Path() / "a" / "b" / "f.txt", "x");
    EXPECT_TRUE(FileExists(dir.File("a\\b\\f.txt")));
    EXPECT_FALSE(FileExists(dir.File("a\\b")));
    EXPECT_TRUE(DeleteFileIfExists(dir.File("a\\b\\f.txt")));
    EXPECT_FALSE(DeleteFileIfExists(dir.File("a\\b\\f.txt")));
}

TEST(TextFile, SaveStringToFileCreatesFoldersAndWritesNoBom) {
    TempDir dir;
    const std::string path = dir.File("x/y/z.json");
    EXPECT_TRUE(SaveStringToFile("abc", path, TTextEncoding::UTF8));
    EXPECT_EQ(ReadBytes(path), "abc");
    EXPECT_TRUE(SaveStringToFile("中", path, TTextEncoding::UTF16LE));
    EXPECT_EQ(ReadBytes(path), "\x2D\x4E");
    EXPECT_EQ(GetStringFromFile(path, TTextEncoding::UTF16LE), "中");
    EXPECT_EQ(GetStringFromFile(dir.File("none.json"), TTextEncoding::UTF8), "");
}

TEST(TextFile, BiggerDoubleUsesAFixedTolerance) {
    struct TCase {
        double A, B;
        bool Expected;
    };
    const TCase cases[] = {
        {1.0011, 1.0, true}, {1.0005, 1.0, false}, {1.0, 1.0011, false},
        {1.0, 1.0, false},   {2.0, 1.0, true},     {-1.0, -1.002, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BiggerDouble(c.A, c.B), c.Expected) << c.A << " vs " << c.B;
}

TEST(MessageBox, HandlerIsProcessWideAndRestorable) {
    std::vector<std::string> shown;
    TMessageBoxHandler previous =
        SetMessageBoxHandler([&](const std::string& AText) { shown.push_back(AText); });
    ShowMessageBox("first");
    ShowMessageBox("second");
    SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "second"}));

    // The default prints on standard error and returns at once.
    SetMessageBoxHandler(nullptr);
    ::testing::internal::CaptureStderr();
    ShowMessageBox("to stderr");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
    SetMessageBoxHandler(previous);
}

} // namespace
} // namespace velto
