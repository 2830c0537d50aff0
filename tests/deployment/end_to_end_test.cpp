// Two SDK bundles applied to a project the way the batch SDK tab does it, and every file they
// touch checked: project file, manifest and plist templates, unpacked aar, IDE registry.

#include <filesystem>

#include <gtest/gtest.h>

#include "common/platform/message_box.h"
#include "common/platform/registry.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "common/xml_helpers.h"
#include "deployment/project_config.h"
#include "deployment/sdk_bundles.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// The fixtures folder is set at build time. Bundles, the sample project and its baseline copy are
// all read from there.
const std::string Fixtures = VELTOSDK_FIXTURES_DIR;

// Counts every occurrence, overlapping ones included, because each search resumes one past the
// previous hit: Count("aaa", "aa") is 2.
size_t Count(const std::string& AText, const std::string& AWhat) {
    size_t n = 0;
    for (size_t at = AText.find(AWhat); at != std::string::npos; at = AText.find(AWhat, at + 1))
        ++n;
    return n;
}

TEST(EndToEnd, TwoBundlesAreAppliedToEveryFileTheyTouch) {
    TempDir dir;
    const fs::path root = dir.Path();
    fs::copy(Fixtures + "/bundles", root, fs::copy_options::recursive);
    test::SampleAar("com.push.sdk").Save(root / "PushSDK" / "push.aar");
    const std::string project = (root / "MobileApp.dproj").string();
    // The untouched bytes are kept so that every line of the original can be looked for in the
    // result afterwards.
    const std::string original = ReadBytes(Fixtures + "/projects/MobileApp.dproj");
    WriteBytes(project, original);

    const std::string store = (root / "HKCU.reg").string();
    // The device SDK starts with one framework registered at number 0, and the simulator SDK
    // starts empty. CR LF line ends, as in a real export.
    WriteBytes(store,
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs\\iPhoneOS17.0.sdk]\r\n"
               "\"PathCount\"=dword:00000001\r\n\"Type0\"=dword:00000002\r\n"
               "\"Mask0\"=\"UserNotifications\"\r\n"
               "\"Path0\"=\"$(SDKROOT)/System/Library/Frameworks\"\r\n\"IncludeSubDir0\"=\"0\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs\\iPhoneSimulator17.0.sdk]\r\n"
               "\"PathCount\"=dword:00000000\r\n\r\n");
    // Registry reads and writes go to this file instead of the user's registry.
    ScopedEnv registry("VELTOSDK_REGISTRY", store.c_str());

    // Created before the run so that any message box shown during it lands in Boxes.
    test::TMessageRecorder messages;
    // The enabled list is saved first, because ProcessEnabledSDKS reads the bundles from that file
    // by its path.
    SaveEnabledSDKS(project, {"PaySDK", "PushSDK"});
    ProcessEnabledSDKS(project, EnabledSDKsFilePath(project));
    // The streamed front() is evaluated only when the check fails, that is, when Boxes is not
    // empty.
    EXPECT_TRUE(messages.Boxes.empty()) << messages.Boxes.front();

    // Project file: deploy entries of both bundles (the aar's resources renamed after it),
    // jar references, linker options in the iOS device groups only.
    TProjectConfig config;
    ASSERT_TRUE(config.LoadDeployFileListFromProject(project));
    const TDeployFileList& entries = *config.FCurrentDeployFileList;
    const TDeployFile* payStrings = entries.FindItemByLocalName("PaySDK\\res\\values\\strings.xml");
    ASSERT_NE(payStrings, nullptr);
    EXPECT_EQ(payStrings->PlatformsCommaText(), "Android,Android64");
    const TDeployFile* bundle = entries.FindItemByLocalName("PaySDK\\assets\\pay.bundle");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->PlatformsCommaText(), "iOSDevice64");
    // ".\" deploys the bundle at the root of the app on the device.
    EXPECT_EQ(bundle->Platforms.Items(0)->RemoteDir, ".\\");
    // The aar's resource is renamed with the aar's suffix, both in the project entry and on disk.
    EXPECT_NE(entries.FindItemByLocalName("PushSDK\\push_aar\\res\\values\\strings_push_aar.xml"), nullptr);
    EXPECT_TRUE(fs::exists(root / "PushSDK" / "push_aar" / "res" / "values" / "strings_push_aar.xml"));
    const TDeployFile* lib = entries.FindItemByLocalName("PushSDK\\push_aar\\jni\\armeabi-v7a\\libx.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->Platforms.Items(0)->RemoteDir, "library\\lib\\armeabi-v7a\\");
    // The project's last entry before the run is still last, so the new entries were inserted
    // ahead of it.
    EXPECT_EQ(entries.Items(entries.Count() - 1)->Class_, "Android_LauncherIcon36")
        << "new entries stand before the last entry that was there";
    // The jar extracted from the aar is the second reference the jar list expects.
    EXPECT_TRUE(fs::exists(root / "PushSDK" / "push_aar" / "push.aar.jar"));

    TStringList jars;
    config.LoadAndroidJarListFromProject(jars, project);
    EXPECT_EQ(jars, (TStringList{"PaySDK\\libs\\paysdk.jar", "PushSDK\\push_aar\\push.aar.jar"}));

    const std::string projectText = ReadBytes(project);
    EXPECT_EQ(projectText.substr(0, 3), "\xEF\xBB\xBF");
    // Each LF is preceded by CR, so no bare line end was introduced.
    EXPECT_EQ(Count(projectText, "\n"), Count(projectText, "\r\n")) << "CR LF kept everywhere";
    // The device group that already had options keeps them in front of the appended ones.
    EXPECT_NE(projectText.find("<DCC_LinkerOptions>-framework SystemConfiguration -framework PassKit "
                               "-ObjC -framework UserNotifications</DCC_LinkerOptions>"),
              std::string::npos);
    // Here the value starts with the separating space, because nothing came before the appended
    // options.
    EXPECT_NE(projectText.find("<DCC_LinkerOptions> -framework PassKit -ObjC -framework "
                               "UserNotifications</DCC_LinkerOptions>"),
              std::string::npos);
    EXPECT_EQ(Count(projectText, "<DCC_LinkerOptions>"), 2u) << "simulator group untouched";
    // Everything that was there before is still there, line for line.
    for (const std::string& line : SplitLines(original.substr(3))) {
        if (line.find("DCC_LinkerOptions") == std::string::npos) {
            EXPECT_NE(projectText.find(line + "\r\n"), std::string::npos) << line;
        }
    }

    // Manifest template: made from the skeleton, both bundles' blocks with variables filled.
    const TStringList manifest = ReadTextFileLines((root / "AndroidManifest.template.xml").string());
    // Matches whole lines only, so a longer line that contains ALine does not count.
    auto has = [&](const std::string& ALine) {
        return std::find(manifest.begin(), manifest.end(), ALine) != manifest.end();
    };
    EXPECT_TRUE(has("<activity android:name=\"com.pay.sdk.PayActivity\" android:exported=\"true\" />"));
    EXPECT_TRUE(has("<receiver android:name=\"com.push.sdk.PushReceiver\" android:exported=\"false\" />"));
    // The permission name carries the app's package in place of a bundle variable.
    EXPECT_TRUE(has("<permission android:name=\"com.example.demoapp.permission.PUSH\" "
                    "android:protectionLevel=\"signature\" />"));
    // Both bundles list INTERNET, and neither block was merged line by line.
    EXPECT_EQ(std::count(manifest.begin(), manifest.end(),
                         "<uses-permission android:name=\"android.permission.INTERNET\" />"),
              2)
        << "a block goes in whole once one of its entries is missing";

    // Info.plist template: made from the IDE's template, both bundles merged.
    std::string plist = DecodeText(ReadBytes(root / "info.plist.TemplateiOS.xml"), TTextEncoding::UTF8);
    EXPECT_EQ(Count(plist, "<%VersionInfoPListKeys%><%ExtraInfoPListKeys%>"), 1u);
    // The placeholders and the DOCTYPE are cut out so that the rest parses as plain XML. Each one
    // is expected to be present.
    for (const char* p : {"<%VersionInfoPListKeys%>", "<%ExtraInfoPListKeys%>",
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"})
        plist.erase(plist.find(p), std::string(p).size());
    TXMLDocument doc;
    doc.LoadFromBytes(plist, "plist");
    // The root's first child is the top-level dict whose keys are looked up below.
    TXMLNode dict = XMLChildAt(doc.DocumentElement(), 0);
    TXMLNode types = FindKeyValueNode(dict, "CFBundleURLTypes");
    ASSERT_TRUE(types);
    EXPECT_EQ(XMLGetText(XMLChildAt(FindKeyValueNode(XMLChildAt(types, 0), "CFBundleURLSchemes"), 0)),
              "paydemo2026");
    EXPECT_EQ(XMLGetText(XMLChildAt(FindKeyValueNode(dict, "LSApplicationQueriesSchemes"), 0)), "payapp");
    EXPECT_EQ(XMLGetText(XMLChildAt(FindKeyValueNode(dict, "UIBackgroundModes"), 0)),
              "remote-notification");

    // Registry: every default framework and library once on the device SDK, none on the
    // simulator, however many bundles ran.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs\\iPhoneOS17.0.sdk\\", false));
    const int32_t count = reg.ReadInteger("PathCount");
    // The first 1 is the entry that was there before. The minus one is the default framework the
    // store already held, which is not added again.
    EXPECT_EQ(count, static_cast<int32_t>(1 + GlobalIOSFrameworkList.size() - 1 + GlobalIOSDylibList.size()));
    // Number 1 is the first new entry, and frameworks carry Type 2 as in the seeded entry.
    EXPECT_EQ(reg.ReadString("Mask1"), "CoreAudio");
    EXPECT_EQ(reg.ReadInteger("Type1"), 2);
    // The last number, PathCount minus one, holds the final default library with its usr/lib path.
    EXPECT_EQ(reg.ReadString("Mask" + std::to_string(count - 1)), "libresolv.tbd");
    EXPECT_EQ(reg.ReadString("Path" + std::to_string(count - 1)), "$(SDKROOT)/usr/lib");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs\\iPhoneSimulator17.0.sdk\\", false));
    EXPECT_EQ(reg.ReadInteger("PathCount"), 0);

    // A second batch run finds everything in place. Only the aar's renamed resource file now
    // reaches the remote side under its new name.
    const std::string manifestBytes = ReadBytes(root / "AndroidManifest.template.xml");
    const std::string plistBytes = ReadBytes(root / "info.plist.TemplateiOS.xml");
    const std::string storeBytes = ReadBytes(store);
    // The expected project after a second run. Starting at the renamed entry's local name, the
    // next two RemoteName elements change to the new name. 36 is the length of the old element: 12
    // for the opening tag, 11 for strings.xml and 13 for the closing tag. Each search starts at
    // the previous hit, which no longer matches once replaced.
    std::string expected = projectText;
    size_t at = expected.find("PushSDK\\push_aar\\res\\values\\strings_push_aar.xml");
    for (int i = 0; i < 2; ++i) {
        at = expected.find("<RemoteName>strings.xml</RemoteName>", at);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, 36, "<RemoteName>strings_push_aar.xml</RemoteName>");
    }
    ProcessEnabledSDKS(project, EnabledSDKsFilePath(project));
    EXPECT_EQ(ReadBytes(project), expected);
    // A third run must change nothing at all, so the processing is idempotent once the names are
    // settled.
    ProcessEnabledSDKS(project, EnabledSDKsFilePath(project));
    EXPECT_TRUE(messages.Boxes.empty());
    EXPECT_EQ(ReadBytes(project), expected);
    EXPECT_EQ(ReadBytes(root / "AndroidManifest.template.xml"), manifestBytes);
    EXPECT_EQ(ReadBytes(root / "info.plist.TemplateiOS.xml"), plistBytes);
    EXPECT_EQ(ReadBytes(store), storeBytes);
}

} // namespace
} // namespace velto
