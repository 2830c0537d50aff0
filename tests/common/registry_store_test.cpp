// The file store's bookkeeping across updates: what one update noted or parsed must not leak
// into the next.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform/dry_run.h"
#include "common/platform/encoding.h"
#include "common/platform/registry.h"
#include "support/registry_store.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;
using Names = std::vector<std::string>;

TEST(RegistryStore, EachUpdateReportsItsOwnChangesAfterACommitOrADrop) {
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    ScopedEnv env("VELTOSDK_REGISTRY", file.c_str());
    TRecordingScope scope(false);
    TRegistry reg(OpenRegistryFile(file));
    ASSERT_TRUE(reg.OpenKey("\\Software\\T", true));
    const std::string key = "HKCU\\Software\\T\\";
    {
        TRegistryUpdate update(reg.Hive());
        reg.WriteString("A", "1");
        reg.WriteString("B", "x");
        reg.WriteString("a", "2"); // the same value: one entry, first and last data
        update.Commit();
    }
    {
        TRegistryUpdate update(reg.Hive());
        reg.WriteString("C", "dropped");
        reg.WriteString("A", "dropped");
    } // not committed
    {
        TRegistryUpdate update(reg.Hive());
        reg.WriteString("B", "y");
        reg.WriteString("A", "3");
        update.Commit();
    }
    EXPECT_EQ(scope.Record().RegistryChanges, (Names{key + "A: (new) -> 2", key + "B: (new) -> x",
                                                     key + "B: x -> y", key + "A: 2 -> 3"}));
    EXPECT_EQ(reg.GetValueNames(), (Names{"A", "B"}));
    EXPECT_EQ(reg.ReadString("A"), "3");
}

std::string Utf16(const std::u16string& AText) {
    std::string bytes("\xFF\xFE");
    for (char16_t u : AText) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

TEST(RegistryStore, Utf16TextOfEveryWidthReadsAndIsKeptByteForByte) {
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    ScopedEnv env("VELTOSDK_REGISTRY", file.c_str());
    // One, two, three and four UTF-8 bytes per character; a value the run adds after them.
    const std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\T]\r\n"
                                u"\"A\"=\"x\u00FC\u0416\u4E2D\U0001F600y\"\r\n"
                                u"\"\u00DCber\"=dword:00000001\r\n";
    WriteBytes(file, Utf16(text));
    TRegistry reg(OpenRegistryFile(file));
    ASSERT_TRUE(reg.OpenKey("\\Software\\T", false));
    EXPECT_EQ(reg.ReadString("A"), "x\u00FC\u0416\u4E2D\U0001F600y");
    EXPECT_EQ(reg.ReadInteger("\u00FCBER"), 1);
    reg.WriteString("B", "\u00E9\U0001F600");
    EXPECT_EQ(ReadBytes(file), Utf16(text + u"\"B\"=\"\u00E9\U0001F600\"\r\n"));
}

// Keys a write does not change go back to the file as the very bytes they were read from,
// also after text of every width before them, in a later write of the same parse, and in each
// encoding a store may have.
TEST(RegistryStore, WritesKeepTheKeysTheyDoNotChangeByteForByte) {
    const std::vector<std::string> lines = {
        "Windows Registry Editor Version 5.00",
        "; edited by hand",
        "",
        "[HKEY_CURRENT_USER\\Software\\\u00C4pfel\\\U0001D11E Noten]",
        "\"Titel\"=\"Gr\u00FC\u00DFe \u4E2D\u6587 \U0001F600\"",
        "\"Bin\"=hex:01,02,\\",
        "  03,04",
        "",
        "[HKEY_LOCAL_MACHINE\\Software\\Other]",
        "\"X\"=\"\u0416\"",
        "",
        "[HKEY_CURRENT_USER\\Software\\T]",
        "\"A\"=\"1\"",
        "",
        "[HKEY_CURRENT_USER\\Software\\Z]",
        "\"Last\"=\"\u00FC\U0001F600\"",
    };
    const struct {
        const char* Name;
        std::string Eol;
        bool FinalEol;
        std::string (*Encode)(const std::string&);
    } cases[] = {
        {"UTF-16LE", "\r\n", true,
         [](const std::string& AText) { return Utf16(Utf8ToUtf16(AText)); }},
        {"UTF-8 with BOM", "\r\n", true,
         [](const std::string& AText) { return "\xEF\xBB\xBF" + AText; }},
        {"UTF-8, LF, no last line break", "\n", false,
         [](const std::string& AText) { return AText; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string file = dir.File("HKCU.reg");
        std::string text;
        for (const std::string& line : lines)
            text += line + c.Eol;
        if (!c.FinalEol)
            text.resize(text.size() - c.Eol.size());
        WriteBytes(file, c.Encode(text));

        TRegistry reg(OpenRegistryFile(file));
        ASSERT_TRUE(reg.OpenKey("\\Software\\T", false));
        reg.WriteString("A", "2");
        std::string expected = text;
        expected.replace(expected.find("\"A\"=\"1\""), 7, "\"A\"=\"2\"");
        EXPECT_EQ(ReadBytes(file), c.Encode(expected));

        // Two more writes of the same parse: a new key after the last one, and its value.
        ASSERT_TRUE(reg.OpenKey("\\Software\\ZZ", true));
        reg.WriteString("N", "\u00F1");
        if (!c.FinalEol)
            expected += c.Eol;
        expected += c.Eol + "[HKEY_CURRENT_USER\\Software\\ZZ]" + c.Eol + "\"N\"=\"\u00F1\"" +
                    c.Eol + c.Eol;
        EXPECT_EQ(ReadBytes(file), c.Encode(expected));

        ASSERT_TRUE(reg.OpenKey("\\Software\\\u00E4PFEL\\\U0001D11E noten", false));
        EXPECT_EQ(reg.ReadString("Titel"), "Gr\u00FC\u00DFe \u4E2D\u6587 \U0001F600");
    }
}

// A store of many keys, each "[...\Software\K<n>]" with a "Value" of 100 'a's: larger than
// the blocks a comparison of the file reads.
std::string ManyKeys() {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (int k = 0; k < 400; ++k)
        text += "[HKEY_CURRENT_USER\\Software\\K" + std::to_string(k) + "]\r\n\"Value\"=\"" +
                std::string(100, 'a') + "\"\r\n\r\n";
    return text;
}

// Another program's change: the file rewritten in place to AText (of the same size), its
// write time set back, so that only its bytes tell.
void RewriteInPlace(const std::string& AFile, const std::string& AText) {
    const auto written = std::filesystem::last_write_time(AFile);
    {
        const std::string bytes = Utf16(Utf8ToUtf16(AText));
        std::fstream out(AFile, std::ios::in | std::ios::out | std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::last_write_time(AFile, written);
}

TEST(RegistryStore, AnInPlaceChangeFarIntoALargeStoreIsSeen) {
    // A store of many blocks rewritten in place by another program: same size, write time set
    // back, so that only its bytes tell; the change lies past the first block and, in another
    // round, in the very last byte before the final line break.
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "last value" : "middle value");
        TempDir dir;
        const std::string file = dir.File("HKCU.reg");
        const std::string text =
            ManyKeys() + "[HKEY_CURRENT_USER\\Software\\Last]\r\n\"Value\"=\"1\"\r\n";
        WriteBytes(file, Utf16(Utf8ToUtf16(text)));
        ASSERT_GT(ReadBytes(file).size(), 65536u);
        TRegistry reg(OpenRegistryFile(file));
        ASSERT_TRUE(reg.OpenKey("\\Software\\K300", false));
        ASSERT_EQ(reg.ReadString("Value"), std::string(100, 'a'));

        std::string changed = text;
        if (last)
            changed[changed.rfind('1')] = '2';
        else
            changed[changed.find("K300]") + 16] = 'b';
        RewriteInPlace(file, changed);
        if (last) {
            ASSERT_TRUE(reg.OpenKey("\\Software\\Last", false));
            EXPECT_EQ(reg.ReadString("Value"), "2");
        } else {
            EXPECT_EQ(reg.ReadString("Value"), "b" + std::string(99, 'a'));
        }
    }
}

// After a write of its own, the store knows the file as the pieces it wrote (kept keys from the
// file as read, changed ones encoded): an in-place change by another program is still seen,
// and an update that ends where it began writes nothing.
TEST(RegistryStore, AfterItsOwnWriteTheStoreComparesWhatItWrote) {
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    const std::string text = ManyKeys();
    WriteBytes(file, Utf16(Utf8ToUtf16(text)));
    test::TScopedStoreWriter store;
    TRegistry reg(OpenRegistryFile(file));
    ASSERT_TRUE(reg.OpenKey("\\Software\\K10", false));
    reg.WriteString("Value", std::string(100, 'c')); // same length: the file keeps its size
    ASSERT_EQ(store.Writes.size(), 1u);
    std::string ours = text;
    ours.replace(ours.find("K10]") + 15, 100, std::string(100, 'c'));
    ASSERT_EQ(ReadBytes(file), Utf16(Utf8ToUtf16(ours)));

    {
        TRegistryUpdate update(reg.Hive());
        reg.WriteString("Value", "changed for a moment");
        reg.WriteString("Value", std::string(100, 'c'));
        update.Commit();
    }
    EXPECT_EQ(store.Writes.size(), 1u) << "an update that changed nothing in the end wrote";

    std::string theirs = ours;
    theirs[theirs.find("K300]") + 16] = 'b';
    RewriteInPlace(file, theirs);
    ASSERT_TRUE(reg.OpenKey("\\Software\\K300", false));
    EXPECT_EQ(reg.ReadString("Value"), "b" + std::string(99, 'a'));
}

TEST(RegistryStore, QuotedTextsReadWithTheirEscapes) {
    TempDir dir;
    const std::string file = dir.File("HKCU.reg");
    ScopedEnv env("VELTOSDK_REGISTRY", file.c_str());
    const std::string head =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n";
    const struct {
        std::string Line, Expected;
    } cases[] = {
        {R"("V"="")", ""},
        {R"("V"="plain text")", "plain text"},
        {R"("V"="C:\\dir\\")", "C:\\dir\\"},
        {R"("V"="say \"hi\" \"")", "say \"hi\" \""},
        {R"("V"="lone \x and \ end")", "lone \\x and \\ end"},
        {R"("a\"b\\"="named")", "named"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        WriteBytes(file, head + c.Line + "\r\n");
        TRegistry reg(OpenRegistryFile(file));
        ASSERT_TRUE(reg.OpenKey("\\Software\\T", false));
        const std::string name = reg.GetValueNames().at(0);
        EXPECT_EQ(reg.ReadString(name), c.Expected);
    }
    {
        TRegistry reg(OpenRegistryFile(file));
        ASSERT_TRUE(reg.OpenKey("\\Software\\T", false));
        EXPECT_EQ(reg.GetValueNames(), Names{"a\"b\\"});
    }
    WriteBytes(file, head + "\"V\"=\"open \\\" end\r\n");
    try {
        TRegistry(OpenRegistryFile(file)).ReadString("V");
        FAIL() << "an unterminated string was read";
    } catch (const ERegistryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Registry file '" + file + "', line 4: unterminated string");
    }
}

} // namespace
} // namespace velto
