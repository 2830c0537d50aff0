// The quick parse of a registry file against the line-by-line one it falls back to: for every
// file both must give the same document (keys, values, lines), the same bytes after the same
// edits, and the same error.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform/encoding.h"
#include "common/platform/reg_file_format.h"
#include "common/platform/registry.h"

namespace velto::regfile {
namespace {

std::string Utf16(const std::string& AText) {
    std::string bytes("\xFF\xFE");
    for (char16_t u : Utf8ToUtf16(AText)) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// Everything a document shows of itself, key by key, in the order its keys list.
std::string Dump(const TRegDocument& ADoc) {
    std::string out;
    std::function<void(const TStringList&)> walk = [&](const TStringList& APath) {
        const TSection* section = ADoc.FindSection(FoldPath(APath));
        out += "[";
        for (const auto& name : APath)
            out += "\\" + name;
        out += "]";
        if (section) {
            out += " header " + std::to_string(section->HeaderLine) + " content " +
                   std::to_string(section->ContentEnd) + "\n";
            for (const TLine& line : section->Lines)
                out += "  |" + std::string(line.Text) + "|" + std::to_string(line.Eol.size()) + "\n";
            for (const TValue& value : section->Values)
                out += "  " + value.Name + " kind " + std::to_string(static_cast<int>(value.Kind)) +
                       " text " + value.Text + " dword " + std::to_string(value.DWord) + " at " +
                       std::to_string(value.FirstLine) + "+" + std::to_string(value.LineCount) +
                       "\n";
        } else {
            out += " (through its subkeys)\n";
        }
        for (const auto& name : ADoc.SubkeyNames(FoldPath(APath))) {
            TStringList path = APath;
            path.push_back(name);
            walk(path);
        }
    };
    for (const auto& name : ADoc.SubkeyNames({})) // the root itself has no section
        walk({name});
    return out;
}

// The same edits on each: a changed value, a new value, new keys before, between and after.
std::string Edited(TRegDocument& ADoc) {
    ADoc.SetValue({"Software", "T"}, "a", TValueKind::String, "changed", 0);
    ADoc.SetValue({"Software", "T"}, "New", TValueKind::DWord, {}, 7);
    ADoc.CreateKey({"AAA"}, true);
    ADoc.CreateKey({"Software", "U", "Deep"}, true);
    ADoc.SetValue({"Software", "U", "Deep"}, "Lines", TValueKind::String, "one\r\ntwo", 0);
    ADoc.CreateKey({"ZZZ"}, true);
    return ADoc.Serialize();
}

struct TCase {
    const char* Name;
    std::vector<std::string> Lines;
    bool Quick; // whether the quick parse reads it (as UTF-16LE, and as UTF-8 when ASCII)
};

const std::string Head = "Windows Registry Editor Version 5.00";

std::vector<TCase> Cases() {
    std::vector<TCase> cases = {
        {"plain keys, values, comments and another root",
         {Head, "", "; a comment", "[HKEY_CURRENT_USER\\Software\\T]", "\"A\"=\"1\"",
          "\"B\"=dword:0000002a", "@=\"default\"", "", "; above the next key",
          "[HKEY_LOCAL_MACHINE\\Software\\Other]", "\"X\"=\"y\"", "",
          "[HKEY_CURRENT_USER\\Software\\T\\Sub]", "", "[HKEY_CURRENT_USER\\Software\\V]",
          "\"Last\"=\"z\"", ""},
         true},
        {"hex data over lines, blanks and tabs, upper-case forms",
         {"REGEDIT4", "", "[HKEY_CURRENT_USER\\Software\\T]", "\"Bin\"=hex:01,02,\\",
          "  03,04,\\", "  05", "\"Exp\"=hex(2):25,00,41,00,25,00,00,00", "\"Multi\"=hex(7):\\",
          "  41,00,00,00,00,00", " \t\"Spaced\" = \"v\" \t", "\"D\"=DWORD:FFFFFFFF",
          "\"Empty\"=hex:", "\"Q\"=hex(4):01,00,00,00", "", "[HKEY_CURRENT_USER\\Software\\W]",
          "\"After\"=\"1\"", ""},
         true},
        {"escapes in names and texts",
         {Head, "", "[HKEY_CURRENT_USER\\Software\\T]", R"("a\"b\\"="named")",
          R"("Path"="C:\\dir\\")", R"("Say"="say \"hi\" \"")", R"("Lone"="lone \x and \ end")",
          R"("Marks"="; [ ] = @ \"")", R"(@="")", ""},
         true},
        {"names told apart by case only when Windows folds them",
         {Head, "", "[HKEY_CURRENT_USER\\Software\\T]", "\"Name\"=\"1\"", "\"Name1\"=\"2\"",
          "\"NAME2\"=\"3\"", "", "[hkey_current_user\\SOFTWARE\\t\\Sub]", "\"x\"=\"4\""},
         true},
        {"text beyond ASCII", // UTF-8 files of it go line by line
         {Head, "", "[HKEY_CURRENT_USER\\Software\\\u00C4pfel]",
          "\"Gr\u00FC\u00DFe\"=\"\u4E2D\u6587 \u0416\"", "\"\u00FCber\"=dword:00000001",
          "; \u00E9t\u00E9", "[HKEY_CURRENT_USER\\Software\\T]", "\"a\"=\"\u00F1\"", ""},
         true},
        {"a surrogate pair", // left to the line-by-line parse
         {Head, "", "[HKEY_CURRENT_USER\\Software\\T]", "\"a\"=\"\U0001F600\"", ""},
         false},
        {"no line break after the last line",
         {Head, "", "[HKEY_CURRENT_USER\\Software\\T]", "\"a\"=\"1\""},
         true},
        {"a carriage return inside a line",
         {Head, "", "[HKEY_CURRENT_USER\\Software\\T]", "\"a\"=\"1\r2\"", ""},
         false},
        // Errors: the quick parse leaves them to the line-by-line one, which names the line.
        {"the same name twice", {Head, "", "[HKEY_CURRENT_USER\\Software\\T]", "\"a\"=\"1\"",
                                 "\"A\"=\"2\"", ""},
         false},
        {"unterminated string", {Head, "[HKEY_CURRENT_USER\\Software\\T]", R"("a"="x\")", ""},
         false},
        {"bad dword", {Head, "[HKEY_CURRENT_USER\\Software\\T]", "\"a\"=dword:123456789", ""},
         false},
        {"bad hex", {Head, "[HKEY_CURRENT_USER\\Software\\T]", "\"a\"=hex:1,2g", ""}, false},
        {"hex past the end", {Head, "[HKEY_CURRENT_USER\\Software\\T]", "\"a\"=hex:01,\\"},
         false},
        {"text after a string", {Head, "[HKEY_CURRENT_USER\\Software\\T]", "\"a\"=\"1\" x", ""},
         false},
        {"a value before the first key", {Head, "\"a\"=\"1\"", ""}, false},
        {"a bad line", {Head, "[HKEY_CURRENT_USER\\Software\\T]", "a=1", ""}, false},
        {"a key twice",
         {Head, "[HKEY_CURRENT_USER\\Software\\T]", "[HKEY_CURRENT_USER\\SOFTWARE\\T]", ""},
         false},
        {"a bad key line", {Head, "[HKEY_CURRENT_USER\\Software\\T", ""}, false},
        {"no header", {"[HKEY_CURRENT_USER\\Software\\T]", ""}, false},
        {"a carriage return at the end", {Head, "[HKEY_CURRENT_USER\\Software\\T]", "\"a\"=\"1\"\r"},
         false},
    };
    // A key of many values, which outgrows the first table of names, with and without a name
    // that comes again at its end.
    for (const bool twice : {false, true}) {
        TCase c{twice ? "many values, one name twice" : "many values", {Head, ""}, !twice};
        c.Lines.push_back("[HKEY_CURRENT_USER\\Software\\T]");
        for (int i = 0; i < 300; ++i)
            c.Lines.push_back("\"Item" + std::to_string(i) + "\"=\"C:\\\\Projects\\\\App" +
                              std::to_string(i) + "\\\\Unit.pas\"");
        if (twice)
            c.Lines.push_back("\"ITEM150\"=\"again\"");
        c.Lines.push_back("");
        cases.push_back(c);
    }
    return cases;
}

bool IsAscii(const std::string& AText) {
    for (char c : AText)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Parses ABytes both ways and expects the same document, bytes and edits, or the same error.
// Whether the quick parse read the file.
bool Compare(const std::string& ABytes) {
    auto bytes = std::make_shared<const std::string>(ABytes);
    std::string lineByLineError;
    std::unique_ptr<TRegDocument> lineByLine, quick;
    try {
        lineByLine = std::make_unique<TRegDocument>(bytes, "HKCU.reg", false);
    } catch (const ERegistryError& e) {
        lineByLineError = e.what();
    }
    try {
        quick = std::make_unique<TRegDocument>(bytes, "HKCU.reg");
        EXPECT_EQ(lineByLineError, "") << "the quick parse took a file with an error";
    } catch (const ERegistryError& e) {
        EXPECT_EQ(std::string(e.what()), lineByLineError);
        return false;
    }
    if (!lineByLine)
        return quick->Quick();
    EXPECT_FALSE(lineByLine->Quick());
    EXPECT_EQ(Dump(*quick), Dump(*lineByLine));
    EXPECT_EQ(quick->Serialize(), *bytes); // nothing changed: the very bytes
    EXPECT_EQ(Edited(*quick), Edited(*lineByLine));
    EXPECT_EQ(Dump(*quick), Dump(*lineByLine));
    return quick->Quick();
}

TEST(RegFileFormat, QuickParseGivesWhatTheLineByLineParseGives) {
    const struct {
        const char* Name;
        std::string Eol;
        std::function<std::string(const std::string&)> Encode;
        bool Wide;
    } encodings[] = {
        {"UTF-16LE, CR LF", "\r\n", Utf16, true},
        {"UTF-8 with BOM, CR LF", "\r\n",
         [](const std::string& AText) { return "\xEF\xBB\xBF" + AText; }, false},
        {"UTF-8, LF", "\n", [](const std::string& AText) { return AText; }, false},
    };
    for (const TCase& c : Cases()) {
        for (const auto& encoding : encodings) {
            SCOPED_TRACE(std::string(c.Name) + ", " + encoding.Name);
            std::string text;
            for (size_t i = 0; i < c.Lines.size(); ++i)
                text += c.Lines[i] + (i + 1 < c.Lines.size() ? encoding.Eol : "");
            const std::string bytes = encoding.Encode(text);
            const bool quick = Compare(bytes);
            EXPECT_EQ(quick, c.Quick && (encoding.Wide || IsAscii(text)));
            // Every file cut short, which ends lines, strings, hex data and code units anywhere.
            if (c.Lines.size() <= 30)
                for (size_t size = 0; size < bytes.size(); ++size) {
                    SCOPED_TRACE("the first " + std::to_string(size) + " bytes");
                    Compare(bytes.substr(0, size));
                }
        }
    }
}

} // namespace
} // namespace velto::regfile
