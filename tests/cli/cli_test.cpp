// veltosdk as a build machine runs it: the built program on copies of the fixtures, its
// standard output, standard error and exit code read back.

#include <filesystem>
#include <map>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/android_tools.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::RunCli;
using test::TCliRun;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// VELTOSDK_FIXTURES_DIR is set when the tests are built; the tests only copy from it, so every run
// works on its own copies.
const fs::path Fixtures = VELTOSDK_FIXTURES_DIR;


#ifdef _WIN32
// Windows has no patch program: the unified diff APatch applied below ARoot here, file by file
// and hunk by hunk. False when a context or removed line does not match the file.
bool ApplyPatch(const fs::path& ARoot, const std::string& APatch) {
    // The patch is split into lines without their line breaks. Because the loop stops at the end
    // of the text, a final line break adds no empty line.
    std::vector<std::string> lines;
    for (size_t start = 0; start < APatch.size();) {
        const size_t end = APatch.find('\n', start);
        lines.push_back(APatch.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? APatch.size() : end + 1;
    }
    // The target file is split keeping each line's break, and any carriage return before it.
    // Joining the parts gives the file back byte for byte, and a last line without a break stays
    // as it is.
    auto splitKeepingEnds = [](const std::string& AText) {
        std::vector<std::string> parts;
        for (size_t start = 0; start < AText.size();) {
            const size_t end = AText.find('\n', start);
            const size_t next = end == std::string::npos ? AText.size() : end + 1;
            parts.push_back(AText.substr(start, next - start));
            start = next;
        }
        return parts;
    };
    // Only a "--- " line directly followed by a "+++ " line starts a file; any other line between
    // files, such as a diff command line, is skipped.
    for (size_t i = 0; i + 1 < lines.size();) {
        if (lines[i].rfind("--- ", 0) != 0 || lines[i + 1].rfind("+++ ", 0) != 0) {
            ++i;
            continue;
        }
        // Paths look like "a/MobileApp.dproj" and "b/MobileApp.dproj"; substr(2) drops that first
        // component, as patch -p1 does.
        const std::string from = lines[i].substr(4), to = lines[i + 1].substr(4);
        i += 2;
        // A file created by the patch starts empty.
        const std::vector<std::string> old =
            from == "/dev/null" ? std::vector<std::string>{}
                                : splitKeepingEnds(ReadBytes(ARoot / from.substr(2)));
        std::string result;
        // at is the zero-based index of the next old line to use, while hunk headers count lines
        // from 1.
        size_t at = 0;
        while (i < lines.size() && lines[i].rfind("@@ -", 0) == 0) {
            // "@@ -start,count +start,count @@" (a count of 1 may be left out): the counts say
            // where the hunk ends.
            std::smatch header;
            if (!std::regex_search(lines[i], header,
                                   std::regex("^@@ -([0-9]+)(,([0-9]+))? \\+[0-9]+(,([0-9]+))? @@")))
                return false;
            // For "@@ -3 +3,2 @@", oldStart is 3, oldCount is 1 and newCount is 2.
            const size_t oldStart = std::stoul(header[1]);
            size_t oldCount = header[3].matched ? std::stoul(header[3]) : 1;
            size_t newCount = header[5].matched ? std::stoul(header[5]) : 1;
            // Old lines before the hunk are copied unchanged: for oldStart 5, old[0] to old[3] are
            // copied and at stops at 4, the fifth line. A new file's hunk starts at 0 and copies
            // nothing.
            while (at + 1 < oldStart && at < old.size())
                result += old[at++];
            // The hunk goes on while either count has lines left, and after that only over "\"
            // marker lines, so the next hunk header or file header ends it.
            for (++i; i < lines.size() && (oldCount > 0 || newCount > 0 ||
                                           lines[i].rfind("\\", 0) == 0);
                 ++i) {
                // An empty patch line is taken as an empty context line.
                const char kind = lines[i].empty() ? ' ' : lines[i][0];
                if (kind == '\\')
                    continue;
                // Each context or removed line uses one old count, and each context or added line
                // one new count. The test is made before the decrement, so a line beyond its count
                // makes the patch fail to match.
                if (kind != '+' && oldCount-- == 0)
                    return false;
                if (kind != '-' && newCount-- == 0)
                    return false;
                // "\ No newline at end of file" after a line: it has no line break.
                const bool last = i + 1 < lines.size() && lines[i + 1].rfind("\\", 0) == 0;
                const std::string text = lines[i].substr(1) + (last ? "" : "\n");
                // Context and removed lines must equal the old line byte for byte, including its
                // break. A patch that runs past the end of the old file is caught here too.
                if (kind != '+' && (at >= old.size() || old[at++] != text))
                    return false;
                if (kind != '-')
                    result += text;
            }
        }
        // The rest of the old file after the last hunk is kept.
        while (at < old.size())
            result += old[at++];
        // A file deleted by the patch is removed; otherwise the result goes to the new path, which
        // may differ from the old one.
        if (to == "/dev/null")
            fs::remove(ARoot / from.substr(2));
        else
            WriteBytes(ARoot / to.substr(2), result);
    }
    return true;
}
#endif

// Every file below ARoot with its bytes, by relative path.
std::map<std::string, std::string> Snapshot(const fs::path& ARoot) {
    // Keys are relative, with '/' separators from generic_string, so that snapshots of two
    // different folders compare entry by entry and paths read the same on every platform.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(ARoot))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), ARoot).generic_string()] = ReadBytes(entry.path());
    return files;
}

// The paths whose bytes differ between two snapshots, or that only one has; empty when equal.
std::string Differences(const std::map<std::string, std::string>& A,
                        const std::map<std::string, std::string>& B) {
    // std::map keeps both sides sorted, so the report lists paths in order. Those of A that differ
    // or are missing from B come first, then those only in B; a path that differs is named once.
    std::string out;
    for (const auto& [path, bytes] : A)
        if (!B.count(path) || B.at(path) != bytes)
            out += path + (B.count(path) ? " differs\n" : " only before\n");
    for (const auto& [path, bytes] : B)
        if (!A.count(path))
            out += path + " only after\n";
    return out;
}

// The registry store that MakeProject starts with: an export holding one iOS SDK entry. Tests
// compare the store with it to see whether a run registered anything.
const std::string IOSStore =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs\\iPhoneOS17.0.sdk]\r\n"
    "\"PathCount\"=dword:00000000\r\n\r\n";

// A configuration with every kind of entry: an SDK resource folder that the run renames, a
// file rule, a jar, manifest and plist entries with variables, linker options.
const std::string PayConfig =
    "LastProjectFilePath=\r\n-=\r\n--=\r\n---=\r\nIOSLinkerOptions=-framework PassKit\r\n"
    "[DeployConfigList 0]\r\nPlatform=Android\r\nLocalDir=sdk\\pay\\res\\\r\nRemoteDir=res\\\r\n"
    "[DeployConfigList "
    "1]\r\nPlatform=iOSDevice64\r\nLocalDir=sdk\\pay\\pay.bundle\r\nRemoteDir=.\\\r\n"
    "[AndroidJar]\r\n0=sdk\\pay\\pay.jar\r\n"
    "[AndroidVariable]\r\nName0=$(PayScheme)\r\nValue0=payfromini\r\nDesc0=\r\n"
    "Name1=$(PackageName)\r\nValue1=com.example.ini\r\nDesc1=\r\n"
    "[AndroidUsersPermissions]\r\n"
    "0=<permission android:name=\"$(PackageName).permission.PAY\" />\r\n"
    "1=<uses-permission android:name=\"android.permission.INTERNET\" />\r\n"
    "[AndroidApplicationChildNodes]\r\n"
    "0=<meta-data android:name=\"pay.key\" android:value=\"$(ApiKey)\" />\r\n"
    "[IOSPlistRootNodes]\r\n0=<key>CFBundleURLTypes</key>\r\n"
    "1=<array><dict><key>CFBundleURLSchemes</key>\r\n"
    "2=<array><string>$(PayScheme)</string></array></dict></array>\r\n";

// Each test gets its own temporary folder, and the program's registry store and log folder are
// pointed into it through VELTOSDK_REGISTRY and VELTOSDK_LOG_DIR.
struct CliFixture : ::testing::Test {
    TempDir Dir;
    // Members are initialised in declaration order, so Dir exists before Store is built from it,
    // and Store exists before Registry reads it.
    fs::path Store = Dir.Path() / "store" / "HKCU.reg";
    ScopedEnv Registry{"VELTOSDK_REGISTRY", Store.c_str()};
    ScopedEnv Logs{"VELTOSDK_LOG_DIR", (Dir.Path() / "log").c_str()};

    // A project folder with the pay SDK below it, and the configuration beside the folder.
    fs::path MakeProject(const std::string& AName) {
        // The pay SDK is laid out as PayConfig's entries name it: a res folder for the Android
        // resource rule, a bundle for the iOS rule, and the jar.
        const fs::path root = Dir.Path() / AName;
        fs::create_directories(root / "sdk" / "pay" / "res" / "values");
        fs::copy_file(Fixtures / "projects" / "MobileApp.dproj", root / "MobileApp.dproj");
        WriteBytes(root / "sdk" / "pay" / "res" / "values" / "strings.xml",
                   "<resources>\r\n  <string name=\"pay\">Pay</string>\r\n</resources>\r\n");
        WriteBytes(root / "sdk" / "pay" / "pay.bundle", "bundle");
        // Built with an explicit length of 6 so that the embedded zero bytes are kept; a plain
        // literal would stop at the first one.
        WriteBytes(root / "sdk" / "pay" / "pay.jar", std::string("PK\3\4\0\0", 6));
        // Pay.ini sits beside the project folder, which is why the runs name it "../Pay.ini" from
        // inside the project.
        WriteBytes(Dir.Path() / "Pay.ini", PayConfig);
        fs::create_directories(Store.parent_path());
        // The store is written only when absent, so a second project made in the same test shares
        // the store with the first, including anything a run wrote into it.
        if (!fs::exists(Store))
            WriteBytes(Store, IOSStore);
        return root;
    }
};

TEST_F(CliFixture, HelpOfEveryCommandShowsItsUsageAndTheExitCodes) {
    // An empty command stands for the help of veltosdk itself.
    for (const std::string command :
         {"", "apply", "bundles", "preview", "check", "rjar", "doctor"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args;
        if (!command.empty())
            args.push_back(command);
        args.push_back("--help");
        const TCliRun run = RunCli(args, Dir.Path());
        EXPECT_EQ(run.ExitCode, 0);
        // Each help names its own command, for example "Usage: veltosdk apply", and every help
        // lists the exit codes.
        EXPECT_NE(run.Out.find("Usage: veltosdk" + (command.empty() ? "" : " " + command)),
                  std::string::npos)
            << run.Out;
        EXPECT_NE(run.Out.find("Exit codes: 0 done"), std::string::npos) << run.Out;
    }
    const TCliRun version = RunCli({"--version"}, Dir.Path());
    // regex_match needs the whole output to match, so the version must be the only line printed.
    EXPECT_TRUE(std::regex_match(version.Out, std::regex("veltosdk [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.Out;
    // No project was made in this test, so the store can only exist if help or version wrote it.
    EXPECT_FALSE(fs::exists(Store));
}

TEST_F(CliFixture, BadUsageAndMissingOrMalformedInputsExitWithTwoAndNameTheCulprit) {
    const fs::path root = MakeProject("p");
    // An unclosed PropertyGroup makes the project malformed XML.
    WriteBytes(root / "Broken.dproj", "<Project><PropertyGroup></Project>");
    // Relative arguments are resolved against the working directory Dir.Path(), so the expected
    // messages name the missing files by their full paths.
    const std::string ini = (Dir.Path() / "Pay.ini").string();
    const std::string project = (root / "MobileApp.dproj").string();
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{}, "A subcommand is required"},
        {{"apply", ini}, "PROJECT is required"},
        {{"--lang", "fr", "check", ini}, "--lang"},
        {{"apply", "missing.ini", project},
         "configuration file '" + (Dir.Path() / "missing.ini").string() + "' does not exist"},
        {{"apply", ini, "p/Missing.dproj"},
         "project file '" + (root / "Missing.dproj").string() + "' does not exist"},
        {{"apply", ini, "p/Broken.dproj"}, "EXMLParseError: "},
        {{"apply", ini, project, "--var", "NoEquals"}, "--var 'NoEquals': expected NAME=VALUE"},
        {{"bundles", project},
         "enabled-SDK list '" + (root / "MobileApp.VeltoSDKConfig").string() + "' does not exist"},
        {{"preview", ini, "p"}, "'" + root.string() + "' is a folder"},
        {{"rjar", "p/Missing.dproj"}, "Missing.dproj' does not exist"},
    };
    // Taken after MakeProject so that only what the refused runs might write is compared.
    const auto before = Snapshot(Dir.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const TCliRun run = RunCli(c.Args, Dir.Path());
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
    }
    // Run again on its own because the table only checks the error kind; the message must also
    // name the broken file.
    const TCliRun broken = RunCli({"apply", ini, "p/Broken.dproj"}, Dir.Path());
    EXPECT_NE(broken.Err.find("Broken.dproj"), std::string::npos) << broken.Err;
    EXPECT_EQ(Differences(Snapshot(Dir.Path()), before), "") << "a refused run writes nothing";
}

TEST_F(CliFixture, DryRunChangesNothingAndItsDiffPatchesToWhatARealRunWrites) {
    // The dry folder is never written by a run and is only patched later; the real folder receives
    // the real runs.
    const fs::path dry = MakeProject("dry");
    const fs::path real = MakeProject("real");
    const std::vector<std::string> common = {"--var", "PayScheme=scheme-from-cli", "--var",
                                             "ApiKey=k3y"};
    // Each run works from inside its project folder, naming the project by file name and the
    // configuration beside the folder as "../Pay.ini"; the shared variables come last.
    auto args = [&](const fs::path& AProject, std::vector<std::string> AOptions) {
        std::vector<std::string> all = {"--lang", "en", "apply", "../Pay.ini",
                                        (AProject / "MobileApp.dproj").filename().string()};
        all.insert(all.end(), AOptions.begin(), AOptions.end());
        all.insert(all.end(), common.begin(), common.end());
        return all;
    };

    const auto tree = Snapshot(dry);
    const std::string store = ReadBytes(Store);
    // --diff prints a unified diff of every file the run writes or would write.
    const TCliRun preview = RunCli(args(dry, {"--dry-run", "--diff"}), dry);
    ASSERT_EQ(preview.ExitCode, 0) << preview.Err;
    EXPECT_EQ(Differences(Snapshot(dry), tree), "");
    EXPECT_TRUE(ReadBytes(Store) == store) << "the registry store is untouched";
    // The diff paths carry a/ and b/ prefixes relative to the project folder, which is what lets
    // the same diff be applied to the dry folder.
    EXPECT_NE(preview.Out.find("--- a/MobileApp.dproj\n+++ b/MobileApp.dproj\n"), std::string::npos)
        << preview.Out;
    EXPECT_NE(preview.Out.find("+++ b/AndroidManifest.template.xml"), std::string::npos);
    EXPECT_NE(preview.Out.find("scheme-from-cli"), std::string::npos);
    // The summary goes to standard error, so standard output is nothing but the patch.
    EXPECT_NE(preview.Err.find("Dry run: nothing was written."), std::string::npos) << preview.Err;
    EXPECT_NE(preview.Err.find("registry"), std::string::npos) << preview.Err;

    const TCliRun applied = RunCli(args(real, {"--diff"}), real);
    ASSERT_EQ(applied.ExitCode, 0) << applied.Err;
    // Both runs use the same relative names, so the two diffs can be compared byte for byte even
    // though the folders differ.
    EXPECT_EQ(applied.Out, preview.Out) << "a real run's diff is the dry run's";
    EXPECT_NE(ReadBytes(Store), store) << "the real run registered the iOS frameworks";

#ifdef _WIN32
    // Applying the dry run's diff to the untouched dry folder must produce exactly what the real
    // run wrote.
    ASSERT_TRUE(ApplyPatch(dry, preview.Out)) << preview.Out;
#else
    WriteBytes(Dir.Path() / "dry.patch", preview.Out);
    // -p1 strips the a/ and b/ prefixes, -E removes files the patch leaves empty, and -s silences
    // patch.
    const std::string patch = "cd '" + dry.string() + "' && patch -s -p1 -E < ../dry.patch";
    ASSERT_EQ(std::system(patch.c_str()), 0);
#endif
    // Equal trees show that the diff covered every file the real run wrote.
    EXPECT_EQ(Differences(Snapshot(dry), Snapshot(real)), "");

    // The second run deploys the renamed resource file under its new remote name; after that
    // a run has nothing to do and writes nothing.
    ASSERT_EQ(RunCli(args(real, {}), real).ExitCode, 0);
    const auto after = Snapshot(real);
    const TCliRun again = RunCli(args(real, {}), real);
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
    EXPECT_NE(again.Out.find("Nothing to change; no file was written."), std::string::npos)
        << again.Out;
    EXPECT_EQ(Differences(Snapshot(real), after), "");
}

TEST_F(CliFixture, VariablesGivenForTheRunReachManifestAndPlistAndAreNeverSaved) {
    const fs::path root = MakeProject("p");
    // The configuration's bytes are kept to check that the run saves none of its variables into
    // it.
    const std::string ini = ReadBytes(Dir.Path() / "Pay.ini");
    // By full name, by bare name for $(NAME), and a new one the configuration only uses.
    const TCliRun run = RunCli({"apply", "../Pay.ini", "MobileApp.dproj", "--no-registry", "--var",
                                "$(PackageName)=com.cli.app", "--var", "PayScheme=cli-scheme",
                                "--var", "ApiKey=s3cret"},
                               root);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::string manifest = ReadBytes(root / "AndroidManifest.template.xml");
    EXPECT_NE(manifest.find("android:name=\"com.cli.app.permission.PAY\""), std::string::npos);
    EXPECT_NE(manifest.find("android:value=\"s3cret\""), std::string::npos);
    const std::string plist = ReadBytes(root / "info.plist.TemplateiOS.xml");
    EXPECT_NE(plist.find("<string>cli-scheme</string>"), std::string::npos) << plist;
    // The configuration's own PayScheme value is overridden by the one given for the run.
    EXPECT_EQ(plist.find("payfromini"), std::string::npos);
    EXPECT_EQ(ReadBytes(Dir.Path() / "Pay.ini"), ini);
    // The store is still byte for byte what MakeProject wrote.
    EXPECT_EQ(ReadBytes(Store), IOSStore) << "--no-registry leaves the IDE's SDKs alone";
}

TEST_F(CliFixture, AFailedStepExitsWithOneAndItsReasonOnStandardError) {
    const fs::path root = MakeProject("p");
    // No Deployment section: the second step fails, with the engine's message box.
    std::string project = ReadBytes(root / "MobileApp.dproj");
    // [^] matches any character, line breaks included, and the match is greedy, so everything from
    // the first <Deployment to the last </Deployment> is removed.
    project = std::regex_replace(project, std::regex("<Deployment[^]*</Deployment>"), "");
    WriteBytes(root / "MobileApp.dproj", project);
    // With and without --quiet the reason reaches standard error; --quiet only empties standard
    // output.
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        std::vector<std::string> args = {"--lang", "en", "apply", "../Pay.ini", "MobileApp.dproj"};
        if (quiet)
            args.insert(args.begin(), "--quiet");
        const TCliRun run = RunCli(args, root);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_NE(run.Err.find("Deployment node is not exist"), std::string::npos) << run.Err;
        if (quiet) {
            EXPECT_EQ(run.Out, "");
        }
    }
    // The failed runs leave the project exactly as the test wrote it.
    EXPECT_EQ(ReadBytes(root / "MobileApp.dproj"), project);
}

TEST_F(CliFixture, BundlesWritesTheListAndAppliesEveryBundleInIt) {
    const fs::path root = MakeProject("p");
    fs::copy(Fixtures / "bundles" / "PaySDK", root / "PaySDK", fs::copy_options::recursive);
    // --set writes the enabled-SDK list beside the project as JSON.
    const TCliRun set = RunCli({"bundles", "MobileApp.dproj", "--set", "PaySDK"}, root);
    ASSERT_EQ(set.ExitCode, 0) << set.Err;
    const auto list = nlohmann::json::parse(ReadBytes(root / "MobileApp.VeltoSDKConfig"));
    EXPECT_EQ(list["enabled_sdks"], nlohmann::json::array({"PaySDK"}));

    const std::string before = ReadBytes(root / "MobileApp.dproj");
    // A dry run of the bundles neither changes the project nor creates the manifest template.
    const TCliRun dry = RunCli({"bundles", "MobileApp.dproj", "--dry-run", "--no-registry"}, root);
    EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
    EXPECT_EQ(ReadBytes(root / "MobileApp.dproj"), before);
    EXPECT_FALSE(fs::exists(root / "AndroidManifest.template.xml"));

    const TCliRun run = RunCli({"bundles", "MobileApp.dproj", "--var", "PayScheme=cli"}, root);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The real run deploys the bundle's files below its own folder and passes the run's variable
    // into the plist.
    EXPECT_NE(ReadBytes(root / "MobileApp.dproj").find("PaySDK\\assets\\pay.bundle"),
              std::string::npos);
    EXPECT_NE(ReadBytes(root / "info.plist.TemplateiOS.xml").find("<string>cli</string>"),
              std::string::npos);

    // A listed folder that is missing is the caller's input to fix.
    ASSERT_EQ(RunCli({"bundles", "MobileApp.dproj", "--set", "PaySDK", "NoSuchSDK"}, root).ExitCode,
              0);
    // --set accepted the missing folder; only applying the list refuses it, with exit code 2 and
    // the folder's full path.
    const TCliRun missing = RunCli({"bundles", "MobileApp.dproj"}, root);
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_NE(missing.Err.find((root / "NoSuchSDK").string()), std::string::npos) << missing.Err;
}

TEST_F(CliFixture, PreviewShowsTheEntriesAsATableOrJSONAndRenamesNothing) {
    const fs::path root = MakeProject("p");
    const auto tree = Snapshot(root);
    const TCliRun table =
        RunCli({"--lang", "en", "preview", "../Pay.ini", "MobileApp.dproj"}, root);
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
    // The single Android rule appears once for Android and once for Android64. The resource file
    // shows the name the run would give it, strings_pay.xml, while its remote name stays
    // strings.xml.
    EXPECT_EQ(table.Out,
              "Local file                          Platform     Remote dir   Remote name\n"
              "sdk\\pay\\res\\values\\strings_pay.xml  Android      res\\values\\  strings.xml\n"
              "sdk\\pay\\res\\values\\strings_pay.xml  Android64    res\\values\\  strings.xml\n"
              "sdk\\pay\\pay.bundle                  iOSDevice64  .\\           pay.bundle\n");
    EXPECT_EQ(Differences(Snapshot(root), tree), "") << "the resource file keeps its name";

    // --platform narrows the rows to one platform, given here in lower case as android64; Enabled
    // is a JSON string, not a boolean.
    const TCliRun json = RunCli(
        {"preview", "../Pay.ini", "MobileApp.dproj", "--json", "--platform", "android64"}, root);
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    const auto rows = nlohmann::json::parse(json.Out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Platform"], "Android64");
    EXPECT_EQ(rows[0]["RemoteDir"], "res\\values\\");
    EXPECT_EQ(rows[0]["Enabled"], "true");

    // A rule whose files are missing is a problem, named on standard error.
    fs::remove(root / "sdk" / "pay" / "pay.bundle");
    // A missing file makes preview exit with 1 and name the file by its full path.
    const TCliRun missing =
        RunCli({"--lang", "en", "preview", "../Pay.ini", "MobileApp.dproj"}, root);
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_NE(
        missing.Err.find("File is not exist:" + (root / "sdk" / "pay" / "pay.bundle").string()),
        std::string::npos)
        << missing.Err;
}

TEST_F(CliFixture, CheckReportsEachProblemWithItsKey) {
    const fs::path root = MakeProject("p");
    // Every case starts with head, which defines $(Scheme), so only the variables a case adds or
    // lacks matter.
    const std::string head = "[AndroidVariable]\r\nName0=$(Scheme)\r\nValue0=demo\r\n";
    const struct {
        std::string Ini;
        std::vector<std::string> Options;
        std::vector<std::string> Problems; // empty: the configuration passes
    } cases[] = {
        {head + "[AndroidUsersPermissions]\r\n0=<uses-permission android:name=\"x\" />\r\n"
                "[IOSPlistRootNodes]\r\n0=<key>A</key><string>$(Scheme)</string>\r\n",
         {},
         {}},
        // An element may span entries, as long as it is closed.
        {head + "[AndroidApplicationChildNodes]\r\n0=<activity android:name=\"a\">\r\n"
                "1=<intent-filter />\r\n2=</activity>\r\n",
         {},
         {}},
        {head + "[AndroidApplicationChildNodes]\r\n0=<activity android:name=\"a\" />\r\n"
                "3=<service android:name=\"b\">\r\n",
         {},
         {"[AndroidApplicationChildNodes] 3: is not well-formed XML after variable substitution"}},
        {head + "[AndroidUsersPermissions]\r\n0=<uses-permission android:name=\"a\" /\r\n",
         {},
         {"[AndroidUsersPermissions] 0: is not well-formed XML"}},
        {head + "[IOSPlistRootNodes]\r\n0=<key>A</key>\r\n1=<string>$(Missing)</string>\r\n",
         {},
         {"[IOSPlistRootNodes] 1: $(Missing) is not defined"}},
        {head + "[IOSPlistRootNodes]\r\n0=<key>A</key>\r\n1=<string>$(Missing)</string>\r\n",
         {"--var", "Missing=given"},
         {}},
        {head + "[IOSPlistRootNodes]\r\n0=<key>A</key><string>a</string><key>B</key>\r\n",
         {},
         {"[IOSPlistRootNodes] 0: the last <key> has no value"}},
        {head + "[DeployConfigList "
                "0]\r\nPlatform=Android\r\nLocalDir=sdk\\pay\\res\\\r\nRemoteDir=res\\\r\n"
                "[DeployConfigList "
                "1]\r\nPlatform=Android\r\nLocalDir=sdk\\gone\\\r\nRemoteDir=res\\\r\n"
                "[AndroidJar]\r\n0=sdk\\pay\\pay.jar\r\n1=sdk\\missing.jar\r\n",
         {"--project", "p/MobileApp.dproj"},
         {"[DeployConfigList 1] LocalDir: does not exist: ", "[AndroidJar] 1: does not exist: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ini);
        // Each case overwrites the same Check.ini, so every problem is named against one path, and
        // the last case names its project relative to Dir.Path().
        WriteBytes(Dir.Path() / "Check.ini", c.Ini);
        std::vector<std::string> args = {"--lang", "en", "check", "Check.ini"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TCliRun run = RunCli(args, Dir.Path());
        EXPECT_EQ(run.ExitCode, c.Problems.empty() ? 0 : 1) << run.Out << run.Err;
        // A passing configuration prints exactly one line; a failing one prints one line per
        // problem, each beginning with the configuration's path and ": ".
        size_t lines = 0;
        for (char ch : run.Out)
            lines += ch == '\n';
        EXPECT_EQ(lines, c.Problems.empty() ? 1 : c.Problems.size()) << run.Out;
        for (const std::string& problem : c.Problems)
            EXPECT_NE(run.Out.find((Dir.Path() / "Check.ini").string() + ": " + problem),
                      std::string::npos)
                << run.Out;
    }
    // In Chinese too.
    WriteBytes(Dir.Path() / "Check.ini", "[IOSPlistRootNodes]\r\n0=<key>$(X)</key><string/>\r\n");
    // --lang zh reports the same kind of problem in Chinese.
    EXPECT_NE(RunCli({"--lang", "zh", "check", "Check.ini"}, Dir.Path()).Out.find("$(X) 未定义"),
              std::string::npos);
}

TEST_F(CliFixture, RJarAndDoctorTellWhatTheAndroidSettingsLack) {
    // The example project is copied into the temporary folder before any command runs on it.
    fs::copy(test::ExamplesDir() / "VeltoDemo", Dir.Path() / "VeltoDemo",
             fs::copy_options::recursive);
    // Only the store's folder is created, not the store itself, which is the first thing doctor
    // reports as missing.
    fs::create_directories(Store.parent_path());
    // A store without the IDE: doctor says what is missing and writes nothing.
    const TCliRun bare = RunCli({"--lang", "en", "doctor"}, Dir.Path());
    EXPECT_EQ(bare.ExitCode, 1);
    EXPECT_NE(bare.Out.find("missing registry store: " + Store.string()), std::string::npos)
        << bare.Out;
    EXPECT_NE(bare.Out.find("missing Android SDK settings of IDE version 21.0 -- fix: "),
              std::string::npos)
        << bare.Out;
    // Doctor reports without creating the store.
    EXPECT_FALSE(fs::exists(Store));

    // A store with the IDE's platform SDK key but an empty Default_Android value: rjar exits with
    // 1 and its Chinese message.
    WriteBytes(Store, "Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs]\r\n"
                      "\"Default_Android\"=\"\"\r\n\r\n");
    const TCliRun rjar = RunCli({"rjar", "VeltoDemo/VeltoDemo.dproj"}, Dir.Path());
    EXPECT_EQ(rjar.ExitCode, 1);
    EXPECT_EQ(rjar.Out, "Delphi的AndroidSDK配置有问题!\n");

    // The rest needs the real Android tools.
    if (!test::AndroidToolsInstalled())
        GTEST_SKIP() << "aapt and the JDK are installed by ./test";
    test::PrepareAndroidTools(Dir.Path(), Store.string());
    // --ide-version picks the IDE version whose settings doctor checks.
    const TCliRun ready = RunCli({"--lang", "en", "doctor", "--ide-version", "21.0"}, Dir.Path());
    // Every Android line is fine; only the iOS SDKs are missing from this store.
    EXPECT_EQ(ready.ExitCode, 1) << ready.Out;
    EXPECT_EQ(ready.Out.find("missing JDK"), std::string::npos) << ready.Out;
    // Each tool line begins with its status padded to eight columns.
    for (const char* tool : {"ok      javac: ", "ok      jar: ", "ok      aapt: ",
                             "ok      dx/d8: ", "ok      android.jar: ", "missing iOS SDKs: "})
        EXPECT_NE(ready.Out.find(tool), std::string::npos) << tool << "\n" << ready.Out;
}

} // namespace
} // namespace velto
