/*
 * Checks TIniFile, which loads INI text from bytes or a file, answers lookups by section and key,
 * and edits lines in place so that untouched lines come back byte for byte. Most tests build an
 * object through FromText and compare ToText with an exact CR LF string. Each expectation
 * therefore pins both what a lookup returns and where each written line lands. The file tests
 * cover encodings, byte order marks, damaged input, refused writes and UpdateFile, which returns
 * false and leaves the file alone when the bytes it would write match those on disk.
 */
#include "common/ini_file.h"

#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "common/platform/encoding.h"
#include "support/code_page.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::FileIdentityOf;
using test::ReadBytes;
using test::TFileIdentity;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;
using Names = std::vector<std::string>;

// Loads AText as the bytes of a file named test.ini; the refusal tests find that name quoted in
// their error messages.
TIniFile FromText(const std::string& AText) {
    TIniFile ini;
    ini.LoadFromBytes(AText, "test.ini");
    return ini;
}

TEST(IniFile, UnnamedSectionHoldsTheKeysAtTheHead) {
    // The head comment and the keys a and b come before any header, so they belong to the unnamed
    // section, which ReadSections lists first under the empty name.
    auto ini = FromText("; head\r\na=1\r\nb = 2\r\n\r\n[S]\r\na=3\r\n");
    EXPECT_EQ(ini.ReadString("", "a", "?"), "1");
    // Key lookup ignores case, and the spaces around '=' in 'b = 2' are not part of the key or the
    // value.
    EXPECT_EQ(ini.ReadString("", "B", "?"), "2");
    EXPECT_EQ(ini.ReadString("S", "a", "?"), "3");
    EXPECT_EQ(ini.ReadSections(), (Names{"", "S"}));

    // A new unnamed key follows the last unnamed one, before the blank line and the header.
    ini.WriteString("", "c", "4");
    // The new line is written as key=value with no spaces, while the untouched 'b = 2' keeps its
    // own spacing.
    EXPECT_EQ(ini.ToText(), "; head\r\na=1\r\nb = 2\r\nc=4\r\n\r\n[S]\r\na=3\r\n");

    // Without unnamed keys it goes to the very top, even above a comment.
    auto sectionsOnly = FromText("; head\r\n[S]\r\na=3\r\n");
    EXPECT_EQ(sectionsOnly.ReadSections(), (Names{"S"}));
    // A comment alone does not make an unnamed section; only a key line before the first header
    // does.
    EXPECT_FALSE(sectionsOnly.SectionExists(""));
    sectionsOnly.WriteString("", "k", "v");
    EXPECT_EQ(sectionsOnly.ToText(), "k=v\r\n; head\r\n[S]\r\na=3\r\n");
    EXPECT_TRUE(sectionsOnly.SectionExists(""));

    // In an empty object the unnamed key still comes first, and the new section is appended after
    // it with its header.
    TIniFile empty;
    empty.WriteString("", "k", "v");
    empty.WriteString("S", "x", "y");
    EXPECT_EQ(empty.ToText(), "k=v\r\n[S]\r\nx=y\r\n");
}

TEST(IniFile, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    // Headers and keys carry blanks around them and inside the brackets; lookups trim names, and
    // ReadSections and ReadSection report the trimmed spelling found in the file.
    auto ini = FromText("  [ Android ]  \r\n  KeyName = old\r\n[中文Ä]\r\n名字=值\r\n");
    EXPECT_EQ(ini.ReadString("ANDROID", "keyname", "?"), "old");
    EXPECT_EQ(ini.ReadString(" android\t", " KEYNAME ", "?"), "old");
    EXPECT_EQ(ini.ReadString("中文ä", "名字", "?"), "?") << "only ASCII letters fold";
    EXPECT_EQ(ini.ReadString("中文Ä", "名字", "?"), "值");

    // KEYNAME updates the line stored as KeyName, which loses its two-space indent; OTHER then
    // updates the Other line written just before instead of adding a second one.
    ini.WriteString("android", "KEYNAME", "new");
    ini.WriteString("ANDROID", "Other", "x");
    ini.WriteString("android", "OTHER", "y");
    EXPECT_EQ(ini.ToText(), "  [ Android ]  \r\nKeyName=new\r\nOther=y\r\n[中文Ä]\r\n名字=值\r\n");
    EXPECT_EQ(ini.ReadSections(), (Names{"Android", "中文Ä"}));
    EXPECT_EQ(ini.ReadSection("ANDROID"), (Names{"KeyName", "Other"}));
}

TEST(IniFile, ValuesAreTrimmedAndLoseOnePairOfEnclosingQuotes) {
    struct TCase {
        const char* Line;
        const char* Value;
    };
    // Each case is a whole value line: blanks and tabs around the value are trimmed first, then
    // one pair of matching quotes is removed. So '""x""' loses only the outer pair and gives
    // '"x"', mismatched quotes such as '"x'' stay, a lone '"' is no pair, and 'a=b' keeps
    // everything after the first '='.
    const TCase cases[] = {
        {"k=  a b  ", "a b"},     {"k=\ta\t", "a"}, {"k=\"x\"", "x"}, {"k='x'", "x"},
        {"k=\"x'", "\"x'"},       {"k=\"\"", ""},   {"k=\"", "\""},   {"k=  \" x \"  ", " x "},
        {"k=\"\"x\"\"", "\"x\""}, {"k=a=b", "a=b"}, {"k=", ""},       {"k='x\"", "'x\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromText(std::string("[S]\r\n") + c.Line + "\r\n").ReadString("S", "k", "?"),
                  c.Value)
            << c.Line;
}

TEST(IniFile, ValuesAreCutTo2047Utf16Units) {
    const std::string zh = "中";                  // one unit, three bytes
    const std::string emoji = "\xF0\x9F\x98\x80"; // two units, a surrogate pair
    auto repeat = [](const std::string& AText, size_t ACount) {
        std::string out;
        for (size_t i = 0; i < ACount; ++i)
            out += AText;
        return out;
    };
    struct TCase {
        std::string Value, Expected;
    };
    // The limit counts UTF-16 units, not bytes: 2047 Chinese characters are 6141 bytes but 2047
    // units. 2046 'a' plus an emoji would need units 2047 and 2048, so the whole emoji is dropped
    // rather than split; with 2045 'a' it ends exactly at 2047.
    const TCase cases[] = {
        {repeat("a", 3000), repeat("a", 2047)},
        {repeat("a", 2047), repeat("a", 2047)},
        {repeat(zh, 2100), repeat(zh, 2047)},
        {repeat("a", 2046) + emoji, repeat("a", 2046)}, // the pair would straddle the cut
        {repeat("a", 2045) + emoji + "b", repeat("a", 2045) + emoji},
        {"\"" + repeat("a", 2047) + "\"", repeat("a", 2047)}, // quotes go before the cut
    };
    for (const auto& c : cases) {
        auto ini = FromText("[S]\r\nk=" + c.Value + "\r\n");
        // The message shows the input's length in bytes, which differs from its unit count for the
        // multibyte cases.
        EXPECT_EQ(ini.ReadString("S", "k", ""), c.Expected) << c.Value.size() << " bytes";
    }
}

TEST(IniFile, DuplicateSectionsAndKeysUseTheFirst) {
    // [a] matches [A] without case, so it is a duplicate whose keys reads never see; likewise k=2
    // is shadowed by the earlier k=1 in the first [A].
    auto ini = FromText("[A]\r\nk=1\r\nk=2\r\n[B]\r\nx=1\r\n[a]\r\nk=3\r\nonly=4\r\n");
    EXPECT_EQ(ini.ReadString("A", "k", "?"), "1");
    EXPECT_EQ(ini.ReadString("A", "only", "?"), "?") << "the second [A] is not read";
    EXPECT_EQ(ini.ReadSections(), (Names{"A", "B"}));
    // ReadSection reports k once even though the first [A] holds two k lines.
    EXPECT_EQ(ini.ReadSection("a"), (Names{"k"}));

    // Writes go to the first copy: k=1 becomes k=9 while k=2 and the [a] block stay as they were,
    // and the new key follows k=2, the last key line of the first [A].
    ini.WriteString("A", "k", "9");
    ini.WriteString("A", "new", "5");
    EXPECT_EQ(ini.ToText(), "[A]\r\nk=9\r\nk=2\r\nnew=5\r\n[B]\r\nx=1\r\n[a]\r\nk=3\r\nonly=4\r\n");

    // Removing a key or section takes every copy, so no hidden duplicate comes to light.
    ini.DeleteKey("A", "K");
    EXPECT_FALSE(ini.ValueExists("A", "k"));
    ini.EraseSection("A");
    EXPECT_FALSE(ini.SectionExists("A"));
    // Both the [A] and the [a] block are gone, each with its header and every line under it.
    EXPECT_EQ(ini.ToText(), "[B]\r\nx=1\r\n");
}

TEST(IniFile, RewritingAKeyTouchesOnlyItsLine) {
    const std::string before =
        "; Config\r\n[Android]\r\n  Jar = \"a.jar\"\r\n\tPlain=1\r\n\r\n; trailing\r\n"
        "[iOS]\r\nFramework=X\r\n";
    auto ini = FromText(before);
    // Writing back the value that stands there changes no byte, spacing and quotes included.
    ini.WriteString("Android", "Jar", "\"a.jar\"");
    ini.WriteString("Android", "Plain", "1");
    EXPECT_EQ(ini.ToText(), before);

    // A new value replaces the whole line with key=value in the stored spelling of the key, so the
    // old indent, spaces and quotes are dropped.
    ini.WriteString("android", "jar", "b.jar");
    EXPECT_EQ(ini.ToText(), "; Config\r\n[Android]\r\nJar=b.jar\r\n\tPlain=1\r\n\r\n; trailing\r\n"
                            "[iOS]\r\nFramework=X\r\n");
    // Values are written as they are: no quoting, no escaping.
    ini.WriteString("iOS", "Framework", "  \"q\" ; x=y ");
    // The tail from the last 'Framework' shows the value stored byte for byte, blanks, quotes, ';'
    // and '=' included.
    EXPECT_EQ(ini.ToText().substr(ini.ToText().rfind("Framework")), "Framework=  \"q\" ; x=y \r\n");
}

TEST(IniFile, NewKeysFollowTheLastKeyAndNewSectionsTheLastLine) {
    // [Empty] has a header but no key, and A ends with a comment and a blank line that sit before
    // the next header.
    auto ini =
        FromText("[A]\r\na=1\r\n; about B\r\n\r\n[Empty]\r\n; nothing yet\r\n[B]\r\nb=1\r\n\r\n");
    ini.WriteString("A", "a2", "2");
    ini.WriteString("Empty", "e", "3");
    ini.WriteString("C", "c", "4");
    // a2 goes right after a=1, above the comment and blank line; e, with no key to follow, goes
    // right after the [Empty] header; [C] is appended after the final blank line.
    EXPECT_EQ(
        ini.ToText(),
        "[A]\r\na=1\r\na2=2\r\n; about B\r\n\r\n[Empty]\r\ne=3\r\n; nothing yet\r\n[B]\r\nb=1\r\n"
        "\r\n[C]\r\nc=4\r\n");
}

TEST(IniFile, ManyKeysStayAddressableAcrossInsertions) {
    // A configuration's size: keys added one by one to two sections, then probed by name.
    auto ini = FromText("[A]\r\n; end of A\r\n[B]\r\n");
    // Each pass adds one key to each section, so every write has to find its section and its last
    // key while the other section also grows; A's keys must stay above the '; end of A' comment.
    for (int i = 0; i < 1500; ++i) {
        ini.WriteInteger("A", "Key" + std::to_string(i), i);
        ini.WriteInteger("b", "key" + std::to_string(i), -i);
    }
    for (int i = 0; i < 1500; i += 7) {
        // The probes use other letter cases than the writes and take every seventh key.
        ASSERT_EQ(ini.ReadInteger("a", "KEY" + std::to_string(i), -1), i);
        ASSERT_EQ(ini.ReadInteger("B", "Key" + std::to_string(i), 1), -i);
    }
    // Changing a value in the middle must not move its key: ReadSection keeps file order, so
    // Key700 stays at position 700.
    ini.WriteString("A", "Key700", "changed");
    const auto keys = ini.ReadSection("A");
    ASSERT_EQ(keys.size(), 1500u);
    EXPECT_EQ(keys[700], "Key700");
    EXPECT_EQ(ini.ReadString("A", "key700", ""), "changed");
    const auto text = ini.ToText();
    // Comparing with npos only asserts that the text was found: A's last key sits just before the
    // comment and the [B] header.
    EXPECT_LT(text.find("Key1499=1499\r\n; end of A\r\n[B]\r\n"), std::string::npos);
    EXPECT_EQ(ini.ReadSectionValues("B").back(),
              (std::pair<std::string, std::string>{"key1499", "-1499"}));
}

TEST(IniFile, ReadsEveryLineEndAndWritesCrLf) {
    // The three keys end with LF, a lone CR and CR LF, and the last line has no line end at all;
    // each one counts as a line break.
    auto ini = FromText("[A]\na=1\rb=2\r\nc=3");
    EXPECT_EQ(ini.ReadSection("A"), (Names{"a", "b", "c"}));
    // Every line is written with CR LF, one is added after the last line, and empty input gives
    // empty output.
    EXPECT_EQ(ini.ToText(), "[A]\r\na=1\r\nb=2\r\nc=3\r\n");
    EXPECT_EQ(FromText("").ToText(), "");
}

TEST(IniFile, EraseDeleteAndExistence) {
    auto ini = FromText("; head\r\nh=1\r\n[A]\r\na=1\r\nb=2\r\n\r\n[Empty]\r\n[B]\r\nb=1\r\n");
    EXPECT_TRUE(ini.SectionExists("a"));
    // SectionExists needs at least one key: [Empty] appears in ReadSections but does not count as
    // existing.
    EXPECT_FALSE(ini.SectionExists("Empty")) << "a section without keys";
    EXPECT_FALSE(ini.SectionExists("Missing"));
    EXPECT_EQ(ini.ReadSections(), (Names{"", "A", "Empty", "B"}));
    EXPECT_TRUE(ini.ValueExists("A", "B"));
    EXPECT_FALSE(ini.ValueExists("B", "a"));

    ini.DeleteKey("A", "a");
    // Deleting from a missing section, or deleting a missing key, changes nothing and raises
    // nothing.
    ini.DeleteKey("Missing", "a");
    ini.DeleteKey("A", "missing");
    EXPECT_EQ(ini.ReadString("A", "a", "gone"), "gone");
    EXPECT_EQ(ini.ReadString("A", "b", "?"), "2") << "the index follows the removal";

    ini.EraseSection("a"); // with its blank line, up to the next header
    ini.EraseSection("");  // keys only; the comment at the head stays
    // Erasing A takes its header, keys and blank line; erasing the unnamed section takes only h=1,
    // so '; head' stays on top.
    EXPECT_EQ(ini.ToText(), "; head\r\n[Empty]\r\n[B]\r\nb=1\r\n");
    EXPECT_EQ(ini.ReadSections(), (Names{"Empty", "B"}));
    EXPECT_EQ(ini.ReadString("B", "b", "?"), "1") << "the section index follows the removal";
}

TEST(IniFile, IntegersAndBooleansFollowDelphi) {
    struct TCase {
        const char* Value;
        int Integer; // with default 77
    };
    // A value may carry a sign and a '$', '0x' or '0X' hex prefix. Hex is read as 32 bits, so
    // $FFFFFFFF wraps to -1 while $100000000 is out of range. Decimal values outside the signed
    // 32-bit range, empty text, a bare prefix or sign and stray characters give the default 77.
    // After the quotes are removed, ' 5' reads as 5 but '5 ' does not.
    const TCase cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$100000000", 77},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 77},
        {"-2147483649", 77},
        {"", 77},
        {"12a", 77},
        {"1.5", 77},
        {"$", 77},
        {"0x", 77},
        {"-", 77},
        {"\" 5\"", 5},
        {"\"5 \"", 77},
        {"'5'", 5},
        {"0", 0},
        {"$G", 77},
    };
    for (const auto& c : cases) {
        auto ini = FromText(std::string("[S]\r\nk=") + c.Value + "\r\n");
        EXPECT_EQ(ini.ReadInteger("S", "k", 77), c.Integer) << c.Value;
        // ReadBool is "an integer other than 0", with the default for anything else.
        const bool isDefault = c.Integer == 77;
        // Together, the checks with default true and default false show that zero reads as false,
        // any other readable number as true, and unreadable text as the default.
        EXPECT_EQ(ini.ReadBool("S", "k", true), isDefault || c.Integer != 0) << c.Value;
        EXPECT_EQ(ini.ReadBool("S", "k", false), !isDefault && c.Integer != 0) << c.Value;
    }
    TIniFile ini;
    EXPECT_EQ(ini.ReadInteger("S", "missing", -5), -5);
    EXPECT_TRUE(ini.ReadBool("S", "missing", true));
    // INT_MIN is spelled -2147483647 - 1 because the literal 2147483648 does not fit an int; it is
    // written back in decimal, and the booleans are written as 1 and 0.
    ini.WriteInteger("S", "i", -2147483647 - 1);
    ini.WriteBool("S", "t", true);
    ini.WriteBool("S", "f", false);
    EXPECT_EQ(ini.ToText(), "[S]\r\ni=-2147483648\r\nt=1\r\nf=0\r\n");
}

TEST(IniFile, UpdateFileWritesOnlyChangedBytes) {
    TempDir dir;
    const std::string path = dir.File("Config.ini");

    // A path that does not exist loads as empty; with nothing to write, UpdateFile returns false
    // and creates no file.
    TIniFile missing(path);
    EXPECT_FALSE(missing.UpdateFile());
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing to write creates no file";

    WriteBytes(path, "[A]\nk=1\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.FileName(), path);
    // The text differs from the disk only in its line ends, and that alone makes UpdateFile
    // rewrite the file and return true.
    EXPECT_TRUE(ini.UpdateFile()) << "LF line ends become CR LF";
    EXPECT_EQ(ReadBytes(path), "[A]\r\nk=1\r\n");

    // The identity taken here, compared after the next UpdateFile, shows the file was not written
    // at all, not merely that its bytes still match.
    const TFileIdentity before = FileIdentityOf(path);
    TIniFile again(path);
    // Writing the value already stored leaves the text unchanged, so UpdateFile returns false.
    again.WriteString("A", "k", "1");
    EXPECT_FALSE(again.UpdateFile());
    EXPECT_EQ(FileIdentityOf(path), before);

    again.WriteString("A", "k", "2");
    EXPECT_TRUE(again.UpdateFile());
    EXPECT_EQ(ReadBytes(path), "[A]\r\nk=2\r\n");

    // Emptying an existing file writes it empty rather than leaving the old content.
    again.EraseSection("A");
    EXPECT_TRUE(again.UpdateFile());
    EXPECT_EQ(ReadBytes(path), "");

    // A default-constructed object has no file name, so UpdateFile throws EIniFileError instead of
    // returning false.
    EXPECT_THROW(TIniFile().UpdateFile(), EIniFileError) << "no file name";
}

TEST(IniFile, ReadsUtf16Utf8BomAndAnsiFilesAndWritesUtf8) {
    const std::string text = "[中文]\r\n名称=支付宝\r\n";
    // The Chinese ANSI code page holds for the whole test, so the gbk case, which has no byte
    // order mark, is read in it.
    test::ScopedChineseAnsi chinese;
    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    // The same text in four encodings: UTF-16LE with its BOM, UTF-8 with and without a BOM, and
    // CP936 with none. After a write, each file holds plain UTF-8 with no BOM and CR LF line ends.
    const TCase cases[] = {
        {"utf16", std::string(Utf16LEBom) + EncodeText(text, TTextEncoding::UTF16LE)},
        {"utf8bom", std::string(Utf8Bom) + text},
        {"utf8", text},
        {"gbk", EncodeText(text, TTextEncoding::CP936)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.File(std::string(c.Name) + ".ini");
        WriteBytes(path, c.Bytes);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("中文", "名称", "?"), "支付宝") << c.Name;
        ini.WriteString("中文", "Key", "值");
        EXPECT_TRUE(ini.UpdateFile()) << c.Name;
        EXPECT_EQ(ReadBytes(path), "[中文]\r\n名称=支付宝\r\nKey=值\r\n") << c.Name;
    }
}

// Every section, key and value as a reader sees them.
std::vector<std::string> Content(const TIniFile& AIni) {
    std::vector<std::string> out;
    for (const auto& section : AIni.ReadSections())
        for (const auto& [key, value] : AIni.ReadSectionValues(section))
            out.push_back("[" + section + "]" + key + "=" + value);
    return out;
}

TEST(IniFile, ExtraByteOrderMarksAreNotPartOfTheFirstName) {
    // Saved twice by editors that each put a BOM in front: keys first, or a section first.
    const std::string keysFirst =
        ReadBytes(std::string(VELTOSDK_FIXTURES_DIR) + "/ini/DoubleBom.ini");
    // sectionFirst puts two UTF-8 BOMs right before a header by cutting the fixture at its first
    // [DeployConfigList header.
    const std::string boms = std::string(Utf8Bom) + std::string(Utf8Bom);
    const std::string sectionFirst = boms + keysFirst.substr(keysFirst.find("[DeployConfigList"));
    // A UTF-16LE BOM followed by the UTF-8 BOM bytes encoded as text, so a stray U+FEFF character
    // sits in front of [A].
    const std::string utf16 =
        std::string(Utf16LEBom) + EncodeText("\xEF\xBB\xBF[A]\r\nk=v\r\n", TTextEncoding::UTF16LE);
    const std::string cases[] = {keysFirst, sectionFirst, utf16};
    TempDir dir;
    for (const std::string& bytes : cases) {
        // Every case overwrites the same path, so only the current case's bytes are read.
        const std::string path = dir.File("DeployConfig.ini");
        WriteBytes(path, bytes);
        TIniFile first(path);
        const auto content = Content(first);
        // The first name, the unnamed section for keysFirst and a section in the other cases, must
        // carry no BOM bytes.
        EXPECT_EQ(first.ReadSections().front().find("\xEF\xBB\xBF"), std::string::npos);
        // Saving and loading twice must keep the content, so no BOM is written into a name and
        // picked up again by a later load.
        first.UpdateFile();
        TIniFile second(path);
        EXPECT_EQ(Content(second), content) << "load, save, load gives the same keys";
        second.UpdateFile();
        EXPECT_EQ(Content(TIniFile(path)), content);
    }
    TIniFile ini;
    ini.LoadFromBytes(keysFirst, "DeployConfig.ini");
    // The first key is found by its plain name, so the BOMs in front of it were dropped rather
    // than made part of the key.
    EXPECT_EQ(ini.ReadString("", "LastProjectFilePath", "?"), "C:\\Projects\\PayApp\\PayApp.dproj");
    EXPECT_EQ(ini.ReadString("DeployConfigList 0", "RemoteDir", "?"), "res\\");
    EXPECT_EQ(ini.ReadSection("").front(), "LastProjectFilePath");
}

TEST(IniFile, DamagedFilesAreRefusedNamingFileAndLine) {
    struct TCase {
        const char* What;
        std::string Bytes;
        const char* Line;
        const char* Message;
    };
    const std::string utf16Head =
        std::string(Utf16LEBom) + EncodeText("[A]\r\n", TTextEncoding::UTF16LE);
    const TCase cases[] = {
        {"unclosed header", "[A]\r\na=1\r\n\r\n[Android\r\nb=2\r\n", "line 4:", "closing ']'"},
        {"line without =", "[A]\na=1\n; ok\n  \ngarbage here\n", "line 5:", "without '='"},
        {"NUL byte", std::string("[A]\ra=1\rb=\0\r", 12), "line 3:", "NUL"},
        {"UTF-16 odd length", utf16Head + "a", "line 2:", "odd number of bytes"},
        {"UTF-16 NUL", utf16Head + std::string("a\0=\0\0\0", 6), "line 2:", "NUL"},
    };
    TempDir dir;
    const std::string path = dir.File("damaged.ini");
    for (const auto& c : cases) {
        WriteBytes(path, c.Bytes);
        // The object starts with [Kept] content under the name test.ini, so the checks below can
        // show that a failed Load replaced none of it.
        auto ini = FromText("[Kept]\r\nk=v\r\n");
        try {
            ini.Load(path);
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EIniFileError& e) {
            const std::string message = e.what();
            // rfind at position 0 checks that the message starts with the quoted path followed by
            // 'line N:'.
            EXPECT_EQ(message.rfind("'" + path + "' " + c.Line, 0), 0u)
                << c.What << ": " << message;
            EXPECT_NE(message.find(c.Message), std::string::npos) << c.What << ": " << message;
            EXPECT_EQ(e.ClassName(), "EIniFileError");
        }
        EXPECT_EQ(ini.FileName(), "test.ini") << c.What << ": a failed load changes nothing";
        EXPECT_EQ(ini.ToText(), "[Kept]\r\nk=v\r\n") << c.What;
        // The damaged file on disk stays as written.
        EXPECT_EQ(ReadBytes(path), c.Bytes) << c.What;
        // The constructor that takes a path refuses the same files with the same exception.
        EXPECT_THROW(TIniFile{path}, EIniFileError) << c.What;
    }
}

TEST(IniFile, WritesThatWouldBreakTheFileAreRefused) {
    struct TCase {
        const char* Section;
        std::string Key, Value;
    };
    // A value must not hold CR, LF or NUL. A key must not be empty or blank, hold '=' or a line
    // break, or start with '[' or ';'. A section name must not hold ']' or a line break.
    const TCase cases[] = {
        {"A", "k", "line1\r\nline2"},
        {"A", "k", "a\nb"},
        {"A", "k", "a\rb"},
        {"A", "k", std::string("a\0b", 3)},
        {"A", "k=x", "v"},
        {"A", "", "v"},
        {"A", "  ", "v"},
        {"A", "[k]", "v"},
        {"A", ";k", "v"},
        {"A", "k\n", "v"},
        {"A]B", "k", "v"},
        {"A\r\nB", "k", "v"},
    };
    const std::string before = "[A]\r\nk=1\r\n";
    auto ini = FromText(before);
    for (const auto& c : cases) {
        try {
            ini.WriteString(c.Section, c.Key, c.Value);
            ADD_FAILURE() << c.Section << "/" << c.Key << ": no error";
        } catch (const EIniFileError& e) {
            const std::string message = e.what();
            // The message names the file in quotes, the section in brackets and the key in quotes.
            EXPECT_NE(message.find("'test.ini'"), std::string::npos) << message;
            EXPECT_NE(message.find("[" + std::string(c.Section) + "]"), std::string::npos)
                << message;
            EXPECT_NE(message.find("'" + c.Key + "'"), std::string::npos) << message;
        }
    }
    // None of the refused writes changed the text.
    EXPECT_EQ(ini.ToText(), before);
}

} // namespace
} // namespace velto
