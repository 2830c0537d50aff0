/*
 * Tests the bundle flow: SaveEnabledSDKS writes a per-project JSON list of bundle folder names,
 * and ProcessEnabledSDKS reads it back and deploys each named folder in order from its
 * DeployConfig.ini. BundleFixture copies a project fixture into a temporary directory and builds
 * bundles on demand. It also records message boxes and channel messages and points the registry at
 * a file in a second temporary directory through an environment variable. Deployed reloads the
 * project's deployment list to see whether a bundle's file was added, and the last test follows
 * the iOS SDK path registration written to that registry file.
 */
#include "deployment/sdk_bundles.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/platform/message_box.h"
#include "common/platform/registry.h"
#include "common/string_list.h"
#include "deployment/config_model.h"
#include "deployment/project_config.h"
#include "support/message_recorder.h"
#include "support/registry_store.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

struct BundleFixture : ::testing::Test {
    void SetUp() override {
        // Each test starts from a fresh copy of the project, so lists and deployment entries from
        // one test cannot reach another.
        WriteBytes(Project(), ReadBytes(std::string(VELTOSDK_FIXTURES_DIR) + "/projects/MobileApp.dproj"));
    }
    std::string Project() const { return Dir.File("MobileApp.dproj"); }
    std::string ListFile() const { return Dir.File("MobileApp.VeltoSDKConfig"); }

    // A bundle whose configuration has one deploy rule and, optionally, a permission.
    void Bundle(const std::string& AName, bool APermission) {
        WriteBytes(Dir.Path() / AName / "assets" / (AName + ".txt"), AName);
        std::string ini = "[DeployConfigList 0]\r\nPlatform=Android\r\nLocalDir=" + AName +
                          "\\assets\\\r\nRemoteDir=.\\assets\\internal\\\r\n";
        if (APermission)
            ini += "[AndroidUsersPermissions]\r\n0=<uses-permission android:name=\"" + AName + "\" />\r\n";
        WriteBytes(Dir.Path() / AName / "DeployConfig.ini", ini);
    }

    bool Deployed(const std::string& AName) {
        TProjectConfig config;
        config.LoadDeployFileListFromProject(Project());
        // For bundle A, this looks up the local name "A\assets\A.txt" in the deployment list
        // reloaded from the project file.
        return config.FCurrentDeployFileList->FindItemByLocalName(AName + "\\assets\\" + AName + ".txt");
    }

    TempDir Dir;
    test::TMessageRecorder Messages;
    std::vector<std::string>& Boxes = Messages.Boxes;
    std::vector<std::string>& Channel = Messages.Channel;
    TempDir RegistryDir;
    // Members are built in declaration order, so RegistryDir exists before this variable takes its
    // path.
    ScopedEnv Registry{"VELTOSDK_REGISTRY", (RegistryDir.Path() / "HKCU.reg").c_str()};

};

TEST_F(BundleFixture, ListFileKeepsMemberAndEntryOrder) {
    SaveEnabledSDKS(Project(), {"PaySDK", "MapSDK"});
    EXPECT_EQ(EnabledSDKsFilePath(Project()), ListFile());
    const std::string text = ReadBytes(ListFile());
    // The list is written without a UTF-8 byte-order mark and with "version" ahead of
    // "enabled_sdks", and it loads back in the saved order.
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_LT(text.find("\"version\""), text.find("\"enabled_sdks\""));
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["version"], "1.0.0");
    EXPECT_EQ(LoadEnabledSDKS(ListFile()), (TStringList{"PaySDK", "MapSDK"}));

    // An empty list still saves, loads and processes, and shows no message box.
    SaveEnabledSDKS(Project(), {});
    EXPECT_TRUE(LoadEnabledSDKS(ListFile()).empty());
    EXPECT_NO_THROW(ProcessEnabledSDKS(Project(), ListFile()));
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(BundleFixture, BadListFilesNameTheFile) {
    try {
        ProcessEnabledSDKS(Project(), Dir.File("it's.VeltoSDKConfig"));
        FAIL();
    } catch (const EFileNotExist& e) {
        // Inside the quoted path, the single quote of the file name is doubled.
        EXPECT_EQ(std::string(e.what()), "'" + Dir.File("it''s.VeltoSDKConfig") + "' is not exist");
    }
    // A truncated object, an array at the top, a missing list, a string instead of a list and a
    // non-string item each raise, and the message names the list file.
    for (const char* text : {"{\"version\":\"1.0.0\",", "[]", "{\"version\":\"1.0.0\"}",
                             "{\"enabled_sdks\":\"PaySDK\"}", "{\"enabled_sdks\":[1]}"}) {
        WriteBytes(ListFile(), text);
        try {
            ProcessEnabledSDKS(Project(), ListFile());
            ADD_FAILURE() << text;
        } catch (const EVeltoError& e) {
            EXPECT_NE(std::string(e.what()).find(ListFile()), std::string::npos) << e.what();
        }
    }
}

TEST_F(BundleFixture, FailingBundleStopsTheBatchAndIsNamed) {
    Bundle("A", false);
    Bundle("B", true);
    Bundle("C", false);
    // B's permission needs an anchor the template does not have.
    WriteBytes(Dir.Path() / "AndroidManifest.template.xml", "<manifest>\r\n</manifest>\r\n");
    SaveEnabledSDKS(Project(), {"A", "B", "C"});
    ProcessEnabledSDKS(Project(), ListFile());
    EXPECT_TRUE(Deployed("A"));
    // A deploys in full. B's entries are added before its permission step fails, and C is never
    // started. The two boxes are the step's own error followed by the bundle failure naming B.
    EXPECT_TRUE(Deployed("B")) << "B's Deployment entries come before its failing step";
    EXPECT_FALSE(Deployed("C"));
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0], "Can not find <uses-feature in AndroidManifest.template.xml");
    EXPECT_EQ(Boxes[1], "B布署失败");
}

TEST_F(BundleFixture, MissingFolderOrConfigurationRaisesAfterEarlierBundles) {
    Bundle("A", false);
    SaveEnabledSDKS(Project(), {"A", "Gone"});
    try {
        ProcessEnabledSDKS(Project(), ListFile());
        FAIL();
    } catch (const EVeltoError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + Dir.File("Gone") + "'不存在,请拷贝该SDK目录到工程目录下");
    }
    EXPECT_TRUE(Deployed("A"));

    fs::create_directory(Dir.Path() / "Empty");
    SaveEnabledSDKS(Project(), {"Empty"});
    // A folder that has no DeployConfig.ini raises EFileNotExist.
    EXPECT_THROW(ProcessEnabledSDKS(Project(), ListFile()), EFileNotExist);
}

TEST_F(BundleFixture, EntriesOutsideTheProjectFolderAreRefused) {
    // A parent step that climbs out of the folder, a root path and a drive path are all refused.
    for (const char* entry : {"../elsewhere", "/etc", "a/../../b", "C:\\sdk"}) {
        SaveEnabledSDKS(Project(), {entry});
        EXPECT_THROW(ProcessEnabledSDKS(Project(), ListFile()), EVeltoError) << entry;
    }
}

TEST_F(BundleFixture, RegistrationOfARunIsOneWriteAndAStoreThatCannotBeWrittenIsShownOnce) {
    const std::string store = (RegistryDir.Path() / "HKCU.reg").string();
    const std::string sdk = "\\Software\\Embarcadero\\BDS\\22.0\\PlatformSDKs\\iPhoneOS16.2.sdk";
    // The store holds two SDK keys under different version folders, and both take part in the
    // registration.
    const std::string original = "Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\PlatformSDKs\\"
                                 "iPhoneOS16.2.sdk]\r\n\"PathCount\"=dword:00000000\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs\\"
                                 "iPhoneOS17.0.sdk]\r\n\"PathCount\"=dword:00000000\r\n\r\n";
    WriteBytes(store, original);
    Bundle("A", false);
    TProjectConfig config;
    config.LoadFromINI((Dir.Path() / "A" / "DeployConfig.ini").string());
    {
        test::TScopedStoreWriter full(true);
        EXPECT_TRUE(config.ProcessAll(Project())) << "the registry does not decide the result";
    }
    // This writer makes the store write fail, as the error text in the box shows. The store keeps
    // its original bytes, and the deployment still succeeds.
    EXPECT_EQ(ReadBytes(store), original);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].find("'" + store + "'"), std::string::npos) << Boxes[0];
    // The one box for the run names the store, the first key and how many more keys were involved.
    // The same text also goes to the channel.
    EXPECT_NE(Boxes[0].find("'" + sdk + "' and 1 more"), std::string::npos) << Boxes[0];
    EXPECT_NE(Boxes[0].find("No space left on device"), std::string::npos) << Boxes[0];
    EXPECT_NE(std::find(Channel.begin(), Channel.end(), Boxes[0]), Channel.end());
    EXPECT_TRUE(Deployed("A"));

    Boxes.clear();
    test::TScopedStoreWriter writer;
    EXPECT_TRUE(config.ProcessAll(Project()));
    EXPECT_EQ(writer.Writes.size(), 1u);
    TRegistry reg;
    for (const char* key : {"22.0\\PlatformSDKs\\iPhoneOS16.2.sdk", "23.0\\PlatformSDKs\\iPhoneOS17.0.sdk"}) {
        ASSERT_TRUE(reg.OpenKey(std::string("\\Software\\Embarcadero\\BDS\\") + key, false));
        // The framework paths come first and the dylib paths after them, so index count-1 holds
        // the last dylib. For example, 3 frameworks and 2 dylibs give PathCount 5, with the last
        // dylib at Mask4 and Path4.
        const auto count = GlobalIOSFrameworkList.size() + GlobalIOSDylibList.size();
        EXPECT_EQ(reg.ReadInteger("PathCount"), static_cast<int32_t>(count)) << key;
        EXPECT_EQ(reg.ReadString("Mask" + std::to_string(count - 1)), GlobalIOSDylibList.back());
        EXPECT_EQ(reg.ReadString("Path" + std::to_string(count - 1)), "$(SDKROOT)/usr/lib");
    }
    EXPECT_TRUE(config.ProcessAll(Project()));
    // The second run finds every entry already registered and leaves the store untouched.
    EXPECT_EQ(writer.Writes.size(), 1u) << "nothing new to register: no write";
    EXPECT_TRUE(Boxes.empty());
}

} // namespace
} // namespace velto
