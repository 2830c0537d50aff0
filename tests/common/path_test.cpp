/*
 * Checks the path text helpers, which read paths by Windows rules on every system. Backslash and
 * slash both separate folders, a drive colon ends the folder part, and a share path that starts
 * with two backslashes keeps its server and share. ExtractFileDir drops the trailing separator
 * except after a drive root, where 'C:\' stays whole.
 */
#include "common/platform/path.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(Path, WindowsPathTextRules) {
    struct TCase {
        const char* Path;
        const char* FilePath;
        const char* FileDir;
        const char* FileName;
        const char* FileExt;
    };
    // ExtractFileExt takes the text from the last dot of the name, so a.tar.gz gives .gz, and a
    // dot in a folder name, as in libs/x.y/file, makes no extension.
    const TCase cases[] = {
        {"C:\\p\\a.txt", "C:\\p\\", "C:\\p", "a.txt", ".txt"},
        {"C:\\a", "C:\\", "C:\\", "a", ""},
        {"C:\\p\\", "C:\\p\\", "C:\\p", "", ""},
        {"C:a.txt", "C:", "C:", "a.txt", ".txt"},
        {"sdk\\pay\\res\\", "sdk\\pay\\res\\", "sdk\\pay\\res", "", ""},
        {"libs/x.y/file", "libs/x.y/", "libs/x.y", "file", ""},
        {"a.tar.gz", "", "", "a.tar.gz", ".gz"},
        {"\\\\server\\share\\f.jar", "\\\\server\\share\\", "\\\\server\\share", "f.jar", ".jar"},
        {"/home/u/p.dproj", "/home/u/", "/home/u", "p.dproj", ".dproj"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.Path), c.FilePath) << c.Path;
        EXPECT_EQ(ExtractFileDir(c.Path), c.FileDir) << c.Path;
        EXPECT_EQ(ExtractFileName(c.Path), c.FileName) << c.Path;
        EXPECT_EQ(ExtractFileExt(c.Path), c.FileExt) << c.Path;
    }
}

TEST(Path, TrailingDelimiters) {
    EXPECT_EQ(IncludeTrailingBackslash("C:\\p"), "C:\\p\\");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\p\\"), "C:\\p\\");
    EXPECT_EQ(IncludeTrailingBackslash("a/"), "a/");
    // IncludeTrailingPathDelimiter appends the platform's PathDelim, even to an empty string,
    // while IncludeTrailingBackslash also accepts a slash already at the end.
    EXPECT_EQ(IncludeTrailingPathDelimiter("dir"), std::string("dir") + PathDelim);
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), std::string(1, PathDelim));
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\p\\"), "C:\\p");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\p"), "C:\\p");
}

TEST(Path, AbsolutePaths) {
    EXPECT_TRUE(IsAbsolutePath("C:\\p\\a"));
    EXPECT_TRUE(IsAbsolutePath("c:/p"));
    EXPECT_TRUE(IsAbsolutePath("\\\\server\\share"));
    // A drive without a separator, as in C:a, is relative to that drive's current folder, so it is
    // not absolute.
    EXPECT_FALSE(IsAbsolutePath("C:a"));
    EXPECT_FALSE(IsAbsolutePath("sdk\\res"));
    EXPECT_FALSE(IsAbsolutePath(""));
#ifndef _WIN32
    EXPECT_TRUE(IsAbsolutePath("/home"));
    // Off Windows, ToNativePath turns backslashes into slashes.
    EXPECT_EQ(ToNativePath("sdk\\pay\\a.jar").string(), "sdk/pay/a.jar");
    EXPECT_EQ(FromNativePath(ToNativePath("/tmp/x")), "/tmp/x");
#endif
}

} // namespace
} // namespace velto
