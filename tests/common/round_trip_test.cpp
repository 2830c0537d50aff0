// Opening a user's file and saving it without a change must leave it byte for byte: the
// configuration INI files and the registry stores of the fixtures, loaded and saved as the tool
// does it.

#include <algorithm>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "common/platform/encoding.h"
#include "common/platform/registry.h"
#include "deployment/project_config.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

std::vector<fs::path> FixturesWithExtension(const std::string& AExtension) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(VELTOSDK_FIXTURES_DIR))
        if (entry.is_regular_file() && entry.path().extension() == AExtension)
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// The file's identity: a rewrite, even with the same bytes, gives it a new inode or file index.
test::TFileIdentity InodeOf(const std::string& APath) { return test::FileIdentityOf(APath); }

// A configuration the tool saved, with what a writer or reader could get wrong: quoted linker
// options, '=' and non-ASCII text in values, empty fields, Windows paths.
std::string SavedByTheTool() {
    TempDir dir;
    TProjectConfig config;
    config.FLastProjectFilePath = "D:\\我的工程\\App.dproj";
    auto rule = std::make_unique<TDeployConfig>();
    rule->Platform_ = "iOSDevice64";
    rule->LocalDir = "sdk\\My Lib\\";
    rule->RemoteDir = ".\\";
    config.FDeployConfigList->Add(std::move(rule));
    auto variable = std::make_unique<TConfigVariable>();
    variable->Name = "$(Key)";
    variable->Value = "a=b";
    config.FAndroidVariableList->Add(std::move(variable));
    config.FAndroidUsersPermissions = {"<uses-permission android:name=\"x\" />"};
    config.FIOSPlistRootNodes = {"<key>NSCameraUsageDescription</key>",
                                 "<string>拍照 = 扫码</string>"};
    config.FIOSLinkerOptions = "-ObjC -force_load \"lib x.a\"";
    config.SaveToINI(dir.File("c.ini"));
    return ReadBytes(dir.File("c.ini"));
}

TEST(RoundTrip, ConfigurationSavedUnchangedKeepsItsBytes) {
    std::vector<std::pair<std::string, std::string>> configs; // name, bytes
    // The tool writes UTF-8 without a BOM, so a fixture that starts with one is a file it
    // normalises on the first save (its fixed point is checked beside the INI reader's tests).
    for (const fs::path& fixture : FixturesWithExtension(".ini")) {
        std::string bytes = ReadBytes(fixture);
        if (bytes.rfind("\xEF\xBB\xBF", 0) != 0)
            configs.emplace_back(fixture.string(), std::move(bytes));
    }
    ASSERT_FALSE(configs.empty()) << "no INI fixtures under " << VELTOSDK_FIXTURES_DIR;
    configs.emplace_back("saved by the tool", SavedByTheTool());

    test::TMessageRecorder messages;
    for (const auto& [name, original] : configs) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.File("DeployConfig.ini");
        WriteBytes(path, original);
        const test::TFileIdentity inode = InodeOf(path);

        // The INI layer alone: loaded and updated, nothing to write.
        TIniFile ini(path);
        EXPECT_EQ(ini.ToText(), original);
        EXPECT_FALSE(ini.UpdateFile());

        // Open configuration, Save Config: the file is built anew and must come out the same,
        // so it is not written at all.
        TProjectConfig config;
        config.LoadFromINI(path);
        config.SaveToINI(path);
        ASSERT_EQ(ReadBytes(path), original);
        EXPECT_EQ(InodeOf(path), inode) << "saved although nothing changed";

        // And the same configuration saved elsewhere gives the same bytes.
        config.SaveToINI(dir.File("copy.ini"));
        EXPECT_EQ(ReadBytes(dir.File("copy.ini")), original);
    }
    EXPECT_TRUE(messages.Boxes.empty());
}

// Every key below AKey, depth first, each as a path from the root.
void ForEachKey(TRegistry& ARegistry, const std::string& AKey,
                const std::function<void(const std::string&)>& AVisit) {
    ASSERT_TRUE(ARegistry.OpenKey(AKey.empty() ? "\\" : AKey, false)) << AKey;
    AVisit(AKey);
    ASSERT_TRUE(ARegistry.OpenKey(AKey.empty() ? "\\" : AKey, false)) << AKey;
    for (const std::string& name : ARegistry.GetKeyNames())
        ForEachKey(ARegistry, AKey + "\\" + name, AVisit);
}

// A value written with the text or number it already holds leaves the store's bytes alone, in
// the store's own encoding and with every value of other types untouched.
TEST(RoundTrip, RegistryValueRewrittenUnchangedKeepsTheStoreBytes) {
    std::vector<std::pair<std::string, std::string>> stores; // name, bytes
    for (const fs::path& fixture : FixturesWithExtension(".reg"))
        stores.emplace_back(fixture.filename().string(), ReadBytes(fixture));
    ASSERT_FALSE(stores.empty()) << "no registry fixtures under " << VELTOSDK_FIXTURES_DIR;
    // The same stores as UTF-8, as a user may keep them beside a `reg export`.
    for (size_t i = 0, n = stores.size(); i < n; ++i) {
        const std::string& bytes = stores[i].second;
        if (bytes.compare(0, 2, "\xFF\xFE") == 0)
            stores.emplace_back(stores[i].first + " as UTF-8",
                                std::string(Utf8Bom) +
                                    DecodeText(bytes.substr(2), TTextEncoding::UTF16LE));
    }

    for (const auto& [name, original] : stores) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.File("HKCU.reg");
        WriteBytes(path, original);
        ScopedEnv env("VELTOSDK_REGISTRY", path.c_str());

        TRegistry registry(OpenRegistryFile(path));
        int strings = 0, numbers = 0;
        ForEachKey(registry, "", [&](const std::string& AKey) {
            for (const std::string& value : registry.GetValueNames()) {
                SCOPED_TRACE(AKey + " " + value);
                try {
                    registry.WriteString(value, registry.ReadString(value));
                    ++strings;
                } catch (const ERegistryError&) {
                    try {
                        registry.WriteInteger(value, registry.ReadInteger(value));
                        ++numbers;
                    } catch (const ERegistryError&) {
                        continue; // binary, expandable, multi-string: never written by the tool
                    }
                }
                ASSERT_EQ(ReadBytes(path), original);
            }
        });
        EXPECT_GT(strings, 0);
        EXPECT_GT(numbers, 0);
    }
}

} // namespace
} // namespace velto
