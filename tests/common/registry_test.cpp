/*
 * Tests of TRegistry over a .reg file store and, on Windows, over the registry itself. Each test
 * writes a store into a temporary folder, opens it through OpenRegistryFile or the file
 * VELTOSDK_REGISTRY names, and checks both what the reads give and the exact bytes the file holds
 * after writes. The helpers turn UTF-8 text into a UTF-16LE file and back, so an expected file can
 * be built by editing text and encoding it again. Environment variables are set only for a scope
 * through ScopedEnv, and the store counters are reset before they are checked.
 */
#include "common/platform/registry.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform/encoding.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velto {
namespace {

using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;
using Names = std::vector<std::string>;

// The header that every file built with Utf16File below starts with: the version line, then an
// empty line, both ending in CR LF.
const std::string Header = "Windows Registry Editor Version 5.00\r\n\r\n";

// Writes the BOM, then each UTF-16 code unit low byte first, so 'A' (0x0041) becomes the bytes 41
// 00. A character outside the BMP comes from Utf8ToUtf16 as two surrogate units and is written as
// four bytes.
std::string Utf16File(const std::string& AText) {
    std::string bytes(Utf16LEBom);
    for (char16_t u : Utf8ToUtf16(AText)) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// Reverses Utf16File so a fixture can be edited as text and then encoded again; a file without the
// UTF-16LE BOM is a test failure, not an exception.
std::string Utf16FileText(const std::string& ABytes) {
    EXPECT_TRUE(HasUtf16LEBom(ABytes));
    return DecodeText(ABytes, TTextEncoding::UTF16LE);
}

// VELTOSDK_FIXTURES_DIR is a macro from the build, so the fixture is found wherever the test
// binary runs from.
std::string Fixture(const std::string& AName) {
    return ReadBytes(std::filesystem::path(VELTOSDK_FIXTURES_DIR) / "registry" / AName);
}

// Replaces the first occurrence only. The ASSERT returns from this helper alone, so when AOld is
// missing the failure is recorded, AText stays as it was and the calling test goes on.
void ReplaceOnce(std::string& AText, const std::string& AOld, const std::string& ANew) {
    size_t at = AText.find(AOld);
    ASSERT_NE(at, std::string::npos) << AOld;
    AText.replace(at, AOld.size(), ANew);
}

// A real export is copied in, then read back; writes that change nothing must leave its bytes
// exactly as they were, and real changes may touch only their own lines.
TEST(Registry, ReadsAUtf16ExportAndWritesBackOnlyWhatChanged) {
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    const std::string original = Fixture("RADStudio22.reg");
    WriteBytes(file, original);

    TRegistry reg(OpenRegistryFile(file));
    // The trailing backslash of the path is accepted, and a key that exists only as a path to its
    // subkeys lists no values.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Embarcadero\\BDS\\", false));
    EXPECT_EQ(reg.GetKeyNames(), (Names{"22.0", "23.0"}));
    EXPECT_EQ(reg.GetValueNames(), Names{});

    ASSERT_TRUE(reg.OpenKey("22.0", false)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "\\Software\\Embarcadero\\BDS\\22.0");
    EXPECT_EQ(reg.ReadString("RootDir"), "C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\\");
    EXPECT_EQ(reg.ReadString("Caption"), "RAD Studio \"Alexandria\"");
    // The empty name reads the default value, the one the file writes as @.
    EXPECT_EQ(reg.ReadString(""), "默认");
    EXPECT_EQ(reg.ReadInteger("ShowSplash"), 1);
    // A missing value reads as an empty string here, whereas ReadInteger on a missing value throws
    // (see the "Missing" check below).
    EXPECT_EQ(reg.ReadString("NoSuchValue"), "");
    EXPECT_EQ(reg.GetKeyNames(), (Names{"Environment Variables", "PlatformSDKs"}));

    ASSERT_TRUE(reg.OpenKey("\\Software\\Embarcadero\\BDS\\22.0\\Environment Variables", false));
    {
        // REG_EXPAND_SZ (hex(2), continued over several lines) reads as a string, as the IDE
        // reads it: expanded on Windows.
        ScopedEnv profile("USERPROFILE", "C:\\Users\\Tester");
#ifdef _WIN32
        EXPECT_EQ(reg.ReadString("BDSPROJECTSDIR"),
                  "C:\\Users\\Tester\\Documents\\Embarcadero\\Studio\\Projects");
#else
        EXPECT_EQ(reg.ReadString("BDSPROJECTSDIR"),
                  "%USERPROFILE%\\Documents\\Embarcadero\\Studio\\Projects");
#endif
        // An expandable string can be read only as text; asking for it as an integer throws.
        EXPECT_THROW(reg.ReadInteger("BDSPROJECTSDIR"), ERegistryError);
        // Given back the text it is read as, it stays unexpanded, type and all.
        reg.WriteString("BDSPROJECTSDIR", reg.ReadString("BDSPROJECTSDIR"));
        // On Windows the text written back is the expanded form, yet the file still keeps the
        // original hex(2) line, byte for byte.
        EXPECT_EQ(ReadBytes(file), original);
    }

    ASSERT_TRUE(
        reg.OpenKey("\\Software\\Embarcadero\\BDS\\22.0\\PlatformSDKs\\iPhoneOS16.2.sdk", false));
    // Value names come back in the order of the file, unlike subkey names, which are sorted.
    EXPECT_EQ(reg.GetValueNames(),
              (Names{"PathCount", "Type0", "Mask0", "Path0", "IncludeSubDir0", "Type1", "Mask1",
                     "Path1", "IncludeSubDir1", "Flags", "Stamp", "Features"}));
    // The lookup ignores case: "flags" finds "Flags".
    EXPECT_TRUE(reg.ValueExists("flags"));
    // Each of these reads asks for a type the value does not hold, so the read throws instead of
    // converting the value.
    EXPECT_THROW(reg.ReadInteger("Flags"), ERegistryError);
    EXPECT_THROW(reg.ReadString("Features"), ERegistryError);
    EXPECT_THROW(reg.ReadString("PathCount"), ERegistryError);
    EXPECT_THROW(reg.ReadInteger("Mask0"), ERegistryError);
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryError);

    // Writing what is there already gives the very same bytes.
    reg.WriteInteger("PathCount", 2);
    reg.WriteString("Mask0", "Foundation");
    // Writing the value each of them already holds produces no change at all in the file.
    EXPECT_EQ(ReadBytes(file), original);

    // A change rewrites its own line only; the hex values stay exactly as they were.
    reg.WriteInteger("pathcount", 3);
    // The file holds this value with forward slashes; the new text with backslashes differs, so it
    // is written with each backslash doubled.
    reg.WriteString("Path1", "$(SDKROOT)\\usr\\lib");
    // The expected file is the fixture decoded, with exactly two lines swapped and encoded again,
    // so every other byte must stay as it was.
    std::string expected = Utf16FileText(original);
    ReplaceOnce(expected, "\"PathCount\"=dword:00000002", "\"PathCount\"=dword:00000003");
    ReplaceOnce(expected, "\"Path1\"=\"$(SDKROOT)/usr/lib\"",
                "\"Path1\"=\"$(SDKROOT)\\\\usr\\\\lib\"");
    EXPECT_EQ(ReadBytes(file), Utf16File(expected));
}

TEST(Registry, MissingStoreIsEmptyUntilTheFirstWriteCreatesItWithItsFolders) {
    TempDir dir;
    const std::string file = dir.File("config/veltosdk/HKCU.reg");
    ScopedEnv env("VELTOSDK_REGISTRY", file.c_str());
    EXPECT_EQ(RegistryFileName(), file);

    // Constructed without a file, the accessor uses the store RegistryFileName gives, which here
    // follows VELTOSDK_REGISTRY.
    TRegistry reg; // the store the environment names
    EXPECT_FALSE(reg.OpenKey("\\Software", false));
    EXPECT_EQ(reg.GetKeyNames(), Names{});
    EXPECT_FALSE(reg.ValueExists("x"));
    EXPECT_FALSE(std::filesystem::exists(file)) << "reading must not create the store";

    // Creating a nested key writes a section for each missing ancestor, in path order, each
    // section followed by an empty line.
    ASSERT_TRUE(reg.OpenKey("\\Software\\VeltoSDK\\Empty\\", true));
    EXPECT_EQ(ReadBytes(file),
              Utf16File(Header + "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\VeltoSDK]\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\VeltoSDK\\Empty]\r\n\r\n"));

    ASSERT_TRUE(reg.OpenKey("\\Software\\VeltoSDK", false));
    // The quotes and backslashes in the data are escaped on writing: C:\sdk\"q" goes into the file
    // as "C:\\sdk\\\"q\"".
    reg.WriteString("Dir", "C:\\sdk\\\"q\"");
    // A DWORD is written as eight lower-case hex digits: 10 becomes dword:0000000a.
    reg.WriteInteger("Count", 10);
    // The new values go at the end of their own section, before its empty line; the sections
    // before and after it stay as they were.
    EXPECT_EQ(ReadBytes(file),
              Utf16File(Header + "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\VeltoSDK]\r\n"
                                 "\"Dir\"=\"C:\\\\sdk\\\\\\\"q\\\"\"\r\n"
                                 "\"Count\"=dword:0000000a\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\VeltoSDK\\Empty]\r\n\r\n"));
    EXPECT_EQ(reg.GetKeyNames(), Names{"Empty"});
}

TEST(Registry, ValuesRoundTripThroughTheFile) {
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    const Names strings = {"",       "plain",          "C:\\dir\\", "say \"hi\"", "\\\"",
                           "中文 😀", "two\r\nlines\n", "tab\there", "a\"=dword:1"};
    // The signed extremes and -1 must come back as the same signed values after passing through
    // the file's 32-bit dword form.
    const std::vector<int32_t> integers = {0, 1, -1, INT_MAX, INT_MIN, 0x1234abcd};
    {
        TRegistry reg(OpenRegistryFile(file));
        ASSERT_TRUE(reg.OpenKey("\\Software\\T", true));
        for (size_t i = 0; i < strings.size(); ++i)
            reg.WriteString("s" + std::to_string(i), strings[i]);
        for (size_t i = 0; i < integers.size(); ++i)
            reg.WriteInteger("i" + std::to_string(i), integers[i]);
        reg.WriteString("", "default");
        reg.WriteString("odd \"name\" \\", "x");
    }
    TRegistry reg(OpenRegistryFile(file)); // parses the file afresh
    ASSERT_TRUE(reg.OpenKey("\\Software\\T", false));
    for (size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(reg.ReadString("s" + std::to_string(i)), strings[i]) << i;
    for (size_t i = 0; i < integers.size(); ++i)
        EXPECT_EQ(reg.ReadInteger("i" + std::to_string(i)), integers[i]) << i;
    EXPECT_EQ(reg.ReadString(""), "default");
    EXPECT_EQ(reg.ReadString("odd \"name\" \\"), "x");
    // 9 strings, 6 integers, the default value and the odd name: 17 names.
    EXPECT_EQ(reg.GetValueNames().size(), strings.size() + integers.size() + 2);

    // A value changes its type in place.
    reg.WriteInteger("s1", 7);
    EXPECT_EQ(reg.ReadInteger("s1"), 7);
    EXPECT_THROW(reg.ReadString("s1"), ERegistryError);
    // The value keeps its place in the list (after s0) when its type changes.
    EXPECT_EQ(reg.GetValueNames()[1], "s1");
}

TEST(Registry, NamesIgnoreCaseKeepTheirFirstSpellingAndSubkeysSortLikeWindows) {
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    // The sections use mixed spellings of the root and of the path, and are not sorted in the
    // file.
    WriteBytes(file, "Windows Registry Editor Version 5.00\n\n"
                     "[HKEY_CURRENT_USER\\Software\\Vendor\\b]\n\n"
                     "[HKEY_CURRENT_USER\\SOFTWARE\\vendor\\_x]\n\n"
                     "[hkey_current_user\\Software\\Vendor\\A]\n"
                     "\"Name\"=\"1\"\n\n"
                     "[HKEY_CURRENT_USER\\Software\\Vendor\\a1]\n\n");
    TRegistry reg(OpenRegistryFile(file));
    ASSERT_TRUE(reg.OpenKey("\\software\\VENDOR", false));
    // Sorted by the upper-case form: '_' lies between 'Z' and 'a'.
    EXPECT_EQ(reg.GetKeyNames(), (Names{"A", "a1", "b", "_x"}));
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE", false));
    EXPECT_EQ(reg.GetKeyNames(), Names{"Vendor"});
    // With no key open, the listing is the root's subkeys.
    reg.CloseKey();
    EXPECT_EQ(reg.GetKeyNames(), Names{"Software"});

    ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor\\a", false));
    EXPECT_EQ(reg.ReadString("NAME"), "1");
    // Writing "name" updates the existing "Name" and keeps its spelling; "NEW" then "new" is one
    // value spelled NEW that holds the last data, "4".
    reg.WriteString("name", "2");
    reg.WriteString("NEW", "3");
    reg.WriteString("new", "4");
    EXPECT_EQ(reg.GetValueNames(), (Names{"Name", "NEW"}));
    EXPECT_EQ(reg.ReadString("New"), "4");

    // A new key is spelled like the existing keys on its path and sorted in among them.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\VENDOR\\aa", true));
    // The sections already in the file keep their order and spelling; the new "aa" takes the
    // spelling Software\Vendor from its siblings and lands after a1.
    EXPECT_EQ(ReadBytes(file), "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Vendor\\b]\n\n"
                               "[HKEY_CURRENT_USER\\SOFTWARE\\vendor\\_x]\n\n"
                               "[hkey_current_user\\Software\\Vendor\\A]\n"
                               "\"Name\"=\"2\"\n"
                               "\"NEW\"=\"4\"\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Vendor\\a1]\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Vendor\\aa]\n\n");
}

TEST(Registry, KeysExistThroughTheirSubkeysAndOtherRootsAreKeptAsTheyAre) {
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    // UTF-8 with BOM, LF, no line break at the end, a comment; another root in between.
    const std::string bom(Utf8Bom);
    // The HKEY_LOCAL_MACHINE section lies between the root and the HKEY_CURRENT_USER key; only the
    // Globals subkey has a section of its own.
    WriteBytes(file, bom + "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\22.0]\n"
                           "\"RootDir\"=\"C:\\\\RAD\"\n\n"
                           "; exported from the build machine\n"
                           "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Globals]\n"
                           "\"Lang\"=\"en\"");
    TRegistry reg(OpenRegistryFile(file));
    // The key opens because it lies on the path of Globals, even though it has no section.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Embarcadero\\BDS\\22.0", false));
    EXPECT_EQ(reg.GetValueNames(), Names{});
    EXPECT_EQ(reg.ReadString("RootDir"), "") << "HKEY_LOCAL_MACHINE is never addressed";
    // A prefix of a subkey name is not a match: "Glob" does not open "Globals".
    EXPECT_FALSE(reg.OpenKey("\\Software\\Embarcadero\\BDS\\22.0\\Glob", false));

    // The new section goes in before the comment line, which stays with the Globals section that
    // follows it. The file had no final line break, so one is added after the "Lang" line before
    // the new value.
    reg.WriteString("Edition", "Architect"); // the key now needs a section of its own
    ASSERT_TRUE(reg.OpenKey("Globals", false));
    reg.WriteInteger("Theme", 2);
    EXPECT_EQ(ReadBytes(file),
              bom + "Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\22.0]\n"
                    "\"RootDir\"=\"C:\\\\RAD\"\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\n"
                    "\"Edition\"=\"Architect\"\n\n"
                    "; exported from the build machine\n"
                    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Globals]\n"
                    "\"Lang\"=\"en\"\n"
                    "\"Theme\"=dword:00000002\n");
}

TEST(Registry, AccessorsSeeEachOthersChanges) {
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    // Two accessors of one file, each with its own open key.
    TRegistry first(OpenRegistryFile(file));
    TRegistry second(OpenRegistryFile(file));
    ASSERT_TRUE(first.OpenKey("\\Software\\T", true));
    ASSERT_TRUE(second.OpenKey("\\Software\\T", false));
    first.WriteInteger("A", 1);
    // Each write works on the current content of the file, so the second accessor's write keeps A.
    second.WriteInteger("B", 2); // must not write over A
    EXPECT_EQ(first.GetValueNames(), (Names{"A", "B"}));

    // An edit of the file by hand is seen as well.
    WriteBytes(file, Header + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"C\"=dword:00000003\r\n");
    // A hand-written file replaces what the accessor saw: only C remains.
    EXPECT_EQ(second.GetValueNames(), Names{"C"});
}

TEST(Registry, OpenKeyThatFailsKeepsTheOpenKey) {
    TempDir dir;
    TRegistry reg(OpenRegistryFile(dir.File("HKCU.reg")));
    ASSERT_TRUE(reg.OpenKey("\\Software\\A", true));
    // A failed open of a relative key leaves the open key and the path as they were.
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.CurrentPath(), "\\Software\\A");
    reg.WriteString("v", "1");
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_EQ(reg.GetKeyNames(), Names{"Software"}) << "without an open key: the root";
    // After CloseKey, a path without a leading backslash is taken relative to the root.
    ASSERT_TRUE(reg.OpenKey("Software\\A", false));
    EXPECT_EQ(reg.ReadString("V"), "1");
}

TEST(Registry, MalformedStoreRaisesNamingFileAndLineAndIsNeverOverwritten) {
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string key = "[HKEY_CURRENT_USER\\Software]\r\n";
    struct Case {
        std::string Bytes;
        std::string Where; // file name followed by this
    };
    const std::vector<Case> cases = {
        {"REGEDIT5\r\n\r\n" + key, "line 1:"},
        {head + key + "junk\r\n", "line 4: bad line"},
        {head + key + "\"a\"=\"open\r\n", "line 4: unterminated string"},
        {head + key + "\"a=\"x\"\r\n", "line 4: '=' expected"},
        {head + key + "\"a\"=dword:xyz\r\n", "line 4: bad dword"},
        {head + key + "\"a\"=dword:123456789\r\n", "line 4: bad dword"},
        {head + key + "\"a\"=qword:1\r\n", "line 4: bad value data"},
        {head + key + "\"a\"=hex:01,zz\r\n", "line 4: bad hex data"},
        {head + key + "\"a\"=hex(2):41,00,\\\r\n  42,00,\\\r\n", "line 4: the value goes on"},
        {head + "\"a\"=\"b\"\r\n" + key, "line 3: a value before the first key"},
        {head + "[HKEY_CURRENT_USER\\Software\r\n", "line 3: bad key line"},
        {head + "[HKEY_CURRENT_USER\\\\Software]\r\n", "line 3: bad key name"},
        {head + key + "\r\n[HKEY_CURRENT_USER\\SOFTWARE]\r\n", "line 5: the key appears twice"},
        {head + key + "\"a\"=\"1\"\r\n\"A\"=\"2\"\r\n", "line 5: the value \"A\" appears twice"},
        {head + key + "\"a\"=\"\xC3\x28\"\r\n", "line 4: the text is neither"},
        {Utf16File(head + key).substr(0, 40) + std::string("\x00\xD8", 2) + "\r\0\n\0",
         "line 1: the text is not valid UTF-16LE"},
        {Utf16File(head + key) + "A", "line 4: the text is not valid UTF-16LE"},
    };
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Where);
        WriteBytes(file, c.Bytes);
        TRegistry reg(OpenRegistryFile(file));
        try {
            // Either the open with create or the write may raise; both must raise the same error,
            // naming the file and the line.
            reg.OpenKey("\\Software\\New", true);
            reg.WriteString("v", "1");
            FAIL() << "no error";
        } catch (const ERegistryError& e) {
            EXPECT_NE(std::string(e.what()).find("'" + file + "', " + c.Where), std::string::npos)
                << e.what();
        }
        // The failed attempt must not write to the store at all.
        EXPECT_EQ(ReadBytes(file), c.Bytes);
    }
}

TEST(Registry, StoreIsParsedOnceAndChangesOfOtherProgramsAreSeen) {
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    WriteBytes(file, Header + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"A\"=\"1\"\r\n");
    // The counters are global; they are reset so the numbers below count this test's work only.
    ResetRegistryStoreCounters();
    for (int i = 0; i < 3; ++i) {
        TRegistry reg(OpenRegistryFile(file));
        ASSERT_TRUE(reg.OpenKey("\\Software\\T", false));
        EXPECT_EQ(reg.ReadString("A"), "1");
        // Writing what is already there counts as no write: Writes stays at 0 after three rounds.
        reg.WriteString("a", "1"); // what is there already
    }
    EXPECT_EQ(RegistryStoreCounters().Parses, 1u);
    EXPECT_EQ(RegistryStoreCounters().Writes, 0u);

    // Another program rewrites the file in place: same size, same inode, write time set back.
    const auto written = std::filesystem::last_write_time(file);
    {
        std::string bytes = ReadBytes(file);
        // The last byte 0x31 in the file is the low byte of the value "1", so the size stays the
        // same.
        bytes[bytes.rfind('1')] = '2';
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // With the write time put back, only the content shows the change, and it must still cause a
    // second parse.
    std::filesystem::last_write_time(file, written);
    TRegistry reg(OpenRegistryFile(file));
    ASSERT_TRUE(reg.OpenKey("\\Software\\T", false));
    EXPECT_EQ(reg.ReadString("A"), "2");
    EXPECT_EQ(RegistryStoreCounters().Parses, 2u);

    // An update does not write over a change made while it ran, nor half of itself.
    const std::string other = Header + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"C\"=\"3\"\r\n";
    {
        // Writes inside an update are only gathered until Commit, which checks the file against
        // what the update read.
        TRegistryUpdate update(reg.Hive());
        reg.WriteString("B", "x");
        reg.WriteString("A", "y");
        // The file is replaced while the update is open, so Commit must refuse to write.
        WriteBytes(file, other);
        try {
            update.Commit();
            FAIL() << "written over another program's change";
        } catch (const ERegistryError& e) {
            EXPECT_EQ(std::string(e.what()), "The registry store '" + file +
                                                 "' was changed by another program meanwhile, "
                                                 "the key '\\Software\\T' is not changed");
        }
    }
    // Neither B nor A was written, and the accessor now reads the other program's content.
    EXPECT_EQ(ReadBytes(file), other);
    EXPECT_EQ(reg.GetValueNames(), Names{"C"});
    EXPECT_EQ(RegistryStoreCounters().Writes, 0u);
}

#ifndef _WIN32
// VELTOSDK_REGISTRY comes first, then an absolute XDG_CONFIG_HOME, then HOME/.config.
TEST(Registry, StoreLocationFollowsTheEnvironment) {
    ScopedEnv home("HOME", "/home/dev");
    {
        ScopedEnv store("VELTOSDK_REGISTRY", "/tmp/store.reg");
        ScopedEnv config("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(RegistryFileName(), "/tmp/store.reg");
    }
    ScopedEnv store("VELTOSDK_REGISTRY", nullptr);
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(RegistryFileName(), "/xdg/veltosdk/HKCU.reg");
    }
    // An empty or relative XDG_CONFIG_HOME is ignored and falls back to HOME.
    for (const char* ignored : {"", "relative/config"}) {
        ScopedEnv config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(RegistryFileName(), "/home/dev/.config/veltosdk/HKCU.reg");
    }
}
#endif

#ifdef _WIN32
// The Windows registry itself, under a scratch key of HKEY_CURRENT_USER removed afterwards.
TEST(Registry, WindowsRegistryKeepsAnExpandableValueGivenBackTheTextItIsReadAs) {
    // The process id in the key name keeps test runs that happen at the same time apart.
    const std::wstring scratch = L"Software\\VeltoSDK-tests-" + std::to_wstring(GetCurrentProcessId());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, scratch.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring raw = L"%VELTOSDK_TEST_ROOT%\\Projects";
    // The size counts the terminating null, as the API expects for string data.
    RegSetValueExW(key, L"Dir", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(raw.c_str()),
                   static_cast<DWORD>((raw.size() + 1) * sizeof(wchar_t)));
    // Reads the stored type and the unexpanded text directly, without going through TRegistry.
    const auto typeAndText = [&] {
        wchar_t text[64] = {};
        DWORD type = REG_NONE, size = sizeof text;
        RegQueryValueExW(key, L"Dir", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        return std::make_pair(type, std::wstring(text));
    };
    {
        // With VELTOSDK_REGISTRY unset, a TRegistry built without a file works on the Windows
        // registry itself.
        ScopedEnv store("VELTOSDK_REGISTRY", nullptr), root("VELTOSDK_TEST_ROOT", "C:\\Work");
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + Utf16ToUtf8(std::u16string(scratch.begin(), scratch.end())),
                                false));
        EXPECT_EQ(reg.ReadString("Dir"), "C:\\Work\\Projects");
        // Writing back the expanded text keeps REG_EXPAND_SZ and the raw text with its variable.
        reg.WriteString("Dir", reg.ReadString("Dir"));
        EXPECT_EQ(typeAndText(), std::make_pair(DWORD(REG_EXPAND_SZ), raw));
        // Any other text replaces the value as a plain REG_SZ.
        reg.WriteString("Dir", "D:\\Other");
        EXPECT_EQ(typeAndText(), std::make_pair(DWORD(REG_SZ), std::wstring(L"D:\\Other")));
    }
    RegCloseKey(key);
    // Removes the scratch key together with any subkeys it has.
    RegDeleteTreeW(HKEY_CURRENT_USER, scratch.c_str());
}
#endif

} // namespace
} // namespace velto
