/*
 * Checks how TProjectConfig::RemoveNoUseResource trims a generated R.java down to the fields that
 * a symbol list (R.txt) declares, and how SplitCommaText splits comma text. Most tests use Run,
 * which writes both inputs into a fresh temporary directory, runs the trim and returns the output
 * bytes. Inputs are built with LF line ends, and the expected output is built with CR LF, so Lf
 * and Crlf produce the two sides of each comparison. The cases cover key matching, field-name
 * extraction, annotations, comment spans, unterminated blocks, text encodings and the errors
 * raised for missing inputs.
 */
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/string_list.h"
#include "common/strings.h"
#include "deployment/project_config.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Holds the R.txt, R.java and R.trimmed.java fixtures. The base directory comes from a build
// definition.
const std::filesystem::path FixtureDir = std::filesystem::path(VELTOSDK_FIXTURES_DIR) / "rjava";

// Lines as aapt writes them (LF) and as the trimmed file must hold them (CR LF).
std::string Lf(std::initializer_list<std::string_view> ALines) {
    // Every line, the last included, gets a terminator. For example, Lf({"a", "b"}) gives
    // "a\nb\n", and an empty list gives an empty string.
    std::string out;
    for (std::string_view line : ALines)
        out.append(line).append("\n");
    return out;
}
std::string Crlf(std::initializer_list<std::string_view> ALines) {
    std::string out;
    for (std::string_view line : ALines)
        out.append(line).append("\r\n");
    return out;
}

// UTF-16 text with its byte-order mark.
std::string Utf16Bytes(std::u16string_view AText, bool ABigEndian) {
    // The two-byte mark comes first. Each code unit then follows as two bytes in the chosen order:
    // with little-endian, u'A' (0x0041) becomes 0x41 then 0x00.
    std::string out = ABigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : AText) {
        // The casts keep the bit pattern of each byte, even where char is signed.
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += ABigEndian ? high : low;
        out += ABigEndian ? low : high;
    }
    return out;
}

// Google Test builds a new fixture for each test, so every test gets its own empty directory and a
// fresh config.
struct RemoveNoUseResource : ::testing::Test {
    // Runs the trim on the given file contents and returns the bytes written.
    std::string Run(const std::string& ARText, const std::string& ARJava) {
        WriteBytes(Dir.File("R.txt"), ARText);
        WriteBytes(Dir.File("R.java"), ARJava);
        // The output goes to a third path, so the two input files stay as written and only
        // out.java holds the result.
        Config.RemoveNoUseResource(Dir.File("R.txt"), Dir.File("R.java"), Dir.File("out.java"));
        return ReadBytes(Dir.File("out.java"));
    }

    TempDir Dir;
    TProjectConfig Config;
};

TEST_F(RemoveNoUseResource, TrimsAppRJavaToTheResourcesTheAarDeclares) {
    // The input is read before the trim so that the last check can prove the source R.java was not
    // modified.
    const std::string input = ReadBytes(FixtureDir / "R.java");
    Config.RemoveNoUseResource((FixtureDir / "R.txt").string(), (FixtureDir / "R.java").string(),
                               Dir.File("R.java"));

    // The whole output is compared byte for byte with the expected fixture, line ends included.
    EXPECT_EQ(ReadBytes(Dir.File("R.java")), ReadBytes(FixtureDir / "R.trimmed.java"));
    EXPECT_EQ(ReadBytes(FixtureDir / "R.java"), input);
}

TEST_F(RemoveNoUseResource, EmptyTargetReplacesTheInput) {
    std::filesystem::copy_file(FixtureDir / "R.java", Dir.File("R.java"));
    // An empty target path makes the trim write its result over the R.java it was given, as the
    // following check shows.
    Config.RemoveNoUseResource((FixtureDir / "R.txt").string(), Dir.File("R.java"), "");

    EXPECT_EQ(ReadBytes(Dir.File("R.java")), ReadBytes(FixtureDir / "R.trimmed.java"));
}

TEST_F(RemoveNoUseResource, MissingFilesRaiseWithTheirPath) {
    struct Case {
        bool HasRText;
        bool HasRJava;
        std::string MissingFile;
    };
    // Each case lists which inputs exist and which path the error must name. When both inputs are
    // missing, R.txt is the one reported, so R.txt is checked first.
    for (const Case& c :
         {Case{false, true, "R.txt"}, Case{true, false, "R.java"}, Case{false, false, "R.txt"}}) {
        TempDir dir;
        if (c.HasRText)
            WriteBytes(dir.File("R.txt"), "int anim fade 0x7f010000\n");
        if (c.HasRJava)
            WriteBytes(dir.File("R.java"), "public final class R {\n}\n");
        try {
            Config.RemoveNoUseResource(dir.File("R.txt"), dir.File("R.java"), dir.File("out.java"));
            ADD_FAILURE() << "no error for missing " << c.MissingFile;
        } catch (const EVeltoError& e) {
            EXPECT_EQ(std::string(e.what()), "文件" + dir.File(c.MissingFile) + "找不到!");
            EXPECT_EQ(e.ClassName(), "Exception");
        }
        // Neither missing input may leave an output file behind, so both inputs are checked before
        // anything is written.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.java")));
    }
}

TEST_F(RemoveNoUseResource, DeclaredFieldsMatchIgnoringLetterCase) {
    // The list spells the entries "STRING App_Name" and "Styleable actionbar", while R.java has
    // "string app_name" and "ActionBar". Both are kept despite the case differences, and the
    // undeclared app_title is dropped.
    const std::string out =
        Run(Lf({"int STRING App_Name 0x7f0b0001",
                "int[] Styleable actionbar { 0x7f040000, 0x7f040001 }"}),
            Lf({"public final class R {", "    public static final class string {",
                "        public static final int app_name=0x7f0b0001;",
                "        public static final int app_title=0x7f0b0002;", "    }",
                "    public static final class styleable {",
                "        public static final int[] ActionBar = {",
                "            0x7f040000, 0x7f040001", "        };", "    }", "}"}));
    EXPECT_EQ(out, Crlf({"public final class R {", "    public static final class string {",
                         "        public static final int app_name=0x7f0b0001;", "    }",
                         "    public static final class styleable {",
                         "        public static final int[] ActionBar = {",
                         "            0x7f040000, 0x7f040001", "        };", "    }", "}"}));
}

TEST_F(RemoveNoUseResource, SymbolListLinesGiveTypeAndNameKeys) {
    // A code page that differs from UTF-8, so that reading by the wrong encoding shows.
    test::ScopedEnv ansi("VELTOSDK_ANSI_CODEPAGE", "CP1252");
    const std::string cafeGbk = "caf\xA8\xA6"; // café in code page 936
    const std::string rJava = Lf({"public final class R {", "    public static final class anim {",
                                  "        public static final int fade=0x7f010000;",
                                  "        public static final int slide=0x7f010001;",
                                  "        public static final int " + cafeGbk + "=0x7f010002;",
                                  "    }", "    public static final class styleable {",
                                  "        public static final int[] Bar = {",
                                  "            0x7f040000", "        };", "    }", "}"});
    struct Case {
        std::string RText;
        bool Fade, Slide, Cafe, Bar;
    };
    // Each case gives the list text and which of the four fields must survive. Keys need only type
    // and name: a line with no value, as in the UTF-16 slide line, still counts. CR LF ends and a
    // last line without a newline are accepted, and quoted fields lose their quotes. In the
    // styleable case, the Bar_size entry adds nothing because R.java has no such field.
    const Case cases[] = {
        {"int anim fade 0x7f010000\n", true, false, false, false},
        {"int[] styleable Bar { 0x7f040000 }\nint styleable Bar_size 0\n", false, false, false,
         true},
        {"int anim fade 0x1\r\nint anim slide 0x2", true, true, false, false},
        // Fewer than three fields give no key.
        {"int anim\n\nint\nfade\n", false, false, false, false},
        // Blanks become commas, so a doubled blank is an empty field that shifts the rest.
        {"int  anim fade 0x1\n", false, false, false, false},
        // Tabs are not turned into commas but still separate fields.
        {"\tint\tanim\tslide\t0x1\n", false, true, false, false},
        {"int \"anim\" \"fade\" 0x1\n", true, false, false, false},
        // Without a byte-order mark the list is ANSI; with one, the mark decides.
        {"int anim caf\xE9 0x1\n", false, false, true, false},
        {"\xEF\xBB\xBFint anim caf\xC3\xA9 0x1\r\n", false, false, true, false},
        {Utf16Bytes(u"int anim slide\r\nint anim caf\u00E9 0x1\r\n", false), false, true, true,
         false},
        {Utf16Bytes(u"int anim caf\u00E9 0x1", true), false, false, true, false},
    };
    for (const Case& c : cases) {
        // The trace is set after Run, so it labels only the checks below it and not failures
        // inside Run.
        const std::string out = Run(c.RText, rJava);
        SCOPED_TRACE(c.RText);
        EXPECT_EQ(out.find("int fade=") != std::string::npos, c.Fade);
        EXPECT_EQ(out.find("int slide=") != std::string::npos, c.Slide);
        // The R.java name is in code page 936, while each list spells it in ANSI, UTF-8 or UTF-16.
        // A match therefore shows that both files were decoded to the same text before comparing.
        EXPECT_EQ(out.find("int " + cafeGbk + "=") != std::string::npos, c.Cafe);
        // The first check wants the whole array block, with CR LF ends. The second wants the
        // element line to appear at all, so a dropped array leaves none of its body behind.
        EXPECT_EQ(out.find("int[] Bar = {\r\n            0x7f040000\r\n        };") !=
                      std::string::npos,
                  c.Bar);
        EXPECT_EQ(out.find("0x7f040000\r\n") != std::string::npos, c.Bar);
    }
}

TEST_F(RemoveNoUseResource, FieldNameIsTheWordBeforeTheEqualsSign) {
    struct Case {
        std::string Line;
        bool Kept;
    };
    // Only an exact "fade" before the '=' matches the single declared key. Spacing around '=' or
    // after the type does not matter, but a longer name, a shorter one or a prefixed one is
    // dropped.
    const Case cases[] = {
        {"        public static final int fade=0x7f010000;", true},
        {"        public static final int fade = 0x7f010000;", true},
        {"        public static final int  fade=0x7f010000;", true},
        {"        public static final int fadeOut=0x7f010001;", false},
        {"        public static final int fad=0x7f010002;", false},
        {"        public static final int anim_fade=0x7f010003;", false},
    };
    for (const Case& c : cases) {
        const std::string out =
            Run("int anim fade 0x7f010000\n",
                Lf({"public final class R {", "    public static final class anim {", c.Line,
                    "    }", "}"}));
        EXPECT_EQ(out.find(c.Line) != std::string::npos, c.Kept) << c.Line;
    }
}

TEST_F(RemoveNoUseResource, DroppedFieldTakesTheAnnotationLineDirectlyBeforeIt) {
    const std::string out =
        Run(Lf({"int attr kept 0x7f040000"}),
            Lf({"public final class R {", "    public static final class attr {",
                "        /** @deprecated */", "        @Deprecated",
                "        public static final int kept=0x7f040000;",
                "        @SuppressWarnings(\"unused\")", "        @Deprecated",
                "        public static final int gone=0x7f040001;", "        @Deprecated",
                "        public static final int[] GoneArray = {", "            0x7f040000,",
                "            0x7f040001", "        };", "        @Deprecated", "",
                "        public static final int notDirectlyAfter=0x7f040002;", "    }", "}"}));
    // The expected output traces as follows. gone takes only the @Deprecated line just above it,
    // so @SuppressWarnings stays. GoneArray takes its @Deprecated and its whole body through "};".
    // notDirectlyAfter has a blank line above it, so it takes nothing, and the @Deprecated line
    // and the blank both remain.
    EXPECT_EQ(out, Crlf({"public final class R {", "    public static final class attr {",
                         "        /** @deprecated */", "        @Deprecated",
                         "        public static final int kept=0x7f040000;",
                         "        @SuppressWarnings(\"unused\")", "        @Deprecated", "",
                         "    }", "}"}));
}

// A line that opens a comment is copied without looking for its close; the comment runs to the
// next line holding "*/", and the line after that is not checked for another comment opening.
TEST_F(RemoveNoUseResource, CommentRunsToTheNextLineThatClosesIt) {
    struct Case {
        const char* Name;
        std::string Input;
        std::string Expected;
    };
    const Case cases[] = {
        {"one-line comment hides the next class",
         Lf({"/** R of the library */", "public final class R {",
             "    public static final class anim {",
             "        public static final int hidden=0x7f010000;", "    }", "/* end */",
             "    public static final class attr {",
             "        public static final int gone=0x7f040000;", "    }", "}"}),
         Crlf({"/** R of the library */", "public final class R {",
               "    public static final class anim {",
               "        public static final int hidden=0x7f010000;", "    }", "/* end */",
               "    public static final class attr {", "    }", "}"})},
        {"opening right after a comment is not a comment",
         Lf({"/* first", " */", "/* not an opening", "    public static final class anim {",
             "        public static final int gone=0x7f010000;", "    }", " */"}),
         Crlf({"/* first", " */", "/* not an opening", "    public static final class anim {",
               "    }", " */"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run("int anim other 0x7f010001\n", c.Input), c.Expected) << c.Name;
}

TEST_F(RemoveNoUseResource, UnclosedCommentArrayOrClassStopsAtTheEnd) {
    struct Case {
        const char* Name;
        std::string Input;
        std::string Expected;
    };
    // The list declares only styleable Bar. Reaching the end inside any open construct ends the
    // output without an error. An empty input gives empty output with no line end added. An
    // undeclared field or array is dropped with everything up to the end, while a declared array
    // that never closes is copied as it stands.
    const Case cases[] = {
        {"empty file", "", ""},
        {"unclosed comment",
         Lf({"/* AUTO-GENERATED FILE.", "public final class R {",
             "    public static final class anim {", "        public static final int gone=0x1;"}),
         Crlf({"/* AUTO-GENERATED FILE.", "public final class R {",
               "    public static final class anim {",
               "        public static final int gone=0x1;"})},
        {"comment closed on the last line", Lf({"/* header", " */"}), Crlf({"/* header", " */"})},
        {"class header on the last line",
         "public final class R {\n    public static final class anim {",
         Crlf({"public final class R {", "    public static final class anim {"})},
        {"unclosed class",
         Lf({"    public static final class anim {", "        @Deprecated",
             "        public static final int gone=0x1;"}),
         Crlf({"    public static final class anim {"})},
        {"undeclared array field on the last line",
         Lf({"    public static final class styleable {",
             "        public static final int[] Gone = {"}),
         Crlf({"    public static final class styleable {"})},
        {"unclosed undeclared array",
         Lf({"    public static final class styleable {",
             "        public static final int[] Gone = {", "            0x7f040000,",
             "            0x7f040001"}),
         Crlf({"    public static final class styleable {"})},
        {"unclosed declared array",
         Lf({"    public static final class styleable {",
             "        public static final int[] Bar = {", "            0x7f040000,"}),
         Crlf({"    public static final class styleable {",
               "        public static final int[] Bar = {", "            0x7f040000,"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run("int[] styleable Bar { 0x7f040000 }\n", c.Input), c.Expected) << c.Name;
}

// R.java is code page 936. Lines are matched on their decoded text, because a GBK trail byte can
// equal '}', and kept lines are written back byte for byte, also when they are not valid GBK
// (aapt writes UTF-8 comments).
TEST_F(RemoveNoUseResource, KeepsChineseTextByteExact) {
    const std::string zhongWenGbk = "\xD6\xD0\xCE\xC4";          // 中文
    const std::string braceTrailGbk = "\x81\x7D";                // 亇: second byte is '}'
    const std::string zhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87"; // 中文 as aapt writes it
    const std::string header = "/* " + zhongWenGbk + " AUTO-GENERATED FILE.";
    const std::string utf8Comment = "        /** " + zhongWenUtf8 + " */";
    const std::string gbkComment = "        /** " + zhongWenGbk + " \x81 */"; // lone lead byte
    // The input here already uses CR LF. The Gone element line holds the character whose trail
    // byte is '}', yet the array still ends at the real "};" line and goes as a whole. The UTF-8
    // comment and the comment with a lone lead byte come back unchanged.
    const std::string input =
        Crlf({header, " */", "public final class R {", "    public static final class styleable {",
              utf8Comment, "        public static final int[] Gone = {",
              "            0x7f040000, // " + braceTrailGbk, "            0x7f040001", "        };",
              gbkComment, "        public static final int Kept_size = 0;", "    }", "}"});
    const std::string expected = Crlf(
        {header, " */", "public final class R {", "    public static final class styleable {",
         utf8Comment, gbkComment, "        public static final int Kept_size = 0;", "    }", "}"});
    EXPECT_EQ(Run("int styleable Kept_size 0\n", input), expected);
}

TEST(RemoveNoUseCommaText, SplitsLikeTheIdeCommaText) {
    struct Case {
        std::string Text;
        TStringList Items;
    };
    // Blanks and tabs separate items as commas do, and blanks around an item are trimmed. An empty
    // item between commas is kept, and so is one after a final comma, but a comma followed only by
    // blanks adds nothing. Quotes group text that contains separators, a doubled quote inside
    // quotes stands for one quote, and an unclosed quote runs to the end. A quote in the middle of
    // an item is literal, and an embedded NUL ends the text.
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"a,b,c", {"a", "b", "c"}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a , b  ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a, ,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},
        {"\"a b,c\",d", {"a b,c", "d"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\",x", {"", "x"}},
        {"\"open to the end", {"open to the end"}},
        {"\"a\"b", {"a", "b"}},
        {"x\"y\"", {"x\"y\""}},
        {std::string("a,b\0c", 5), {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommaText(c.Text), c.Items) << c.Text;
}

} // namespace
} // namespace velto
