// veltosdk icons and launch as a build machine runs them: the built program on a copy of a
// project, the pictures it writes checked by the sizes in their PNG headers against the
// properties the project names them by.

#ifdef VELTOSDK_HAVE_PICTURES

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "common/platform/path.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::FileIdentityOf;
using test::ReadBytes;
using test::RunCli;
using test::TCliRun;
using test::ScopedEnv;
using test::TempDir;
using test::TFileIdentity;
using test::WriteBytes;

const fs::path Fixtures = VELTOSDK_FIXTURES_DIR;

// Every file below ARoot with its bytes and identity: a file replaced with the same bytes is a
// new file.
std::map<std::string, std::pair<std::string, TFileIdentity>> Snapshot(const fs::path& ARoot) {
    std::map<std::string, std::pair<std::string, TFileIdentity>> files;
    // Folders are walked but only regular files are recorded, so a folder that appears or goes
    // away with nothing in it leaves the snapshot unchanged.
    for (const auto& entry : fs::recursive_directory_iterator(ARoot)) {
        if (!entry.is_regular_file())
            continue;
        files[fs::relative(entry.path(), ARoot).generic_string()] = {ReadBytes(entry.path()),
                                                                     FileIdentityOf(entry.path())};
    }
    return files;
}

// Width and height from a PNG file's header; 0 x 0 when it is not a PNG.
std::pair<int, int> PngSize(const fs::path& APath) {
    // A missing file reads as empty bytes and so falls through to the 0 x 0 result below; a check
    // on it then reports a wrong size instead of throwing.
    const std::string bytes = fs::exists(APath) ? ReadBytes(APath) : std::string();
    // 24 bytes are the least that reach the end of the height field: 8 of signature, 4 of chunk
    // length, 4 of chunk type, 4 of width and 4 of height. PNG requires the first chunk to be
    // IHDR.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // Reads four bytes at AAt as a big-endian number, the byte order PNG uses; bytes 00 00 00 53
    // give ((0*256+0)*256+0)*256+0x53 = 83. The cast to unsigned char keeps bytes above 0x7F from
    // turning negative.
    const auto be32 = [&bytes](size_t AAt) {
        int value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = value * 256 + static_cast<unsigned char>(bytes[AAt + i]);
        return value;
    };
    // Width sits at offset 16 and height at offset 20, straight after the IHDR type.
    return {be32(16), be32(20)};
}

struct PicturesCommandTest : ::testing::Test {
    TempDir Dir;
    // Root is built from Dir, which works only because Dir is declared first and members are
    // initialised in declaration order.
    fs::path Root = Dir.Path() / "p";
    // Both variables point into the temporary folder for the fixture's lifetime, so the registry
    // file and the log of every run land inside Dir.
    ScopedEnv Registry{"VELTOSDK_REGISTRY", (Dir.Path() / "HKCU.reg").c_str()};
    ScopedEnv Logs{"VELTOSDK_LOG_DIR", (Dir.Path() / "log").c_str()};

    void SetUp() override {
        fs::create_directories(Root);
        // Only the project is copied into Root, so any other file found below Root later was
        // written by a command.
        fs::copy_file(Fixtures / "projects" / "MobileApp.dproj", Root / "MobileApp.dproj");
        // The pictures sit outside the project folder, as a designer's files would.
        fs::copy_file(Fixtures / "pictures" / "icon.png", Dir.Path() / "icon.png");
        fs::copy_file(Fixtures / "pictures" / "launch.png", Dir.Path() / "launch.png");
    }

    // Property name and value of every icon and launch property in the project.
    std::multimap<std::string, std::string> Properties() const {
        const std::string text = ReadBytes(Root / "MobileApp.dproj");
        // Captures the tag name and text of each element whose name starts with Android_, iPhone_
        // or iPad_; [^<]+ stops at the closing tag and skips empty elements. The multimap keeps a
        // property once for every group that holds it.
        static const std::regex property("<((?:Android|iPhone|iPad)_\\w+)>([^<]+)</");
        std::multimap<std::string, std::string> found;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), property);
             it != std::sregex_iterator(); ++it)
            found.emplace((*it)[1], (*it)[2]);
        return found;
    }

    // Every picture the properties name exists beside the project in the size its name gives.
    void ExpectPicturesOfProperties(const std::string& APrefixes) const {
        // The whole value must be digits, x or _, digits and .png: 83x83.png gives 83 by 83 and
        // 24_24.png gives 24 by 24, while a name such as 83.5x83.5.png fails the match below.
        static const std::regex name("(\\d+)[x_](\\d+)\\.png");
        int checked = 0;
        for (const auto& [property, value] : Properties()) {
            // APrefixes is a pattern searched anywhere in the name, so "Icon|Spotlight|Setting"
            // picks both iPhone_AppIcon57 and Android_NotificationIcon24.
            if (!std::regex_search(property, std::regex(APrefixes)))
                continue;
            std::smatch m;
            // ASSERT_TRUE returns from this void helper at the first value that does not fit,
            // leaving the later properties unchecked.
            ASSERT_TRUE(std::regex_match(value, m, name)) << property << " = " << value;
            // Each picture is looked up in Root, beside the project, whatever folder the source
            // picture came from.
            EXPECT_EQ(PngSize(Root / value), std::make_pair(std::stoi(m[1]), std::stoi(m[2])))
                << property << " = " << value;
            ++checked;
        }
        // Without this a pattern that matched no property would pass without checking anything.
        EXPECT_GT(checked, 0) << APrefixes;
    }
};

TEST_F(PicturesCommandTest, IconsAndLaunchWritePicturesSetPropertiesAndARerunWritesNothing) {
    // The run's working directory is Root, so ../icon.png resolves to the copy beside the project
    // folder.
    const TCliRun icons = RunCli({"--lang", "en", "icons", "MobileApp.dproj", "--picture",
                               "../icon.png", "--corner", "0.15"},
                              Root);
    ASSERT_EQ(icons.ExitCode, 0) << icons.Err;
    // The report must end with the project folder and a path delimiter, which places the pictures
    // beside the project and not beside the source picture.
    EXPECT_NE(icons.Out.find("60 of 60 pictures written to " + Root.string() + PathDelim),
              std::string::npos)
        << icons.Out;
    const auto properties = Properties();
    // Base Android; Base and Cfg_1 64-bit iOS devices and the simulator group.
    EXPECT_EQ(properties.count("Android_NotificationIcon24"), 1u);
    // Three, one for each of the groups named in the comment above.
    EXPECT_EQ(properties.count("iPhone_AppIcon57"), 3u);
    EXPECT_EQ(properties.find("Android_NotificationIcon24")->second, "24_24.png");
    // The property name keeps the fraction as _5, while the file it names is the whole-number
    // 83x83.png.
    EXPECT_EQ(properties.find("iPad_AppIcon83_5")->second, "83x83.png");
    ExpectPicturesOfProperties("Icon|Spotlight|Setting");
    // The fractional name is not one any checked property gives, so its header is checked
    // directly: 83 by 83.
    EXPECT_EQ(PngSize(Root / "83.5x83.5.png"), std::make_pair(83, 83));
    // Pictures are also written into subfolders below Root, not only as flat files beside the
    // project.
    EXPECT_EQ(PngSize(Root / "GetuiPushSDK/Android_2_10_2/res/drawable-xxhdpi/push.png"),
              std::make_pair(192, 192));
    // The Android property names 24_24.png, so a file spelled with x must not appear.
    EXPECT_FALSE(fs::exists(Root / "24x24.png"));

    // Launch runs once with the default colour and once with --color; the second is the run the
    // rerun below repeats, so that rerun must find nothing to change.
    for (const std::vector<std::string>& colour :
         {std::vector<std::string>{}, std::vector<std::string>{"--color", "FF00FF00"}}) {
        std::vector<std::string> args = {"--lang",          "en",        "launch",
                                         "MobileApp.dproj", "--picture", "../launch.png"};
        args.insert(args.end(), colour.begin(), colour.end());
        const TCliRun launch = RunCli(args, Root);
        ASSERT_EQ(launch.ExitCode, 0) << launch.Err;
        // Only the phrase is checked here, not a count of pictures.
        EXPECT_NE(launch.Out.find("pictures written to"), std::string::npos) << launch.Out;
    }
    EXPECT_EQ(Properties().find("iPhone_Launch2208")->second, "2208x1242.png");
    ExpectPicturesOfProperties("Splash|Launch");
    EXPECT_EQ(PngSize(Root / "1496x2048.png"), std::make_pair(1496, 2048));

    // The same runs again change no byte and replace no file.
    const auto before = Snapshot(Root);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--lang", "en", "icons", "MobileApp.dproj", "--picture",
                                   "../icon.png", "--corner", "0.15"},
          std::vector<std::string>{"--lang", "en", "launch", "MobileApp.dproj", "--picture",
                                   "../launch.png", "--color", "FF00FF00"}}) {
        const TCliRun again = RunCli(args, Root);
        EXPECT_EQ(again.ExitCode, 0) << again.Err;
        EXPECT_NE(again.Out.find("Nothing to change; no file was written"), std::string::npos)
            << again.Out;
    }
    // Identities are compared as well as bytes, so a file rewritten with identical content also
    // fails.
    EXPECT_TRUE(Snapshot(Root) == before);
}

TEST_F(PicturesCommandTest, BadInputsExitWithTwoNameTheFileAndWriteNothing) {
    // The PropertyGroup is never closed, so the project cannot be parsed; its case checks only
    // that the error names the file.
    WriteBytes(Root / "Broken.dproj", "<Project><PropertyGroup></Project>");
    // A file with a .png name but no picture in it, for the "cannot be read" case.
    WriteBytes(Dir.Path() / "notes.png", "not a picture");
    const std::string project = (Root / "MobileApp.dproj").string();
    // Each case pairs arguments with a fragment the error output must contain; paths in the
    // messages are absolute, resolved against Root as working directory, so ../none.png shows as
    // the file directly in Dir.
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"icons", "MobileApp.dproj"}, "--picture is required"},
        {{"icons", "MobileApp.dproj", "--picture", "../none.png"},
         "picture '" + (Dir.Path() / "none.png").string() + "' does not exist"},
        {{"launch", "MobileApp.dproj", "--picture", "../notes.png"},
         "picture '" + (Dir.Path() / "notes.png").string() + "' cannot be read"},
        {{"icons", "Missing.dproj", "--picture", "../icon.png"},
         "project file '" + (Root / "Missing.dproj").string() + "' does not exist"},
        {{"launch", "Broken.dproj", "--picture", "../launch.png"}, "Broken.dproj"},
        {{"launch", "MobileApp.dproj", "--picture", "../launch.png", "--color", "00FF00"},
         "--color '00FF00': expected eight hexadecimal digits FFRRGGBB"},
        {{"launch", "MobileApp.dproj", "--picture", "../launch.png", "--color", "FFGG0000"},
         "--color 'FFGG0000'"},
        {{"launch", "MobileApp.dproj", "--picture", "../launch.png", "--base-height", "0"},
         "--base-height"},
        {{"icons", "MobileApp.dproj", "--picture", "../icon.png", "--corner", "-1"}, "--corner"},
    };
    // All of Dir is snapshotted, the project folder, the pictures and the registry and log
    // locations alike, so a refused run may create nothing anywhere in it.
    const auto before = Snapshot(Dir.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const TCliRun run = RunCli(c.Args, Root);
        // Every refused input, whether an argument, a missing file or an unreadable file, exits
        // with 2.
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
    }
    EXPECT_TRUE(Snapshot(Dir.Path()) == before) << "a refused run writes nothing";
}

// A picture that cannot be written ends the run before the properties are set.
TEST_F(PicturesCommandTest, AnUnwritablePictureExitsWithThreeAndLeavesTheProjectAlone) {
    // Writing that picture fails because a folder already holds its path.
    fs::create_directories(Root / "640x960.png"); // a folder where the picture belongs
    const std::string project = ReadBytes(Root / "MobileApp.dproj");
    const TCliRun run =
        RunCli({"--lang", "en", "launch", "MobileApp.dproj", "--picture", "../launch.png"}, Root);
    // A failed write exits with 3, distinct from the 2 of refused input.
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_NE(run.Err.find("640x960.png"), std::string::npos) << run.Err;
    // Unchanged project bytes show the properties were never set.
    EXPECT_EQ(ReadBytes(Root / "MobileApp.dproj"), project);
}

TEST_F(PicturesCommandTest, HelpShowsUsageOptionsAndExitCodes) {
    // Each literal becomes a std::string, so the + concatenations below work.
    for (const std::string command : {"icons", "launch"}) {
        SCOPED_TRACE(command);
        // Help runs in Dir, where no project file exists.
        const TCliRun run = RunCli({command, "--help"}, Dir.Path());
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_NE(run.Out.find("Usage: veltosdk " + command + " [OPTIONS] PROJECT"),
                  std::string::npos)
            << run.Out;
        EXPECT_NE(run.Out.find("--picture"), std::string::npos) << run.Out;
        // Each command's help names its own extra option.
        EXPECT_NE(run.Out.find(command == "icons" ? "--corner" : "--color"), std::string::npos);
        EXPECT_NE(run.Out.find("Exit codes: 0 done"), std::string::npos) << run.Out;
    }
    // Top-level help must list both commands; its exit code is not checked.
    const TCliRun top = RunCli({"--help"}, Dir.Path());
    EXPECT_NE(top.Out.find("icons"), std::string::npos) << top.Out;
    EXPECT_NE(top.Out.find("launch"), std::string::npos) << top.Out;
}

} // namespace
} // namespace velto

#endif // VELTOSDK_HAVE_PICTURES
