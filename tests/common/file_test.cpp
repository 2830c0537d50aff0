/*
 * Tests file-system helpers: atomic writes that fill a temporary file beside the real target, sync
 * it through a replaceable hook, rename it over the target and then sync the folder; the
 * if-changed and piece-wise variants; reads through ReadFileBytes and ReadFileBuffer; dry runs
 * that record writes and serve later reads from memory; path helpers that accept Windows
 * separators; text saving; BiggerDouble; and the process-wide message box handler. Many checks
 * count folder entries to show that no temporary file is left behind. ScopedSyncHook installs a
 * sync hook for one scope and restores the previous one, and POSIX-only tests cover symbolic
 * links, modes and ownership.
 */
#include <cerrno>
#include <filesystem>

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/platform/dry_run.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/text_file.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Counts direct entries only, not those of subfolders; std::filesystem::directory_iterator throws
// if the folder is missing.
size_t EntriesIn(const std::filesystem::path& ADir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(ADir))
        ++n;
    return n;
}

#ifdef _WIN32
TEST(FileSystem, AtomicWriteReplacesContentAndKeepsAttributes) {
    TempDir dir;
    const std::string path = dir.File("a.ini");
    // The old content is longer than the new, so a leftover tail would show if the write only
    // overwrote the start of the file.
    WriteBytes(path, "old content that is longer");
    const std::wstring wide = std::filesystem::path(path).wstring();
    // The hidden attribute must survive even though the file is replaced.
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
    WriteFileAtomic(path, "new");
    EXPECT_EQ(ReadBytes(path), "new");
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no temporary file left behind";
}
#else
TEST(FileSystem, AtomicWriteReplacesContentAndKeepsMode) {
    TempDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "old content that is longer");
    // The 0640 mode must carry over to the file that replaces the old one.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    WriteFileAtomic(path, "new");
    EXPECT_EQ(ReadBytes(path), "new");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no temporary file left behind";
}
#endif

TEST(FileSystem, FailedWriteNamesTheFileAndLeavesNothing) {
    TempDir dir;
    // Parent folders are not created: the write throws naming the path, and the folder stays
    // empty, with no "missing" folder and no temporary file.
    const std::string path = dir.File("missing/dir/a.ini");
    try {
        WriteFileAtomic(path, "x");
        FAIL();
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(EntriesIn(dir.Path()), 0u);
    // Reading a missing file throws rather than returning empty bytes.
    EXPECT_THROW(ReadFileBytes(dir.File("none")), EFileError);
}

TEST(FileSystem, WriteIfChangedLeavesEqualFilesAlone) {
    TempDir dir;
    const std::string path = dir.File("a.txt");
    EXPECT_TRUE(WriteFileIfChanged(path, "abc"));
    // WriteFileIfChanged returns true only when it wrote. The identity is compared before and
    // after to show that an equal write did not replace the file.
    const test::TFileIdentity before = test::FileIdentityOf(path);
    EXPECT_FALSE(WriteFileIfChanged(path, "abc"));
    EXPECT_EQ(test::FileIdentityOf(path), before);
    EXPECT_TRUE(WriteFileIfChanged(path, "abd"));
    EXPECT_EQ(ReadBytes(path), "abd");
}

// Restores the previous sync hook when the test ends, also on failure.
struct ScopedSyncHook {
    // SetFileSyncHook returns the hook it replaces, which the destructor puts back.
    explicit ScopedSyncHook(TFileSyncHook AHook) : Previous(SetFileSyncHook(std::move(AHook))) {}
    ~ScopedSyncHook() { SetFileSyncHook(std::move(Previous)); }
    TFileSyncHook Previous;
};

TEST(FileSystem, FailedSyncKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("a.dproj");
    WriteBytes(path, "old");
    // The hook returns an errno value: EIO for every path fails each sync, while 0 means success.
    ScopedSyncHook hook([](const std::string&) { return EIO; });
    try {
        WriteFileAtomic(path, "new");
        FAIL();
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // A failed sync leaves the old content in place and removes the temporary file.
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "the temporary file is removed";
}

#ifndef _WIN32
// The folder holds the new name: it is synced after the rename, or a power loss may bring back
// the old file. Through a link, that is the folder of the file the link ends at.
TEST(FileSystem, AtomicWriteSyncsTheFolderAfterTheRename) {
    TempDir dir;
    const std::string real = dir.File("real/a.ini");
    WriteBytes(real, "old");
    // The link target is relative to the link's own folder.
    ASSERT_EQ(symlink("real/a.ini", dir.File("link.ini").c_str()), 0);

    std::vector<std::string> synced;
    std::string contentAtFolderSync;
    ScopedSyncHook hook([&](const std::string& APath) {
        synced.push_back(APath);
        if (std::filesystem::is_directory(APath))
            contentAtFolderSync = ReadBytes(real);
        return 0;
    });
    WriteFileAtomic(dir.File("link.ini"), "new");
    // Exactly two syncs happen: first the temporary file, then the folder that holds the real
    // file.
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_EQ(std::filesystem::path(synced[0]).parent_path(), dir.Path() / "real")
        << "the temporary file lies beside the real file: " << synced[0];
    // Compared with equivalent because the hook may receive the folder spelled differently.
    EXPECT_TRUE(std::filesystem::equivalent(synced[1], dir.Path() / "real")) << synced[1];
    EXPECT_EQ(contentAtFolderSync, "new") << "the folder is synced once the new name is in it";

    // A folder sync that fails is reported: the content is in place but not yet safe.
    ScopedSyncHook folderFails(
        [](const std::string& APath) { return std::filesystem::is_directory(APath) ? EIO : 0; });
    try {
        WriteFileAtomic(real, "newer");
        FAIL();
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(real), std::string::npos) << e.what();
    }
}

TEST(FileSystem, AtomicWriteGoesThroughSymbolicLinks) {
    // Link (relative to its own folder) -> ... -> the real file, which lies in another folder.
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Links; // link, what it points at
        std::string Written;                                    // the path the engine writes
    };
    const TCase cases[] = {
        {"relative", {{"proj/App.dproj", "../real/App.dproj"}}, "proj/App.dproj"},
        {"absolute", {{"proj/App.dproj", "<abs>real/App.dproj"}}, "proj/App.dproj"},
        {"chain",
         {{"proj/App.dproj", "../mid/App.dproj"}, {"mid/App.dproj", "../real/App.dproj"}},
         "proj/App.dproj"},
        {"windows separators", {{"proj/App.dproj", "../real/App.dproj"}}, "proj\\App.dproj"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string real = dir.File("real/App.dproj");
        WriteBytes(real, "old project");
        ASSERT_EQ(chmod(real.c_str(), 0640), 0);
        for (const auto& [link, to] : c.Links) {
            std::filesystem::create_directories(
                std::filesystem::path(dir.File(link)).parent_path());
            // The "<abs>" marker (5 characters) stands in the table because the temporary folder
            // is unknown there; "<abs>real/App.dproj" becomes dir.File("real/App.dproj").
            const std::string target = to.rfind("<abs>", 0) == 0 ? dir.File(to.substr(5)) : to;
            ASSERT_EQ(symlink(target.c_str(), dir.File(link).c_str()), 0);
        }

        // The path is joined with "/" and may hold backslashes, as in the "windows separators"
        // case; the write follows every link to the real file.
        EXPECT_TRUE(WriteFileIfChanged(dir.Path().string() + "/" + c.Written, "new project"));
        EXPECT_EQ(ReadBytes(real), "new project");
        for (const auto& [link, to] : c.Links)
            EXPECT_TRUE(std::filesystem::is_symlink(dir.File(link))) << link << " stays a link";
        struct stat st {};
        ASSERT_EQ(stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        // The real folder holds only the file and proj holds only the link, so neither the real
        // file nor a temporary file ended up beside the link.
        EXPECT_EQ(EntriesIn(dir.Path() / "real"), 1u) << "no temporary file left behind";
        EXPECT_EQ(EntriesIn(dir.Path() / "proj"), 1u);
    }
}

// A large edit writes its pieces without joining them: more pieces than one system call takes,
// empty ones among them, through a link, compared with the file as it stands, and seen whole
// by a dry run.
TEST(FileSystem, PiecesAreWrittenInOrderLikeOneWrite) {
    TempDir dir;
    const std::string real = dir.File("real/App.dproj");
    WriteBytes(real, "old");
    ASSERT_EQ(symlink("real/App.dproj", dir.File("App.dproj").c_str()), 0);
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i)
        texts.push_back(i % 7 == 3 ? std::string() : std::to_string(i) + (i % 2 ? "<a/>" : "\r\n"));
    texts.push_back(std::string(1 << 20, 'x')); // a long range of the source
    // The views point into texts, which must stay alive and unchanged while pieces is used.
    std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::string joined;
    for (const std::string& text : texts)
        joined += text;

    EXPECT_TRUE(WriteFilePiecesIfChanged(dir.File("App.dproj"), pieces));
    EXPECT_TRUE(ReadBytes(real) == joined);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("App.dproj")));
    EXPECT_EQ(EntriesIn(dir.Path() / "real"), 1u) << "no temporary file left behind";

    struct stat before {};
    ASSERT_EQ(stat(real.c_str(), &before), 0);
    // The same pieces compare equal to the file, so nothing is written and false is returned.
    EXPECT_FALSE(WriteFilePiecesIfChanged(dir.File("App.dproj"), pieces));
    // Piece 11 is "11<a/>" (6 bytes) and piece 12 is "12\r\n" (4 bytes): swapping them keeps the
    // total size but changes bytes, so the compare must look at content, not only length.
    std::swap(pieces[11], pieces[12]); // the same size, other bytes
    EXPECT_TRUE(WriteFilePiecesIfChanged(dir.File("App.dproj"), pieces));
    struct stat after {};
    ASSERT_EQ(stat(real.c_str(), &after), 0);
    // A new inode shows that the file was replaced, not edited in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    const std::string swapped = ReadBytes(real);
    EXPECT_EQ(swapped.size(), joined.size());
    EXPECT_TRUE(swapped != joined);

    // TRecordingScope(true) starts a dry run: writes go to the record, later reads see them, and
    // the disk stays as it was.
    TRecordingScope recording(true);
    const std::string_view dry[] = {"dry ", "", "run"};
    // The empty middle piece adds nothing, so the recorded content is "dry run".
    WriteFilePiecesAtomic(real, dry);
    EXPECT_EQ(ReadFileBytes(real), "dry run") << "later reads see the pieces joined";
    ASSERT_EQ(recording.Record().Files.size(), 1u);
    EXPECT_EQ(recording.Record().Files[0].After, "dry run");
    EXPECT_TRUE(ReadBytes(real) == swapped) << "the disk is not touched";
}

TEST(FileSystem, SmallPiecesBetweenLargeOnesKeepTheirOrder) {
    // Enough small pieces to fill a staging buffer several times over, with large ones in
    // between, every piece telling itself apart from its neighbours.
    TempDir dir;
    std::vector<std::string> texts;
    for (int i = 0; i < 60000; ++i) {
        // Large pieces come at i = 4500, 13500 and so on up to 58500, seven in all, each 40000 + i
        // bytes of one letter; for i = 4500 that is 44500 bytes of 'C'. The other pieces are
        // "<i/>", or "<i>\r\n" when i is divisible by 3.
        if (i % 9000 == 4500)
            texts.push_back(std::string(40000 + i, static_cast<char>('A' + i % 26)));
        else
            texts.push_back("<" + std::to_string(i) + (i % 3 ? "/>" : ">\r\n"));
    }
    std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::string joined;
    for (const std::string& text : texts)
        joined += text;
    // Guards the premise that the data is large, so a change to the generator cannot quietly
    // shrink it.
    ASSERT_GT(joined.size(), 768u * 1024u);

    WriteFilePiecesAtomic(dir.File("Big.dproj"), pieces);
    EXPECT_TRUE(ReadBytes(dir.File("Big.dproj")) == joined);
}

TEST(FileSystem, FileBufferHoldsWhatReadFileBytesGives) {
    TempDir dir;
    // The explicit length keeps the embedded zero byte, which a C string would end at; the bytes
    // begin with a UTF-8 byte order mark that must come back unchanged.
    const std::string bytes("\xEF\xBB\xBF<a>\0\r\n</a>", 12);
    WriteBytes(dir.File("a.xml"), bytes);
    WriteBytes(dir.File("empty.xml"), "");
    EXPECT_EQ(ReadFileBuffer(dir.File("a.xml")).View(), bytes);
    // An empty file gives an empty view, not an error.
    EXPECT_EQ(ReadFileBuffer(dir.File("empty.xml")).View(), "");
    try {
        ReadFileBuffer(dir.File("none.xml"));
        FAIL();
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.File("none.xml")), std::string::npos) << e.what();
    }
    // A dry run's own files are read from it, not from the disk.
    TRecordingScope dryRun(true);
    // During the dry run this write is only recorded, yet ReadFileBuffer returns it instead of the
    // disk content.
    WriteFileAtomic(dir.File("a.xml"), "dry");
    EXPECT_EQ(ReadFileBuffer(dir.File("a.xml")).View(), "dry");
}

TEST(FileSystem, LinksThatEndNowhere) {
    TempDir dir;
    // A dangling link: the write creates the file it names, and the link starts working.
    ASSERT_EQ(symlink("made.ini", dir.File("link.ini").c_str()), 0);
    // The write creates made.ini, the name the dangling link points at, and leaves the link in
    // place.
    WriteFileAtomic(dir.File("link.ini"), "x");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ini")));
    EXPECT_EQ(ReadBytes(dir.File("made.ini")), "x");

    // A loop is an error that names the file; the links stay as they were.
    ASSERT_EQ(symlink("b.ini", dir.File("a.ini").c_str()), 0);
    ASSERT_EQ(symlink("a.ini", dir.File("b.ini").c_str()), 0);
    try {
        WriteFileAtomic(dir.File("a.ini"), "y");
        FAIL();
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.File("a.ini")), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("a.ini")));
    // Four entries remain (link.ini, made.ini, a.ini, b.ini), so the failed write left no
    // temporary file.
    EXPECT_EQ(EntriesIn(dir.Path()), 4u);
}

TEST(FileSystem, AtomicWriteKeepsOwnerAndGroup) {
    TempDir dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "old");
    // Only a privileged process may give a file away; elsewhere there is nothing to check.
    if (chown(path.c_str(), 4321, 8765) != 0)
        GTEST_SKIP() << "cannot change the owner here";
    WriteFileAtomic(path, "new");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
}
#endif

TEST(FileSystem, WindowsSeparatorsWorkOnEverySystem) {
    TempDir dir;
    // Backslash paths are accepted on every system; the folders made are found again under forward
    // slashes.
    ForceDirectories(dir.File("a\\b\\c"));
    EXPECT_TRUE(DirectoryExists(dir.File("a/b/c")));
    WriteBytes(dir.Path() / "a" / "b" / "f.txt", "x");
    EXPECT_TRUE(FileExists(dir.File("a\\b\\f.txt")));
    // FileExists is false for a folder.
    EXPECT_FALSE(FileExists(dir.File("a\\b")));
    // DeleteFileIfExists returns true when it deleted the file and false when nothing was there.
    EXPECT_TRUE(DeleteFileIfExists(dir.File("a\\b\\f.txt")));
    EXPECT_FALSE(DeleteFileIfExists(dir.File("a\\b\\f.txt")));
}

TEST(TextFile, SaveStringToFileCreatesFoldersAndWritesNoBom) {
    TempDir dir;
    const std::string path = dir.File("x/y/z.json");
    // Missing folders x/y are created, and no byte order mark is written for either encoding.
    EXPECT_TRUE(SaveStringToFile("abc", path, TTextEncoding::UTF8));
    EXPECT_EQ(ReadBytes(path), "abc");
    EXPECT_TRUE(SaveStringToFile("中", path, TTextEncoding::UTF16LE));
    EXPECT_EQ(ReadBytes(path), "\x2D\x4E");
    EXPECT_EQ(GetStringFromFile(path, TTextEncoding::UTF16LE), "中");
    // A missing file gives an empty string instead of an error.
    EXPECT_EQ(GetStringFromFile(dir.File("none.json"), TTextEncoding::UTF8), "");
}

TEST(TextFile, BiggerDoubleUsesAFixedTolerance) {
    struct TCase {
        double A, B;
        bool Expected;
    };
    // 1.0011 beats 1.0 but 1.0005 does not, so the gap must exceed a fixed amount between those
    // two differences; equal values give false, and -1.0 beats -1.002 by 0.002.
    const TCase cases[] = {
        {1.0011, 1.0, true}, {1.0005, 1.0, false}, {1.0, 1.0011, false},
        {1.0, 1.0, false},   {2.0, 1.0, true},     {-1.0, -1.002, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BiggerDouble(c.A, c.B), c.Expected) << c.A << " vs " << c.B;
}

TEST(MessageBox, HandlerIsProcessWideAndRestorable) {
    std::vector<std::string> shown;
    // SetMessageBoxHandler returns the handler it replaces, which is put back afterwards.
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
