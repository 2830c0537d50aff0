/*
 * Tests the deployment path helpers: relative-to-absolute conversion and back with Windows
 * separators, file-name helpers, the check that a relative entry stays below its folder, and
 * DoGetFileList, which collects files under a folder recursively. Table-driven cases show that
 * inputs may mix backslashes and slashes, that POSIX bases give native absolute paths, and that
 * relative results use backslashes. The listing tests fix the output order and show which entries
 * are left out. TListingFault installs a hook through SetFolderListingFaultForTesting to make
 * chosen folders fail to list, so the EFileError message can be checked.
 */
#include "deployment/deploy_paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/platform/path.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::TempDir;
using test::WriteBytes;

TEST(DeployPaths, RelativeToAbsoluteFollowsWindowsRules) {
    struct TCase {
        const char* Base;
        const char* Relative;
        const char* Expected;
    };
    // A base without a trailing separator still counts as a folder, and .. steps past the root
    // stop at the drive. A leading backslash means the root of the base's drive, and a drive or
    // UNC path ignores the base entirely.
    const TCase cases[] = {
        {"C:\\p\\", "sdk\\a.jar", "C:\\p\\sdk\\a.jar"},
        {"C:\\p", "sdk\\a.jar", "C:\\p\\sdk\\a.jar"},
        {"C:\\p\\", "sdk\\pay\\res\\", "C:\\p\\sdk\\pay\\res\\"},
        {"C:\\p\\", "..\\q\\a.jar", "C:\\q\\a.jar"},
        {"C:\\p\\x\\", ".\\a\\.\\b\\..\\c.txt", "C:\\p\\x\\a\\c.txt"},
        {"C:\\p\\", "D:\\sdk\\a.jar", "D:\\sdk\\a.jar"},
        {"C:\\p\\", "\\\\server\\share\\a.jar", "\\\\server\\share\\a.jar"},
        {"C:\\p\\x\\", "\\top\\a.jar", "C:\\top\\a.jar"},
        {"C:\\p\\", "..\\..\\..\\a.jar", "C:\\a.jar"},
        {"C:\\p\\", "a/b\\c", "C:\\p\\a\\b\\c"},
        {"C:\\p\\", "", "C:\\p\\"},
        // POSIX bases give native paths
        {"/home/u/p/", "sdk\\pay\\res\\", "/home/u/p/sdk/pay/res/"},
        {"/home/u/p/", "..\\libs\\a.jar", "/home/u/libs/a.jar"},
        {"/home/u/p/", "\\opt\\a.jar", "/opt/a.jar"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertRelativePathToAbsolutePath(c.Base, c.Relative), c.Expected)
            << c.Base << " + " << c.Relative;
}

TEST(DeployPaths, AbsoluteToRelativeUsesBackslashes) {
    struct TCase {
        const char* Base;
        const char* Absolute;
        const char* Expected;
    };
    // A base naming a file, App.dproj, is measured from its folder, and drive and folder names
    // compare without case. A trailing separator is kept, a path on another drive comes back
    // unchanged, and mixed separators in a POSIX path come out as backslashes.
    const TCase cases[] = {
        {"C:\\p\\", "C:\\p\\sdk\\a.jar", "sdk\\a.jar"},
        {"C:\\p\\", "C:\\q\\a.jar", "..\\q\\a.jar"},
        {"C:\\p\\App.dproj", "C:\\p\\sdk\\a.jar", "sdk\\a.jar"},
        {"C:\\p\\x\\", "c:\\P\\y\\", "..\\y\\"},
        {"C:\\p\\", "C:\\p\\sdk\\res\\", "sdk\\res\\"},
        {"C:\\p\\", "D:\\q\\a.jar", "D:\\q\\a.jar"},
        {"/home/u/p/", "/home/u/p/sdk/pay/res/values\\strings.xml",
         "sdk\\pay\\res\\values\\strings.xml"},
        {"/home/u/p/", "/home/u/libs/a.jar", "..\\libs\\a.jar"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertAbsolutePathToRelativePath(c.Base, c.Absolute), c.Expected)
            << c.Base << " / " << c.Absolute;
}

TEST(DeployPaths, FileNameHelpers) {
    // Only the last extension is replaced, and a dot in a folder name does not count as one. The
    // new extension need not start with a dot, and an empty one just removes the old extension.
    EXPECT_EQ(ChangeFileExt("C:\\p\\App.dproj", ".VeltoSDKConfig"), "C:\\p\\App.VeltoSDKConfig");
    EXPECT_EQ(ChangeFileExt("C:\\p\\pay.aar", "_aar"), "C:\\p\\pay_aar");
    EXPECT_EQ(ChangeFileExt("C:\\p.d\\noext", ".x"), "C:\\p.d\\noext.x");
    EXPECT_EQ(ChangeFileExt("a.tar.gz", ""), "a.tar");
    // Both separators end the folder part, and a name without an extension is returned whole.
    EXPECT_EQ(ExtractFileNameNoExt("C:\\p\\App.dproj"), "App");
    EXPECT_EQ(ExtractFileNameNoExt("/home/u/x.y/lib"), "lib");
}

TEST(DeployPaths, PlainRelativePathsStayBelowTheirFolder) {
    // Names that merely start or end with dots, a single-dot part and a trailing separator are all
    // allowed.
    for (const char* entry :
         {"PaySDK", "libs\\foo.aar", "a/./b", "..foo", "foo..", "a\\...b\\c", "sdk\\pay\\"})
        EXPECT_TRUE(IsPlainRelativePath(entry)) << entry;
    // Rejected inputs are: empty input; any parent step, even one that returns inside the folder;
    // rooted, drive and UNC paths; any colon; and parts such as "...", ".. " or ". ." made only of
    // dots and spaces.
    for (const char* entry : {"", "..", "..\\x", "a\\..\\..\\b", "a/../b", "/etc", "\\x", "C:\\x",
                              "C:x", "a:b", "\\\\server\\share", "...\\x", "a\\.. \\x", ". .\\x"})
        EXPECT_FALSE(IsPlainRelativePath(entry)) << entry;
}

TEST(DeployPaths, DoGetFileListWalksFoldersWhereTheyAreMet) {
    TempDir dir;
    WriteBytes(dir.Path() / "res" / "values" / "strings.xml", "x");
    WriteBytes(dir.Path() / "res" / "a.txt", "x");
    // Apart, as one folder cannot hold both names where file names ignore case.
    WriteBytes(dir.Path() / "res" / "z" / "Thumbs.db", "x");
    WriteBytes(dir.Path() / "res" / "thumbs.db", "x");
    WriteBytes(dir.Path() / "res" / ".hidden", "x");
    WriteBytes(dir.Path() / "res" / "z" / "deep" / "f.png", "x");

    const std::string root = dir.File("res");
    TStringList files;
    // A backslash is added between folder and name only when the folder string does not already
    // end in a separator, so the root keeps the form it was given.
    DoGetFileList(root, files);
    // Thumbs.db is left out while thumbs.db is kept, so that name is matched with its case.
    // Subfolder contents appear at the folder's place in name order, not after all the files.
    const TStringList expected = {
        root + "\\.hidden",         root + "\\a.txt", root + "\\thumbs.db",
        root + "\\values\\strings.xml", root + "\\z\\deep\\f.png",
    };
    EXPECT_EQ(files, expected);

    // DoGetFileList appends to the list it is given, so the kept entry stays first and the five
    // files follow it.
    TStringList again = {"kept"};
    DoGetFileList(root + "/", again);
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again[0], "kept");
    EXPECT_EQ(again[4], root + "/values\\strings.xml");
}

TEST(DeployPaths, DoGetFileListOrdersNamesAsNtfsDoes) {
    // NTFS folds names to upper case before comparing: '_' (after 'Z') follows the letters.
    TempDir dir;
    for (const char* name : {"B.xml", "a_b.xml", "ab.xml", "a.xml"})
        WriteBytes(dir.Path() / "res" / name, "x");
    const std::string root = dir.File("res");
    TStringList files;
    DoGetFileList(root, files);
    // Upper-cased, the names are A.XML, AB.XML, A_B.XML and B.XML, which gives this order.
    EXPECT_EQ(files, (TStringList{root + "\\a.xml", root + "\\ab.xml", root + "\\a_b.xml",
                                  root + "\\B.xml"}));
}

// Makes the listing of every folder whose path ends in ASuffix fail with AError while it lives.
class TListingFault {
public:
    // The hook returns the chosen error for a folder path ending in ASuffix and an empty
    // error_code for any other folder. The previous hook is saved so the destructor can put it
    // back.
    TListingFault(std::string ASuffix, std::errc AError)
        : FSaved(SetFolderListingFaultForTesting(
              [ASuffix, AError](const std::string& ADir) -> std::error_code {
                  if (ADir.size() >= ASuffix.size() &&
                      ADir.compare(ADir.size() - ASuffix.size(), ASuffix.size(), ASuffix) == 0)
                      return std::make_error_code(AError);
                  return {};
              })) {}
    // Restoring on destruction confines the fault to one scope. Copying is deleted so that the
    // saved hook is restored exactly once.
    ~TListingFault() { SetFolderListingFaultForTesting(FSaved); }
    TListingFault(const TListingFault&) = delete;
    TListingFault& operator=(const TListingFault&) = delete;

private:
    TFolderListingFault FSaved;
};

TEST(DeployPaths, DoGetFileListRaisesForAFolderItCannotList) {
    TempDir dir;
    WriteBytes(dir.Path() / "res" / "a.txt", "x");
    WriteBytes(dir.Path() / "res" / "sub" / "b.txt", "x");
#ifndef _WIN32
    // A link back up the tree is no error: it is simply not walked again. (Symbolic links need a
    // privilege on Windows, and Wine has none.)
    std::filesystem::create_directory_symlink("..", dir.Path() / "res" / "sub" / "up");
#endif
    const std::string root = dir.File("res");
    TStringList files;
    DoGetFileList(root, files);
    // The link, where one is made, adds no files and does not make the walk loop.
    EXPECT_EQ(files, (TStringList{root + "\\a.txt", root + "\\sub\\b.txt"}));

    struct TCase {
        const char* Suffix;
        std::errc Error;
        std::string Expected;
    };
    // The first case fails only the subfolder and the second the root itself. Either way the whole
    // call throws EFileError, whose message names the folder and ends with the system text for the
    // error code.
    const TCase cases[] = {
        {"\\sub\\", std::errc::permission_denied,
         "Cannot list folder '" + root + PathDelim + "sub" + PathDelim + "': "},
        {"res\\", std::errc::io_error, "Cannot list folder '" + root + PathDelim + "': "},
    };
    for (const TCase& c : cases) {
        // The fault is scoped per case, so each one is removed before the next is set.
        TListingFault fault(c.Suffix, c.Error);
        TStringList partial;
        try {
            DoGetFileList(root, partial);
            ADD_FAILURE() << "no error for " << c.Suffix;
        } catch (const EFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.Expected + std::make_error_code(c.Error).message());
        }
    }

#ifndef _WIN32
    // An entry that cannot be resolved is neither a file nor a folder to leave out.
    std::filesystem::create_symlink("loop", dir.Path() / "res" / "loop");
    // A link pointing to itself cannot be resolved, so the walk throws for it instead of skipping
    // it.
    try {
        DoGetFileList(root, files);
        ADD_FAILURE() << "a link loop was listed";
    } catch (const EFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot resolve '" + root + "/loop': " +
                      std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
    }
#endif
}

} // namespace
} // namespace velto
