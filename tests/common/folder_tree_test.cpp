/*
 * Tests folder-tree helpers. TStagingFolder makes a uniquely named scratch folder beside a
 * destination path and removes it with its content on destruction unless Keep was called.
 * MergeFolderTree copies a tree into another, replacing files of the same name and keeping
 * everything else. The tests also cover NativeFolderPath normalisation and TNewFile::Open's error
 * codes. Listing returns relative entry names with folders marked by a trailing slash, so whole
 * trees compare as sets, and failures raise EFileError whose message starts with a fixed phrase
 * and the path.
 */
#include "common/platform/folder_tree.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/platform/path.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using ::testing::HasSubstr;
using ::testing::StartsWith;


TEST(FolderTree, StagingFolderIsMadeBesideItsDestinationAndRemovedUnlessKept) {
    TempDir root;
    // Neither new nor sub exists yet; the staging folder creates them, and they stay after it is
    // removed.
    const fs::path dest = root.Path() / "new" / "sub" / "foo_aar";
    std::string kept;
    {
        TStagingFolder first(dest.string(), ".unpacking-");
        // The same destination and prefix still give two distinct folders.
        TStagingFolder second(dest.string(), ".unpacking-");
        EXPECT_NE(first.Path(), second.Path());
        EXPECT_THAT(first.Path(), StartsWith(dest.string() + ".unpacking-"));
        EXPECT_TRUE(fs::is_directory(first.Path()));
        WriteBytes(fs::path(first.Path()) / "res" / "values" / "strings.xml", "<resources/>");
        WriteBytes(fs::path(second.Path()) / "classes.jar", "jar");
        kept = second.Path();
        // Keep empties Path and leaves the folder and its content on disk, so the destructor
        // removes nothing.
        second.Keep();
        EXPECT_EQ(second.Path(), "");
    }
    // The parents stay; the first folder went with all it held, the kept one is untouched.
    EXPECT_EQ(
        Listing(root.Path() / "new"),
        (std::set<std::string>{"sub/", "sub/" + fs::path(kept).filename().string() + "/",
                               "sub/" + fs::path(kept).filename().string() + "/classes.jar"}));
}

TEST(FolderTree, StagingFolderBelowAFileRaisesNamingTheFolder) {
    TempDir root;
    WriteBytes(root.Path() / "libs", "a file where a folder should be");
    const fs::path dest = root.Path() / "libs" / "foo_aar";
    try {
        TStagingFolder staging(dest.string(), ".unpacking-");
        ADD_FAILURE() << "made " << staging.Path();
    } catch (const EFileError& e) {
        // The message names libs, the parent that could not be made, not the staging path.
        EXPECT_THAT(e.what(), StartsWith("Cannot create directory '" +
                                         (root.Path() / "libs").string() + "': "));
    }
    // The failure creates nothing beside the file.
    EXPECT_EQ(Listing(root.Path()), std::set<std::string>{"libs"});
}

TEST(FolderTree, MergeReplacesFilesOfTheSameNameAndKeepsEverythingElse) {
    TempDir root;
    const fs::path from = root.Path() / "from";
    const fs::path into = root.Path() / "into";
    WriteBytes(from / "R.txt", "new R");
    WriteBytes(from / "res" / "values" / "strings.xml", "new strings");
    // An empty folder in the source must appear in the merged tree as well.
    fs::create_directories(from / "assets" / "fonts");
    WriteBytes(into / "R.txt", "old R");
    WriteBytes(into / "res" / "values" / "colors.xml", "kept colors");
    WriteBytes(into / "local.txt", "kept");

    MergeFolderTree(from.string(), into.string());

    EXPECT_EQ(Listing(into),
              (std::set<std::string>{"R.txt", "local.txt", "res/", "res/values/",
                                     "res/values/strings.xml", "res/values/colors.xml", "assets/",
                                     "assets/fonts/"}));
    EXPECT_EQ(ReadBytes(into / "R.txt"), "new R");
    EXPECT_EQ(ReadBytes(into / "res" / "values" / "strings.xml"), "new strings");
    EXPECT_EQ(ReadBytes(into / "res" / "values" / "colors.xml"), "kept colors");
    EXPECT_EQ(ReadBytes(into / "local.txt"), "kept");
}

TEST(FolderTree, MergeFailuresNameThePath) {
    TempDir root;
    const fs::path into = root.Path() / "into";
    // A file where the merged tree needs a folder.
    WriteBytes(root.Path() / "from" / "res" / "x.txt", "x");
    // into/res is a file where the merge needs a folder; the merge throws naming it and leaves the
    // file intact.
    WriteBytes(into / "res", "a file");
    try {
        MergeFolderTree((root.Path() / "from").string(), into.string());
        ADD_FAILURE() << "merged over a file";
    } catch (const EFileError& e) {
        EXPECT_THAT(e.what(), StartsWith("Cannot write '" + (into / "res").string() + "': "));
    }
    EXPECT_EQ(ReadBytes(into / "res"), "a file");

    const fs::path missing = root.Path() / "missing";
    try {
        // A missing source fails with "Cannot list" naming the source path.
        MergeFolderTree(missing.string(), into.string());
        ADD_FAILURE() << "merged a missing folder";
    } catch (const EFileError& e) {
        EXPECT_THAT(e.what(), StartsWith("Cannot list '" + missing.string() + "': "));
    }
}

TEST(FolderTree, NativeFolderPathDropsTrailingSeparatorsAndRefusesNoName) {
    const std::string native = std::string("libs") + PathDelim + "foo_aar";
    struct Case {
        std::string Path;
        std::string Expected;
    };
    // Both separators are accepted and trailing ones dropped; paths that end without a final name
    // ("", ".", "libs/..", "libs\\.\\", "/") give an empty string.
    const std::vector<Case> cases = {
        {"libs\\foo_aar", native},
        {"libs/foo_aar/", native},
        {"libs\\foo_aar\\\\", native},
        {"", ""},
        {".", ""},
        {"libs/..", ""},
        {"libs\\.\\", ""},
        {"/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeFolderPath(c.Path), c.Expected) << c.Path;
}

TEST(FolderTree, NewFileInAMissingFolderGivesTheReason) {
    TempDir root;
    TNewFile file;
    // Open reports failure through the returned error code rather than throwing, and creates no
    // folder.
    const std::error_code ec = file.Open((root.Path() / "missing" / "a.txt").string());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(fs::is_empty(root.Path()));
}

} // namespace
} // namespace velto
