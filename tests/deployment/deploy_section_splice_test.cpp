// The spliced save of the Deployment section against the document way it replaces: the same
// bytes for every project file, the fixtures, the other tests' projects and generated ones.

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/platform/file_system.h"
#include "common/xml_document.h"
#include "deployment/deploy_section_splice.h"
#include "deployment/project_config.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Every save of the whole test program (this file's and every other test's) is checked against
// the document way while this environment is up.
class TSpliceCheck : public ::testing::Environment {
public:
    // SetUp installs one process-wide observer that is handed, for each save, the project path,
    // the splice's edit (empty when the splice did not take the file) and the edit the document
    // way made of the same bytes. Because it is global, every test in the program that saves a
    // project is compared here, not only the tests in this file.
    void SetUp() override {
        SetDeploySpliceObserverForTesting([](const std::string& APath,
                                             const std::optional<TDeploySectionEdit>& ASpliced,
                                             const TDeploySectionEdit& AByDocument) {
            // An empty optional means the splice left this file to the document way, so only the
            // document way's result exists and there is nothing to compare.
            if (!ASpliced)
                return;
            // Each expectation streams the path, so a mismatch raised during another test's save
            // names the project file it came from.
            EXPECT_EQ(ASpliced->Problem, AByDocument.Problem) << APath;
            EXPECT_EQ(ASpliced->Modified, AByDocument.Modified) << APath;
            // Bytes is compared last and in full, so any difference in whitespace, escaping or
            // ordering between the two ways fails here.
            EXPECT_EQ(ASpliced->Bytes, AByDocument.Bytes)
                << APath << ": the splice wrote other bytes than the document way";
        });
    }
    // Clearing the observer after all tests leaves nothing calling into this environment once the
    // tests have ended.
    void TearDown() override { SetDeploySpliceObserverForTesting(nullptr); }
};

// AddGlobalTestEnvironment takes ownership of the new environment and registers it during static
// initialisation, before the test runner starts. The variable only exists so that the call runs;
// nothing reads it.
[[maybe_unused]] ::testing::Environment* const SpliceCheck =
    ::testing::AddGlobalTestEnvironment(new TSpliceCheck);

// One Platform child of an entry. Braced initialisers below give the fields in this order:
// platform name, RemoteDir, RemoteName, Overwrite, Enabled. Fill copies each string as given,
// empty ones included.
struct TPlatformSpec {
    std::string Name, RemoteDir, RemoteName, Overwrite, Enabled;
};

// One DeployFile to put in a list. Class defaults to "File", so a spec written with only a name
// and its platforms still gets that class.
struct TEntrySpec {
    std::string LocalName;
    std::vector<TPlatformSpec> Platforms;
    std::string Class = "File";
};

// Fill appends entries in the order given, each one a new TDeployFile moved into the list.
// Duplicate LocalNames are added as they stand, which lets lists name the same file twice.
void Fill(TDeployFileList& AList, const std::vector<TEntrySpec>& AEntries) {
    for (const TEntrySpec& e : AEntries) {
        auto file = std::make_unique<TDeployFile>();
        file->LocalName = e.LocalName;
        file->Class_ = e.Class;
        for (const TPlatformSpec& p : e.Platforms) {
            auto platform = std::make_unique<TDeployFilePlatform>();
            platform->Platform_ = p.Name;
            platform->RemoteDir = p.RemoteDir;
            platform->RemoteName = p.RemoteName;
            platform->Overwrite = p.Overwrite;
            platform->Enabled = p.Enabled;
            file->Platforms.Add(std::move(platform));
        }
        AList.Add(std::move(file));
    }
}

// The two results of one edit. Spliced stays empty when the splice declined the bytes; ByDocument
// is always filled.
struct TBothWays {
    std::optional<TDeploySectionEdit> Spliced;
    TDeploySectionEdit ByDocument;
};

// Both edits of the same bytes; the splice's result, when it took the file, must be the
// document way's.
TBothWays EditBothWays(const std::string& ABytes, const TDeployFileList& AList,
                       const std::string& AName) {
    // Each way gets its own parse of the same bytes. The splice reads a document loaded in Scan
    // mode, and the document way reads a normal load, so neither edit can see changes made by the
    // other.
    TBothWays both;
    TXMLDocument scanned;
    scanned.LoadFromBytes(ABytes, AName, TXMLDocument::TLoadMode::Scan);
    both.Spliced = EditDeploySectionBySplice(scanned, AList);
    TXMLDocument doc;
    doc.LoadFromBytes(ABytes, AName);
    both.ByDocument = EditDeploySectionInDocument(doc, AList);
    // The three fields are compared only when the splice took the file, the same rule the global
    // observer applies; AName labels the failure.
    if (both.Spliced) {
        EXPECT_EQ(both.Spliced->Problem, both.ByDocument.Problem) << AName;
        EXPECT_EQ(both.Spliced->Modified, both.ByDocument.Modified) << AName;
        EXPECT_EQ(both.Spliced->Bytes, both.ByDocument.Bytes) << AName;
    }
    return both;
}

// Lists that add entries, change existing ones, name one twice and leave one as it is.
std::vector<std::vector<TEntrySpec>> ListsFor(const std::string& AExistingLocalName) {
    // The values hold backslashes, '&', '<' and '>', so every list also checks how attribute and
    // element text is escaped. Android64 has Enabled "true", and the others leave it empty.
    const TPlatformSpec android{"Android", "res\\values\\", "strings.xml", "False", ""};
    const TPlatformSpec android64{"Android64", "res\\values\\", "strings.xml", "False", "true"};
    const TPlatformSpec ios{"iOSDevice64", ".\\", "R&D <1>.a", "False", ""};
    // Four lists. The first holds only new entries. The second updates the existing entry with
    // three platforms. The third changes the existing entry, names new.txt twice, names the
    // existing entry again later and adds an entry with no platforms. The last is empty, and
    // FixtureProjects expects it to leave the file unmodified.
    return {
        {{"sdk\\pay\\res\\values\\strings_pay.xml", {android, android64}},
         {"libs\\ios\\R&D <1>.a", {ios}}},
        {{AExistingLocalName, {android, android64, ios}}},
        {{AExistingLocalName, {{"Android64", "", "", "True", "false"}}},
         {"new.txt", {android}},
         {"new.txt", {android64, {"Android", "", "x.txt", "", "true"}}},
         {AExistingLocalName, {{"Android64", "lib\\", "", "", ""}}},
         {"bare.txt", {}}},
        {},
    };
}

// Each fixture project is edited with every list from ListsFor. The result must match the document
// way, and the splice must take the file exactly where the case says so.
TEST(DeploySectionSplice, FixtureProjectsGiveTheDocumentWaysBytes) {
    // Existing is a LocalName that the fixture's Deployment section already holds, so ListsFor can
    // build lists that update it. Spliced says whether the splice is expected to take the file or
    // leave it to the document way.
    struct TCase {
        const char* File;
        const char* Existing;
        bool Spliced;
    };
    const TCase cases[] = {
        {"DemoApp.dproj", "Android64\\Debug\\libDemoApp.so", true},
        {"MobileApp.dproj", "$(BDS)\\bin\\Artwork\\Android\\FM_LauncherIcon_36x36.png", true},
        {"EndTagSpelling.dproj", "sdk\\pay\\res\\values\\strings.xml", true},
        // Bytes after the BOM that are not UTF-8 are copied like the others.
        {"BomGbkComment.dproj", "Android64\\Debug\\libPayApp.so", true},
        // A declared code page is the document way's.
        {"Declared1252.dproj", "none", false},
    };
    for (const TCase& c : cases) {
        // VELTOSDK_FIXTURES_DIR is the fixture folder given to the build. Each fixture is read
        // once and then edited with each list.
        const std::string bytes = ReadBytes(fs::path(VELTOSDK_FIXTURES_DIR) / "projects" / c.File);
        int listNo = 0;
        for (const auto& entries : ListsFor(c.Existing)) {
            // The trace carries the fixture name and list index into every failure raised below
            // it, including those inside EditBothWays.
            SCOPED_TRACE(std::string(c.File) + " list " + std::to_string(listNo++));
            TDeployFileList list;
            Fill(list, entries);
            const TBothWays both = EditBothWays(bytes, list, c.File);
            EXPECT_EQ(both.Spliced.has_value(), c.Spliced);
            // Only the empty list leaves the document way's result unmodified; each of the other
            // three must change the file.
            EXPECT_EQ(both.ByDocument.Modified, !entries.empty());
        }
    }
}

// A small project around the given Deployment section lines.
std::string Project(const std::vector<std::string>& ASection,
                    const std::string& ALineBreak = "\r\n", bool ABom = true) {
    // The lines wrap ASection in Project, ProjectExtensions and BorlandProject elements, indented
    // by four spaces per level, with an XML declaration before them.
    std::vector<std::string> lines = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">",
        "    <ProjectExtensions>",
        "        <BorlandProject>",
    };
    lines.insert(lines.end(), ASection.begin(), ASection.end());
    lines.insert(lines.end(),
                 {"        </BorlandProject>", "    </ProjectExtensions>", "</Project>"});
    // ABom prepends the UTF-8 byte order mark, so cases can vary with and without it.
    std::string out = ABom ? "\xEF\xBB\xBF" : "";
    for (const std::string& line : lines)
        out += line + ALineBreak;
    return out;
}

// Shapes at the edges of what the splice reads: each must come out as the document way writes
// it, or be left to the document way.
TEST(DeploySectionSplice, UnusualShapesGiveTheDocumentWaysBytesOrAreLeftToIt) {
    // Spliced gives the expected outcome: true means the splice must take the file and give the
    // document way's bytes, false means it must leave the file to the document way.
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Spliced;
    };
    // The section opens and closes at twelve spaces, and its entries stand at sixteen.
    const std::string open = "            <Deployment Version=\"3\">";
    const std::string close = "            </Deployment>";
    // The first five shapes must be spliced. The last four must be left to the document way:
    // entries sharing one line, a comment inside a value, a Platform without a Name that the
    // list's empty platform name matches, and text among the section's children.
    const TCase cases[] = {
        {"self-closing and empty values, odd end tags",
         Project({open, "                <DeployFile LocalName='a.txt' Class=\"File\" >",
                  "                    <Platform Name=\"Android\" >",
                  "                        <RemoteDir/>", "                        <RemoteName />",
                  "                        <Overwrite></Overwrite >",
                  "                        <Enabled>  </Enabled>",
                  "                    </Platform\t>", "                </DeployFile\r\n>", close}),
         true},
        {"self-closing and empty platforms and entries",
         Project({open, "                <DeployFile LocalName=\"a.txt\">",
                  "                    <Platform Name=\"Android\"/>",
                  "                    <Platform Name=\"Android64\"></Platform>",
                  "                </DeployFile>",
                  "                <DeployFile LocalName=\"new.txt\"/>",
                  "                <DeployFile LocalName=\"R&amp;D\\x.txt\">   </DeployFile>",
                  close}),
         true},
        {"comments and other children in the section",
         Project({open, "                <!-- deployed files -->",
                  "                <DeployFile LocalName=\"a.txt\">",
                  "                    <Platform Name=\"Android\">",
                  "                        <RemoteDir>x</RemoteDir><!-- last -->",
                  "                    </Platform>", "                </DeployFile>",
                  "                <!-- the last one -->",
                  "                <DeployFile LocalName=\"new.txt\"/>",
                  "                <ProjectRoot Platform=\"Android\" Name=\"$(PROJECTNAME)\"/>",
                  close}),
         true},
        {"tabs and LF",
         Project({"\t\t\t<Deployment Version=\"3\">", "\t\t\t\t<DeployFile LocalName=\"a.txt\">",
                  "\t\t\t\t\t<Platform Name=\"Android\">",
                  "\t\t\t\t\t\t<Overwrite>True</Overwrite>", "\t\t\t\t\t</Platform>",
                  "\t\t\t\t</DeployFile>", "\t\t\t</Deployment>"},
                 "\n", false),
         true},
        {"empty section on one line",
         Project({"            <Deployment Version=\"3\"></Deployment>"}), true},
        {"entries on one line",
         Project({open +
                  "<DeployFile LocalName=\"a.txt\"><Platform Name=\"Android\"/></DeployFile>" +
                  "</Deployment>"}),
         false},
        {"a comment inside a value",
         Project({open, "                <DeployFile LocalName=\"a.txt\">",
                  "                    <Platform Name=\"Android\">",
                  "                        <Overwrite><!--?-->True</Overwrite>",
                  "                    </Platform>", "                </DeployFile>", close}),
         false},
        {"a platform without Name, which the empty platform name finds",
         Project({open, "                <DeployFile LocalName=\"a.txt\">",
                  "                    <Platform>",
                  "                        <RemoteDir>x\\</RemoteDir>",
                  "                    </Platform>", "                </DeployFile>", close}),
         false},
        {"text before the last entry",
         Project({open, "                text", "                <DeployFile LocalName=\"a.txt\"/>",
                  close}),
         false},
    };
    // The list updates a.txt, new.txt and, where it exists, R&D\x.txt. It always adds added.txt,
    // and it names a.txt a second time with an empty platform name. Because added.txt is new in
    // every case, each save must modify the file.
    const std::vector<TEntrySpec> entries = {
        {"a.txt", {{"Android", "res\\", "a.txt", "False", "true"}, {"Android64", "", "", "", ""}}},
        {"new.txt", {{"Android", "assets\\", "new.txt", "False", ""}}},
        {"R&D\\x.txt", {{"iOSDevice64", ".\\", "x.txt", "False", ""}}},
        {"added.txt", {{"Android", "assets\\", "added.txt", "False", ""}}},
        {"a.txt", {{"", "x\\", "", "", ""}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeployFileList list;
        Fill(list, entries);
        const TBothWays both = EditBothWays(c.Bytes, list, c.Name);
        EXPECT_EQ(both.Spliced.has_value(), c.Spliced);
        // Modified is checked on the document way's result, which exists whether or not the splice
        // took the file.
        EXPECT_TRUE(both.ByDocument.Modified);
    }
}

// Random project files and lists from a fixed seed: indentation, line breaks, attribute
// quotes, end-tag spellings, self-closing and empty elements, comments, duplicates.
class TGenerator {
public:
    // The generator is seeded with the run number, so each generated project and list can be
    // rebuilt from the seed shown in the failure trace.
    explicit TGenerator(unsigned ASeed) : FRandom(ASeed) {}

    // Pick returns a value from 0 to AChoices - 1 inclusive, so AChoices must be at least 1.
    int Pick(int AChoices) { return std::uniform_int_distribution<int>(0, AChoices - 1)(FRandom); }
    // Pick(100) gives values 0 to 99, so Chance(70) is true for 70 of them.
    bool Chance(int APercent) { return Pick(100) < APercent; }
    // Every use passes a non-empty vector. An empty one would reach Pick(0), whose range is empty.
    template <typename T> const T& OneOf(const std::vector<T>& AItems) {
        return AItems[static_cast<size_t>(Pick(static_cast<int>(AItems.size())))];
    }

    // Project builds a whole project file from the generator's choices. It appends the unescaped
    // LocalName of each entry it writes to ALocalNames, so that List can update entries the file
    // holds. The line break and indentation unit are chosen once per project and are used by each
    // Line call.
    std::string Project(std::vector<std::string>& ALocalNames) {
        FLineBreak = Chance(70) ? "\r\n" : "\n";
        FUnit = OneOf<std::string>({"    ", "  ", "\t"});
        std::string out = Chance(70) ? "\xEF\xBB\xBF" : "";
        // One project in five has no XML declaration, so the Project element follows the BOM, or
        // starts the file, directly.
        if (Chance(80))
            out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + FLineBreak;
        out += "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">";
        Line(out, 1, "<ProjectExtensions>");
        Line(out, 2, "<BorlandProject>");
        // One section in five is self-closing and gets no entries or end tag.
        const std::string section =
            Pick(5) == 0 ? "<Deployment Version='3'/>" : "<Deployment Version=\"3\">";
        // On its parent's line the section has no indentation of its own to go by.
        if (Chance(15))
            out += section;
        else
            Line(out, 3, section);
        // The section tag just written always ends in '>', so only the "/>" test decides: entries,
        // extra children and the end tag are written only into a section that is open.
        if (out.back() != '>' || out.compare(out.size() - 2, 2, "/>") != 0) {
            // Zero to four entries, so an open section may also stay empty.
            const int entries = Pick(5);
            for (int i = 0; i < entries; ++i) {
                // Comments and DeployClass elements are mixed in before entries, so the splice
                // must pass over children that are not DeployFile.
                if (Chance(15))
                    Line(out, 4, "<!-- entry " + std::to_string(i) + " -->");
                if (Chance(15))
                    Line(out, 4, "<DeployClass Name=\"AndroidClasses\"/>");
                Entry(out, ALocalNames);
            }
            if (Chance(30))
                Line(out, 4, "<ProjectRoot Platform=\"Android\" Name=\"$(PROJECTNAME)\"/>");
            // One end tag in ten is spelled with a space before '>'.
            Line(out, 3, Chance(10) ? "</Deployment >" : "</Deployment>");
        }
        Line(out, 2, "</BorlandProject>");
        Line(out, 1, "</ProjectExtensions>");
        Line(out, 0, "</Project>");
        // Half the projects end without a final line break, because Line writes the break before
        // each line rather than after it.
        if (Chance(50))
            out += FLineBreak;
        return out;
    }

    // List fills AList with zero to five entries. While the project has any names, half of the
    // entries take one of them, which makes them updates of existing entries. The others take a
    // name from FNewNames, whose "a.txt" can also match an existing entry.
    void List(const std::vector<std::string>& ALocalNames, TDeployFileList& AList) {
        std::vector<TEntrySpec> entries;
        const int count = Pick(6);
        for (int i = 0; i < count; ++i) {
            TEntrySpec e;
            e.LocalName =
                !ALocalNames.empty() && Chance(50) ? OneOf(ALocalNames) : OneOf(FNewNames);
            // Class may be empty, besides the two named classes.
            e.Class = OneOf<std::string>({"File", "ProjectFile", ""});
            const int platforms = Pick(4);
            for (int p = 0; p < platforms; ++p)
                e.Platforms.push_back({Chance(5) ? "" : OneOf(FPlatforms), OneOf(FValues),
                                       OneOf(FValues), OneOf<std::string>({"False", "True", ""}),
                                       OneOf<std::string>({"", "", "true", "false"})});
            entries.push_back(e);
        }
        Fill(AList, entries);
    }

private:
    // Line writes the line break before the indentation and text. The first element therefore
    // follows the declaration or BOM directly, and the file only ends with a break when Project
    // adds one.
    void Line(std::string& AOut, int ADepth, const std::string& AText) {
        AOut += FLineBreak;
        for (int i = 0; i < ADepth; ++i)
            AOut += FUnit;
        AOut += AText;
    }

    // Entry writes one DeployFile in one of several shapes. The attribute value is written exactly
    // as picked from FExistingNames, which includes an escaped one.
    void Entry(std::string& AOut, std::vector<std::string>& ALocalNames) {
        const std::string name = OneOf(FExistingNames);
        // FExistingUnescaped always returns one element, so OneOf just yields the name as the list
        // compares it.
        ALocalNames.push_back(OneOf(FExistingUnescaped(name)));
        const std::string open = "<DeployFile LocalName=\"" + name + "\"" +
                                 (Chance(50) ? " Configuration=\"Debug\"" : "") +
                                 (Chance(70) ? " Class=\"File\"" : "");
        // Shape 0 is self-closing, shape 1 is an empty start and end tag pair, and the other eight
        // of ten hold one to three platforms.
        const int shape = Pick(10);
        if (shape == 0) {
            Line(AOut, 4, open + "/>");
            return;
        }
        if (shape == 1) {
            Line(AOut, 4, open + "></DeployFile>");
            return;
        }
        Line(AOut, 4, open + ">");
        const int platforms = 1 + Pick(3);
        for (int p = 0; p < platforms; ++p) {
            const std::string platformOpen =
                Chance(5) ? "<Platform" : "<Platform Name=\"" + OneOf(FPlatforms) + "\"";
            if (Chance(10)) {
                Line(AOut, 5, platformOpen + "/>");
                continue;
            }
            Line(AOut, 5, platformOpen + ">");
            std::vector<std::string> children = {"RemoteDir", "RemoteName", "Overwrite", "Enabled",
                                                 "Operation"};
            // Shuffling and then keeping Pick(6) children gives zero to five of the five children
            // in a random order. This includes Operation, which TPlatformSpec cannot set.
            std::shuffle(children.begin(), children.end(), FRandom);
            children.resize(static_cast<size_t>(Pick(6)));
            for (const std::string& child : children) {
                // Form 0 is self-closing, form 1 is an empty pair, form 2 has a space in its end
                // tag, and forms 3 to 7 hold a plain value.
                const int form = Pick(8);
                if (form == 0)
                    Line(AOut, 6, "<" + child + "/>");
                else if (form == 1)
                    Line(AOut, 6, "<" + child + "></" + child + ">");
                else if (form == 2)
                    Line(AOut, 6, "<" + child + ">" + OneOf(FValues) + "</" + child + " >");
                else
                    Line(AOut, 6, "<" + child + ">" + OneOf(FValues) + "</" + child + ">");
            }
            if (Chance(10))
                Line(AOut, 6, "<!-- note -->");
            Line(AOut, 5, "</Platform>");
        }
        // One DeployFile end tag in ten has a tab before '>'.
        Line(AOut, 4, Chance(10) ? "</DeployFile\t>" : "</DeployFile>");
    }

    // Maps the one escaped name to the text a list uses for it: "R&amp;D.txt" becomes "R&D.txt".
    // Every other name is returned as it is.
    static std::vector<std::string> FExistingUnescaped(const std::string& AName) {
        return {AName == "R&amp;D.txt" ? "R&D.txt" : AName};
    }

    std::mt19937 FRandom;
    std::string FLineBreak, FUnit;
    // The empty name gives entries with LocalName="". Names may repeat across entries, so a
    // project can hold duplicates.
    const std::vector<std::string> FExistingNames = {"a.txt", "b.txt", "lib\\c.so", "R&amp;D.txt",
                                                     ""};
    const std::vector<std::string> FNewNames = {"new.txt", "sdk\\res\\values\\x.xml", "R&D <2>.a",
                                                "a.txt", "\"quoted\".txt"};
    const std::vector<std::string> FPlatforms = {"Android", "Android64", "iOSDevice64", "Win32"};
    // "R&amp;D" is written into element text as an entity, but a list uses it as literal text, so
    // the list's value differs from what the file decodes it to.
    const std::vector<std::string> FValues = {"res\\", "",        "a.txt", "False",
                                              "True",  "R&amp;D", "x y"};
};

TEST(DeploySectionSplice, GeneratedProjectsGiveTheDocumentWaysBytes) {
    int spliced = 0, modified = 0;
    const int runs = 400;
    for (int run = 0; run < runs; ++run) {
        // A new generator for each run resets the random sequence to that run's seed.
        TGenerator generate(static_cast<unsigned>(run));
        std::vector<std::string> localNames;
        const std::string bytes = generate.Project(localNames);
        TDeployFileList list;
        generate.List(localNames, list);
        // The trace holds the seed and the whole generated project, so a failure shows the bytes
        // that caused it.
        SCOPED_TRACE("seed " + std::to_string(run) + "\n" + bytes);
        const TBothWays both = EditBothWays(bytes, list, "generated.dproj");
        spliced += both.Spliced.has_value();
        modified += both.ByDocument.Modified;
        // HasFailure covers every failure so far in this test. Stopping at the first failing run
        // keeps the output to one project and leaves the counts below short of their thresholds.
        if (::testing::Test::HasFailure())
            break;
    }
    // Projects laid out like these are the splice's to take; only a handful may fall back.
    EXPECT_GE(spliced, runs * 9 / 10);
    // At least half the runs must change the file, so the comparison is not made mostly on
    // unmodified saves.
    EXPECT_GE(modified, runs / 2);
}

// The save fetches each list entry several entries before it saves it: lists far longer than
// that, naming entries out of order, again soon after and again much later, with gaps, must
// still come out as the document way writes them.
TEST(DeploySectionSplice, LongListsGiveTheDocumentWaysBytes) {
    // Forty existing entries, far more than the number of entries the save fetches ahead of the
    // one it is saving.
    const int existing = 40;
    // Entry 7's name holds '&'. The project writes it as "R&amp;D7.so", and the list uses the
    // plain text.
    auto nameOf = [](int AIndex) {
        return AIndex == 7 ? std::string("lib\\R&D7.so")
                           : "lib\\f" + std::to_string(AIndex) + ".so";
    };
    std::vector<std::string> section = {"            <Deployment Version=\"3\">"};
    for (int i = 0; i < existing; ++i) {
        // A DeployClass before entry 20 puts a child that is not an entry among the entries.
        if (i == 20)
            section.push_back("                <DeployClass Name=\"AndroidClasses\"/>");
        section.push_back("                <DeployFile LocalName=\"" +
                          (i == 7 ? std::string("lib\\R&amp;D7.so") : nameOf(i)) +
                          "\" Class=\"File\">");
        // Odd entries have a second platform.
        for (const std::string platform : {"Android64", "Android"}) {
            // For even i the loop stops before Android, so those entries keep only their Android64
            // platform.
            if (platform == "Android" && i % 2 == 0)
                break;
            section.push_back("                    <Platform Name=\"" + platform + "\">");
            section.push_back("                        <RemoteDir>lib\\</RemoteDir>");
            section.push_back("                        <RemoteName>f" + std::to_string(i) +
                              ".so</RemoteName>");
            section.push_back("                        <Overwrite>True</Overwrite>");
            section.push_back("                    </Platform>");
        }
        section.push_back("                </DeployFile>");
    }
    section.push_back("            </Deployment>");
    const std::string bytes = Project(section);

    auto entry = [](const std::string& ALocalName, const std::string& ARemoteDir,
                    const std::string& AOverwrite) {
        // Each spec has one Android64 platform with RemoteName "x.so", which differs from every
        // existing RemoteName f<i>.so, so each update changes its entry.
        return TEntrySpec{ALocalName, {{"Android64", ARemoteDir, "x.so", AOverwrite, ""}}};
    };
    std::vector<TEntrySpec> specs;
    specs.push_back(entry(nameOf(existing - 1), "lib\\", "False")); // the last one, first
    // Every existing entry is named in order, with Overwrite alternating. Every third index also
    // adds a new entry, from new\n0.txt to new\n39.txt, fourteen in all.
    for (int i = 0; i < existing; ++i) {
        specs.push_back(entry(nameOf(i), "lib\\", i % 2 ? "False" : "True"));
        if (i % 3 == 0)
            specs.push_back(entry("new\\n" + std::to_string(i) + ".txt", "assets\\", "True"));
        if (i == 9) // named again at once
            specs.push_back(entry("new\\n9.txt", "other\\", "False"));
    }
    // These three name entries again long after their first mention: a new one, an existing one
    // and the escaped one.
    specs.push_back(entry("new\\n3.txt", "late\\", "False"));
    specs.push_back(entry(nameOf(5), "late\\", "True"));
    specs.push_back(entry(nameOf(7), "late\\", "False"));

    TDeployFileList list;
    // A null item is inserted before the specs at index 10 and 35, so the list has gaps that both
    // ways must get past alike. The list holds 59 specs in all.
    for (size_t i = 0; i < specs.size(); ++i) {
        if (i % 25 == 10)
            list.Add(static_cast<TObject*>(nullptr));
        Fill(list, {specs[i]});
    }
    const TBothWays both = EditBothWays(bytes, list, "long.dproj");
    EXPECT_TRUE(both.Spliced.has_value());
    EXPECT_TRUE(both.ByDocument.Modified);
}

// The save goes through TProjectConfig, must write the bytes both ways agree on, and must then
// leave an unchanged file untouched.
TEST(DeploySectionSplice, SaveWritesTheSplicedBytesAndOnlyWhenTheyDiffer) {
    test::TMessageRecorder messages;
    TempDir dir;
    const std::string path = dir.File("App.dproj");
    const std::string original =
        ReadBytes(fs::path(VELTOSDK_FIXTURES_DIR) / "projects" / "DemoApp.dproj");
    WriteBytes(path, original);
    TDeployFileList list;
    // The third list from ListsFor changes the fixture's existing entry and adds new ones, so the
    // first save must modify the file.
    Fill(list, ListsFor("Android64\\Debug\\libDemoApp.so")[2]);
    // The expected bytes come from the original bytes before anything is saved, and the splice
    // must have taken this fixture.
    const TBothWays expected = EditBothWays(original, list, path);
    ASSERT_TRUE(expected.Spliced.has_value());

    TProjectConfig config;
    ASSERT_TRUE(config.SaveDeployFileListToProject(list, path));
    EXPECT_EQ(ReadBytes(path), expected.ByDocument.Bytes);
    // The second run changes nothing and writes nothing.
    const auto written = fs::last_write_time(path);
    int syncs = 0;
    // SetFileSyncHook returns the hook it replaces, so the old hook can be put back afterwards.
    // The new one counts each sync the save asks for.
    const TFileSyncHook saved = SetFileSyncHook([&](const std::string&) {
        ++syncs;
        return 0;
    });
    EXPECT_TRUE(config.SaveDeployFileListToProject(list, path));
    SetFileSyncHook(saved);
    // No sync and the same write time show that the second save wrote nothing.
    EXPECT_EQ(syncs, 0);
    EXPECT_EQ(fs::last_write_time(path), written);
    // The recorder saw no message box during either save.
    EXPECT_TRUE(messages.Boxes.empty());
}

// A RemoteDir that holds an element instead of text makes the save raise EXMLDocError, and the
// file keeps its bytes.
TEST(DeploySectionSplice, ValueHoldingElementsStillRaisesAndLeavesTheFile) {
    test::TMessageRecorder messages;
    TempDir dir;
    const std::string path = dir.File("App.dproj");
    const std::string bytes = Project(
        {"            <Deployment Version=\"3\">",
         "                <DeployFile LocalName=\"a.txt\">",
         "                    <Platform Name=\"Android\">",
         "                        <RemoteDir><b/></RemoteDir>", "                    </Platform>",
         "                </DeployFile>", "            </Deployment>"});
    WriteBytes(path, bytes);
    TDeployFileList list;
    Fill(list, {{"a.txt", {{"Android", "res\\", "a.txt", "False", ""}}}});
    TProjectConfig config;
    EXPECT_THROW(config.SaveDeployFileListToProject(list, path), EXMLDocError);
    EXPECT_EQ(ReadBytes(path), bytes);
}

// In Scan mode, Source() holds the loaded text without the BOM, and SourceOffset maps a pointer
// into that text back to its offset.
TEST(DeploySectionSplice, DocumentLoadedForScanningHasNoFormattingAndCannotBeSaved) {
    const std::string bytes = "\xEF\xBB\xBF<a>\r\n  <b x=\"1\">t</b>\r\n</a>";
    TXMLDocument doc;
    doc.LoadFromBytes(bytes, "scan.xml", TXMLDocument::TLoadMode::Scan);
    EXPECT_EQ(doc.Source(), bytes.substr(3));
    // The whitespace text around b is not a child, so the root element has only one.
    EXPECT_EQ(XMLChildCount(doc.DocumentElement()), 1);
    TXMLNode b = doc.DocumentElement().first_child();
    // Offsets point at the first character of a value: the attribute's "1" and the text "t".
    EXPECT_EQ(doc.SourceOffset(b.attribute("x").value()), doc.Source().find("1\""));
    EXPECT_EQ(doc.SourceOffset(b.first_child().value()), doc.Source().find("t<"));
    // A pointer into the caller's bytes, which are not Source(), maps to npos.
    EXPECT_EQ(doc.SourceOffset(bytes.data()), std::string::npos);
    // A scanned document has no formatting to write back, so both save forms raise EXMLDocError.
    EXPECT_THROW(doc.SaveToBytes(), EXMLDocError);
    EXPECT_THROW(doc.SaveToString(), EXMLDocError);
}

} // namespace
} // namespace velto
