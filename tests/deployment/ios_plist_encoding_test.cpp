/*
 * Checks that merging keys into an info.plist template keeps bytes that are not valid UTF-8 in a
 * file marked as UTF-8 by its BOM. The template sits next to a minimal project file, and the merge
 * adds one key and its string. The result is checked for a single BOM, the untouched comment bytes
 * with their CR LF, no replacement characters, and the new key.
 */
#include <gtest/gtest.h>

#include "common/platform/encoding.h"
#include "deployment/project_config.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(IOSPlistEncoding, ForeignBytesAfterTheBomSurviveTheMerge) {
    // UTF-8 with BOM, but one comment was written by a cp1252 editor.
    const std::string before = ReadBytes(std::string(VELTOSDK_FIXTURES_DIR) +
                                         "/plists/BomCp1252Comment.info.plist.TemplateiOS.xml");
    TempDir dir;
    WriteBytes(dir.File("App.dproj"), "<Project/>");
    const std::string plist = dir.File("info.plist.TemplateiOS.xml");
    WriteBytes(plist, before);

    TProjectConfig config;
    TConfigVariableList variables;
    test::TMessageRecorder messages;
    // Passes one key line and its string, with no configuration variables to fill.
    ASSERT_TRUE(config.SaveIOSInfoPlistToProject(
        dir.File("App.dproj"), {"<key>FacebookAppID</key>", "<string>1234</string>"}, variables));

    const std::string after = ReadBytes(plist);
    // The BOM appears once and is followed directly by the XML declaration, with no second BOM.
    EXPECT_EQ(after.substr(0, 8), std::string(Utf8Bom) + "<?xml")
        << "one BOM, then the declaration";
    // The cp1252 bytes and the CR LF of this line must come back unchanged, not re-encoded.
    EXPECT_NE(after.find("    <!-- R\xE9glages de l'\xE9quipe -->\r\n"), std::string::npos)
        << after;
    EXPECT_EQ(after.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement characters";
    EXPECT_NE(after.find("<key>FacebookAppID</key>"), std::string::npos) << after;
}

} // namespace
} // namespace velto
