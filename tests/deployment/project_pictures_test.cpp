/*
 * Checks that SaveProjectIconToProject and SaveProjectLaunchImageToProject write picture
 * properties into the PropertyGroups of a project file. Group and Head/Tail build the project
 * text, and Properties reads each group back as ordered name/value pairs. The cases cover which
 * conditions get edited (Android, iOS device and simulator, not Android64 or Win32), the order and
 * file names of the written entries, an unchanged file on a second run, and how missing or
 * malformed projects are reported.
 */
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/lang.h"
#include "deployment/project_config.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// ABody is inserted verbatim between the tags, so callers give it four extra spaces of indent and
// a trailing CRLF; with no body the group is just the opening and closing lines.
std::string Group(const std::string& ACondition, const std::string& ABody = "") {
    return "    <PropertyGroup Condition=\"" + ACondition + "\">\r\n" + ABody + "    </PropertyGroup>\r\n";
}

const std::string Head = "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\r\n";
const std::string Tail = "</Project>\r\n";

// Name -> value of every property of each PropertyGroup, in document order.
std::vector<std::vector<std::pair<std::string, std::string>>> Properties(const std::string& APath) {
    TXMLDocument doc;
    doc.LoadFromFile(APath);
    std::vector<std::vector<std::pair<std::string, std::string>>> groups;
    // Only PropertyGroup children of the root are walked, one result entry per group, so group
    // indexes follow document order.
    for (TXMLNode g = doc.DocumentElement().child("PropertyGroup"); g; g = g.next_sibling("PropertyGroup")) {
        groups.emplace_back();
        for (TXMLNode p : XMLChildNodes(g))
            groups.back().emplace_back(p.name(), XMLGetText(p));
    }
    return groups;
}

// Boxes and Channel are references into Messages and are declared after it, so Messages is
// constructed before they bind.
struct PictureFixture : ::testing::Test {
    std::string Project() const { return Dir.File("App.dproj"); }
    TempDir Dir;
    TProjectConfig Config;
    test::TMessageRecorder Messages;
    std::vector<std::string>& Boxes = Messages.Boxes;
    std::vector<std::string>& Channel = Messages.Channel;
};

// The Android group gets launcher icons 36 to 144 ("NxN.png") at indexes 0 to 4, then notification
// icons ("N_N.png") at 5 to 9. The iOS group gets 23 entries.
TEST_F(PictureFixture, IconsGoIntoEveryAndroidAndIOSGroupInTableOrder) {
    WriteBytes(Project(), Head + Group("'$(Base_Android)'!=''") +
                              Group("'$(Cfg_1_iOSDevice64)'!=''",
                                    "        <iPhone_AppIcon57>old.png</iPhone_AppIcon57>\r\n") +
                              Group("'$(Base_Android64)'!=''") + Group("'$(Cfg_2_iOSSimulator)'!=''") +
                              Tail);
    ASSERT_TRUE(Config.SaveProjectIconToProject(Project()));
    const auto groups = Properties(Project());
    ASSERT_EQ(groups.size(), 4u);

    ASSERT_EQ(groups[0].size(), 10u);
    EXPECT_EQ(groups[0][0], std::make_pair(std::string("Android_LauncherIcon36"), std::string("36x36.png")));
    EXPECT_EQ(groups[0][4].second, "144x144.png");
    EXPECT_EQ(groups[0][5], std::make_pair(std::string("Android_NotificationIcon24"), std::string("24_24.png")));
    EXPECT_EQ(groups[0][9].second, "96_96.png");

    // The existing property keeps its place and gets the new value; the rest follow in order.
    ASSERT_EQ(groups[1].size(), 23u);
    EXPECT_EQ(groups[1][0], std::make_pair(std::string("iPhone_AppIcon57"), std::string("57x57.png")));
    EXPECT_EQ(groups[1][11].first, "iPhone_Spotlight40");
    EXPECT_EQ(groups[1][12].first, "iPhone_Spotlight58");
    EXPECT_EQ(groups[1][20], std::make_pair(std::string("iPad_AppIcon83_5"), std::string("83x83.png")));
    EXPECT_EQ(groups[1][22].first, "iPhone_Spotlight120");

    // Groups whose condition names Android64 are left empty while Android ones are filled.
    EXPECT_TRUE(groups[2].empty()) << "64-bit Android groups are not edited";
    EXPECT_EQ(groups[3].size(), 23u) << "simulator groups get the iOS icons";

    // The bytes after the first run are kept to show that a second run rewrites nothing.
    const std::string once = ReadBytes(Project());
    ASSERT_TRUE(Config.SaveProjectIconToProject(Project()));
    EXPECT_EQ(ReadBytes(Project()), once) << "a second run changes nothing";
}

// File names put width first: the Android 426 splash is "426x320.png" and iPhone_Launch2208 is
// "2208x1242.png". Both the Cfg_2_ and Base_ conditions are edited.
TEST_F(PictureFixture, LaunchImagesUseWidthFirst) {
    WriteBytes(Project(), Head + Group("'$(Cfg_2_Android)'!=''") + Group("'$(Base_iOSDevice32)'!=''") + Tail);
    ASSERT_TRUE(Config.SaveProjectLaunchImageToProject(Project()));
    const auto groups = Properties(Project());
    ASSERT_EQ(groups[0].size(), 4u);
    EXPECT_EQ(groups[0][0], std::make_pair(std::string("Android_SplashImage426"), std::string("426x320.png")));
    ASSERT_EQ(groups[1].size(), 28u);
    EXPECT_EQ(groups[1][0], std::make_pair(std::string("iPad_Launch768"), std::string("768x1004.png")));
    EXPECT_EQ(groups[1][12], std::make_pair(std::string("iPhone_Launch1242"), std::string("1242x2208.png")));
    EXPECT_EQ(groups[1][13], std::make_pair(std::string("iPhone_Launch2208"), std::string("2208x1242.png")));
    EXPECT_EQ(groups[1][27], std::make_pair(std::string("iPad_Launch2732x2048"), std::string("2732x2048.png")));
}

// With no Android or iOS group, the call still returns true and the file is byte-identical.
TEST_F(PictureFixture, ProjectWithoutMobileGroupsKeepsItsProperties) {
    const std::string text = Head + Group("'$(Base_Win32)'!=''", "        <X>1</X>\r\n") + Tail;
    WriteBytes(Project(), text);
    EXPECT_TRUE(Config.SaveProjectIconToProject(Project()));
    EXPECT_EQ(ReadBytes(Project()), text);
}

// A missing path or file returns false with a line on the channel, in call order. A file that is
// not well-formed XML throws EXMLParseError and is left as it was.
TEST_F(PictureFixture, MissingProjectIsReportedOnTheChannel) {
    EXPECT_FALSE(Config.SaveProjectIconToProject(""));
    EXPECT_FALSE(Config.SaveProjectLaunchImageToProject(Dir.File("none.dproj")));
    EXPECT_EQ(Channel, (std::vector<std::string>{"Please select project file", "Project file is not exist"}));
    WriteBytes(Project(), "<Project>");
    EXPECT_THROW(Config.SaveProjectIconToProject(Project()), EXMLParseError);
    EXPECT_EQ(ReadBytes(Project()), "<Project>");
}

} // namespace
} // namespace velto
