/*
 * Exercises ExtractZipArchive on archives built in temporary folders. The tests cover exact byte
 * output and path normalisation, refusal of escaping names and symlinks, damaged input, and entry
 * and byte limits. They also cover the finisher callback, which runs on the complete tree before
 * it appears at the destination. Most failure checks go through ExpectFailureLeavesNothing, which
 * snapshots the tree below the temp root and requires it to be unchanged after the error. A merge
 * into an existing folder and Windows-spelled paths must also leave no temporary folder beside the
 * destination.
 */
#include "common/zip_archive.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadBytes;
using test::SampleAar;
using test::TempDir;
using test::WriteBytes;
using test::ZipBuilder;
using ::testing::HasSubstr;


// The names directly in ADir.
std::set<std::string> Names(const fs::path& ADir) {
    std::set<std::string> names;
    // Lists one level only, so a leftover temporary folder beside the destination shows up by
    // name.
    for (const auto& e : fs::directory_iterator(ADir))
        names.insert(e.path().filename().string());
    return names;
}

// An aar in <temp>/p/libs/foo.aar, unpacked beside itself to foo_aar.
struct AarPaths {
    // Root must stay declared first: members initialise in declaration order, and Libs, Archive
    // and Dest are all built from Root's path.
    TempDir Root;
    fs::path Libs = Root.Path() / "p" / "libs";
    fs::path Archive = Libs / "foo.aar";
    fs::path Dest = Libs / "foo_aar";
};

// Extracts and expects the failure to name the archive (and the entry, if given) and to leave
// the tree below the temp root exactly as it was.
template <typename TError>
void ExpectFailureLeavesNothing(const AarPaths& APaths, const std::string& AEntry,
                                const std::string& AReason = {}, const TZipLimits& ALimits = {},
                                const TUnpackFinisher& AFinish = {}) {
    const std::set<std::string> before = Listing(APaths.Root.Path());
    try {
        ExtractZipArchive(APaths.Archive.string(), APaths.Dest.string(), ALimits, AFinish);
        // ADD_FAILURE rather than FAIL, so the function carries on to the listing check even when
        // no error was raised.
        ADD_FAILURE() << "no error for entry " << AEntry;
    } catch (const TError& e) {
        // Every failure names the archive in single quotes; the entry and the reason are checked
        // only when the caller passes them.
        EXPECT_THAT(e.what(), HasSubstr("'" + APaths.Archive.string() + "'"));
        if (!AEntry.empty()) {
            EXPECT_THAT(e.what(), HasSubstr("'" + AEntry + "'"));
        }
        if (!AReason.empty()) {
            EXPECT_THAT(e.what(), HasSubstr(AReason));
        }
    }
    // An equal listing proves that no destination, temporary folder or partly written file
    // survived the failure.
    EXPECT_EQ(Listing(APaths.Root.Path()), before) << "entry " << AEntry;
}

TEST(ZipArchive, ExtractsAarWithFoldersAndExactBytes) {
    AarPaths paths;
    std::string big;
    for (unsigned i = 0; i < 300000; ++i)
        big += static_cast<char>((i * 2654435761u) >> 24); // several read chunks, poorly packable
    const ZipBuilder sample = SampleAar("com.example.pay");
    ZipBuilder aar = sample;
    // The expected listing below shows that backslashes become folder separators and that "." and
    // empty segments are dropped. The directory entry yields an empty assets/fonts folder, and the
    // empty entry yields a zero-length file.
    aar.AddDirectory("assets/fonts")
        .AddFile("res\\raw\\notes.txt", "backslash separated")
        .AddFile("./jni//x86/./libbig.so", big)
        .AddFile("res/raw/empty.bin", "");
    aar.Save(paths.Archive);

    ExtractZipArchive(paths.Archive.string(), paths.Dest.string());

    // Folders appear in the listing with a trailing "/", so this also pins down which folders were
    // created.
    EXPECT_EQ(Listing(paths.Libs),
              (std::set<std::string>{
                  "foo.aar", "foo_aar/", "foo_aar/AndroidManifest.xml", "foo_aar/R.txt",
                  "foo_aar/classes.jar", "foo_aar/res/", "foo_aar/res/values/",
                  "foo_aar/res/values/strings.xml", "foo_aar/res/raw/", "foo_aar/res/raw/notes.txt",
                  "foo_aar/res/raw/empty.bin", "foo_aar/jni/", "foo_aar/jni/armeabi-v7a/",
                  "foo_aar/jni/armeabi-v7a/libx.so", "foo_aar/jni/x86/",
                  "foo_aar/jni/x86/libbig.so", "foo_aar/assets/", "foo_aar/assets/fonts/"}));
    // Every file of the sample must come out byte for byte; directory entries have no bytes to
    // compare.
    for (const auto& entry : sample.Entries()) {
        if (!entry.Directory) {
            EXPECT_EQ(ReadBytes(paths.Dest / entry.Name), entry.Bytes) << entry.Name;
        }
    }
    EXPECT_EQ(ReadBytes(paths.Dest / "res/raw/notes.txt"), "backslash separated");
    EXPECT_EQ(ReadBytes(paths.Dest / "jni/x86/libbig.so"), big);
    EXPECT_EQ(fs::file_size(paths.Dest / "res/raw/empty.bin"), 0u);
}

TEST(ZipArchive, RefusesHostileNamesBeforeWritingAnything) {
    // Each name must be refused with the same message, whether it climbs out with "..", is
    // absolute, carries a drive or share, names a stream, or is a dot or space form of "..".
    const std::vector<std::string> hostile = {
        "../evil.txt",
        "/abs.txt",
        "\\abs.txt",
        "a/../../x",
        "a/../b", // stays inside, but no legitimate archive needs ".."
        "..\\x",
        "a\\..\\..\\x",
        "C:\\x",
        "C:x",
        "c:/x",
        "sub/D:/x",
        "\\\\server\\share\\x",
        "//server/share/x",
        "notes.txt:stream",
        "...", // Windows reads these two as ".."
        "res/.. /x",
        "../evil-dir/",
    };
    for (const std::string& name : hostile) {
        AarPaths paths;
        ZipBuilder aar;
        // ok.txt comes first in the archive, so the names have to be checked before any entry is
        // written.
        aar.AddFile("ok.txt", "left behind if the refusal came after writing");
        // A trailing "/" makes the hostile name a directory entry rather than a file.
        if (name.back() == '/')
            aar.AddDirectory(name);
        else
            aar.AddFile(name, "evil");
        aar.Save(paths.Archive);

        try {
            ExtractZipArchive(paths.Archive.string(), paths.Dest.string());
            ADD_FAILURE() << "accepted " << name;
        } catch (const EZipError& e) {
            // The exact type name and the exact wording are both fixed, with the archive and the
            // entry each in single quotes.
            EXPECT_EQ(e.ClassName(), "EZipError");
            EXPECT_EQ(std::string(e.what()), "'" + paths.Archive.string() + "': entry '" + name +
                                                 "' would be written outside the unpack folder");
        }
        // Nothing at all: no dest, no temporary folder, no escaped file anywhere below the root.
        EXPECT_EQ(Listing(paths.Root.Path()),
                  (std::set<std::string>{"p/", "p/libs/", "p/libs/foo.aar"}))
            << name;
    }
}

TEST(ZipArchive, SymlinkEntriesNeverBecomeLinks) {
    {
        AarPaths paths;
        ZipBuilder aar;
        // The link entry becomes a plain file whose content is the link target's text, never a
        // link.
        aar.AddSymlink("link", "/etc/passwd");
        aar.Save(paths.Archive);
        ExtractZipArchive(paths.Archive.string(), paths.Dest.string());
        EXPECT_FALSE(fs::is_symlink(paths.Dest / "link"));
        EXPECT_EQ(ReadBytes(paths.Dest / "link"), "/etc/passwd");
    }
    {
        // The classic escape: a link to a folder outside, then a file written through it.
        AarPaths paths;
        const fs::path outside = paths.Root.Path() / "outside";
        fs::create_directories(outside);
        ZipBuilder aar;
        // Because "lib" is written as a plain file, the later entry cannot pass through it; the
        // test expects an EFileError naming lib/evil.so and an untouched outside folder.
        aar.AddSymlink("lib", outside.string()).AddFile("lib/evil.so", "evil");
        aar.Save(paths.Archive);
        ExpectFailureLeavesNothing<EFileError>(paths, "lib/evil.so");
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

TEST(ZipArchive, DamagedArchivesRaiseAndLeaveNothing) {
    const std::string aar = SampleAar().Build();
    const std::string payload = "stored payload whose checksum will not match";
    std::string crcBroken =
        ZipBuilder()
            .AddFile("ok.txt", "unpacked before the damaged entry")
            .AddFile("res/raw/data.bin", payload, ZipBuilder::Compression::Store)
            .Build();
    // The entry is stored uncompressed, so its bytes appear verbatim in the archive and can be
    // found.
    const size_t at = crcBroken.find(payload);
    ASSERT_NE(at, std::string::npos);
    // Flipping one bit at offset 10 inside the payload changes the data but not its recorded
    // checksum, so extraction must report a CRC error.
    crcBroken[at + 10] ^= 0x20;

    struct Case {
        const char* Label;
        std::string Bytes;
        std::string Entry;
        std::string Reason;
    };
    // The first three fail before any entry is read, so no entry is named. The CRC case names its
    // entry, and the ok.txt it already unpacked must still be gone afterwards.
    const std::vector<Case> cases = {
        {"cut in half", aar.substr(0, aar.size() / 2), "", "Not a zip archive"},
        {"garbage", std::string(4096, '\x5A'), "", "Not a zip archive"},
        {"empty file", "", "", "Not a zip archive"},
        {"crc mismatch", crcBroken, "res/raw/data.bin", "CRC error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        AarPaths paths;
        WriteBytes(paths.Archive, c.Bytes);
        ExpectFailureLeavesNothing<EZipError>(paths, c.Entry, c.Reason);
    }
}

TEST(ZipArchive, MissingArchiveRaisesFileNotExist) {
    AarPaths paths;
    // Libs is created only so that its emptiness can be checked: a missing archive must not create
    // the destination or a temporary folder.
    fs::create_directories(paths.Libs);
    try {
        ExtractZipArchive(paths.Archive.string(), paths.Dest.string());
        FAIL();
    } catch (const EFileNotExist& e) {
        // The wording "is not exist" is fixed as it stands.
        EXPECT_EQ(std::string(e.what()), "'" + paths.Archive.string() + "' is not exist");
    }
    EXPECT_TRUE(fs::is_empty(paths.Libs));
}

TEST(ZipArchive, ExistingFolderGetsFilesReplacedAndKeepsOthers) {
    AarPaths paths;
    // These files already sit in the destination: files the archive also holds get replaced, and
    // the rest must survive the unpack.
    WriteBytes(paths.Dest / "AndroidManifest.xml", "old manifest");
    WriteBytes(paths.Dest / "res/values/strings.xml", "old strings");
    WriteBytes(paths.Dest / "res/values/colors.xml", "kept");
    WriteBytes(paths.Dest / "local.txt", "kept too");
    const ZipBuilder aar = SampleAar();
    aar.Save(paths.Archive);

    ExtractZipArchive(paths.Archive.string(), paths.Dest.string());

    for (const auto& entry : aar.Entries()) {
        if (!entry.Directory) {
            EXPECT_EQ(ReadBytes(paths.Dest / entry.Name), entry.Bytes) << entry.Name;
        }
    }
    EXPECT_EQ(ReadBytes(paths.Dest / "res/values/colors.xml"), "kept");
    EXPECT_EQ(ReadBytes(paths.Dest / "local.txt"), "kept too");
    EXPECT_TRUE(fs::is_directory(paths.Dest / "jni/armeabi-v7a"));
    // Only the archive and the destination remain, so the temporary folder used for the unpack was
    // removed after the merge.
    EXPECT_EQ(Names(paths.Libs), (std::set<std::string>{"foo.aar", "foo_aar"}))
        << "no temporary folder left beside the destination";
}

TEST(ZipArchive, WindowsStylePathsWorkOnEverySystem) {
    // Archive and destination spelled the way configurations spell them, below a native root.
    struct Case {
        std::string DestSuffix;
        std::string Expected;
    };
    // Leading and trailing separators of either kind are accepted, and the missing folders new and
    // sub are created on the way.
    const std::vector<Case> cases = {{"\\foo_aar\\", "foo_aar"},
                                     {"\\foo_aar", "foo_aar"},
                                     {"/foo_aar/", "foo_aar"},
                                     {"\\new\\sub\\foo_aar\\", "new/sub/foo_aar"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.DestSuffix);
        AarPaths paths;
        SampleAar().Save(paths.Archive);
        // The archive path is joined with a backslash onto a native root, the way configurations
        // spell it.
        ExtractZipArchive(paths.Libs.string() + "\\foo.aar", paths.Libs.string() + c.DestSuffix);

        const fs::path expected = paths.Libs / c.Expected;
        EXPECT_TRUE(fs::is_regular_file(expected / "jni/armeabi-v7a/libx.so"));
        std::set<std::string> beside = Names(expected.parent_path());
        // In the nested case the parent is new/sub, which holds no archive; erase is a no-op
        // there.
        beside.erase("foo.aar");
        EXPECT_EQ(beside, std::set<std::string>{"foo_aar"}) << "no temporary folder left";
    }
}

TEST(ZipArchive, DestinationThatIsAFileIsRefused) {
    AarPaths paths;
    SampleAar().Save(paths.Archive);
    WriteBytes(paths.Dest, "a file, not a folder");
    // A file standing where the folder should go is refused, and the file keeps its bytes.
    EXPECT_THROW(ExtractZipArchive(paths.Archive.string(), paths.Dest.string()), EFileError);
    EXPECT_EQ(ReadBytes(paths.Dest), "a file, not a folder");
    // foo_aar has no trailing "/", so it is still a file, and no temporary folder is left.
    EXPECT_EQ(Listing(paths.Libs), (std::set<std::string>{"foo.aar", "foo_aar"}));
}

TEST(ZipArchive, LimitsCountEntriesAndTheBytesActuallyWritten) {
    // 1 MiB of zeros packs into about a kilobyte: the limit must see what inflates, not what the
    // archive takes on disk.
    const std::string zeros(1 << 20, '\0');
    const ZipBuilder aar = ZipBuilder()
                               .AddFile("a.txt", std::string(100, 'a'))
                               .AddDirectory("res")
                               .AddFile("res/zeros.bin", zeros);
    // 100 + 1048576 = 1048676 bytes once inflated; the archive on disk is far smaller.
    const unsigned long long total = 100 + zeros.size();
    struct Case {
        const char* Label;
        TZipLimits Limits;
        std::string Entry;  // named in the error; empty when the unpack succeeds
        std::string Reason;
    };
    // Limits are {MaxTotalBytes, MaxEntries}, and the res directory counts as one of the three
    // entries. Both limits are inclusive. The entry count fails before any entry is named; the
    // byte limit names the entry that crosses it, here res/zeros.bin after a.txt's 100 bytes.
    const std::vector<Case> cases = {
        {"exactly at both limits", {total, 3}, "", ""},
        {"one entry too many", {total, 2}, "", "it holds 3 entries, more than the limit of 2"},
        {"one byte too many", {total - 1, 3}, "res/zeros.bin",
         "past the limit of " + std::to_string(total - 1) + " bytes"},
        {"bomb", {64 * 1024, 3}, "res/zeros.bin", "past the limit of 65536 bytes"},
    };
    // The archive stays under 64 KiB on disk, so the bomb case fails only if inflated bytes are
    // counted.
    ASSERT_LT(aar.Build().size(), 64u * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        AarPaths paths;
        aar.Save(paths.Archive);
        if (c.Reason.empty()) {
            ExtractZipArchive(paths.Archive.string(), paths.Dest.string(), c.Limits);
            EXPECT_EQ(ReadBytes(paths.Dest / "res/zeros.bin"), zeros);
        } else {
            ExpectFailureLeavesNothing<EZipError>(paths, c.Entry, c.Reason, c.Limits);
        }
    }
    // The defaults are generous, not unlimited.
    EXPECT_EQ(TZipLimits().MaxTotalBytes, 4ULL << 30);
    EXPECT_EQ(TZipLimits().MaxEntries, 100000u);
}

TEST(ZipArchive, FinisherWorksOnTheCompleteTreeBeforeItAppears) {
    {
        AarPaths paths;
        SampleAar().Save(paths.Archive);
        std::set<std::string> seen;
        // The finisher gets the folder holding the complete tree while Dest does not exist yet,
        // and its rename shows up in the final destination.
        ExtractZipArchive(paths.Archive.string(), paths.Dest.string(), {},
                          [&](const fs::path& ADir) {
                              EXPECT_FALSE(fs::exists(paths.Dest));
                              seen = Listing(ADir);
                              fs::rename(ADir / "classes.jar", ADir / "foo.aar.jar");
                          });
        EXPECT_TRUE(seen.count("jni/armeabi-v7a/libx.so")) << "finisher ran before the last entry";
        EXPECT_TRUE(fs::is_regular_file(paths.Dest / "foo.aar.jar"));
        EXPECT_FALSE(fs::exists(paths.Dest / "classes.jar"));
        EXPECT_EQ(Names(paths.Libs), (std::set<std::string>{"foo.aar", "foo_aar"}));
    }
    {
        AarPaths paths;
        SampleAar().Save(paths.Archive);
        // An error thrown by the finisher propagates as-is. The thrower quotes the archive itself,
        // so the helper's archive check passes, and nothing may remain afterwards.
        ExpectFailureLeavesNothing<EFileError>(
            paths, "", "finisher failed", {},
            [&](const fs::path& APath) {
                throw EFileError("'" + paths.Archive.string() + "' finisher failed in " +
                                 APath.string());
            });
    }
}

} // namespace
} // namespace velto
