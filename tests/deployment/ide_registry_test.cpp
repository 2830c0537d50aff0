/*
 * Tests the helpers that read and change the IDE's registry settings. Each test writes .reg-format
 * text into a temporary file that VELTOSDK_REGISTRY points registry access at, calls a helper,
 * then compares the file's bytes or reads values back through TRegistry. The fixture also collects
 * every OnDeployConfigLog message in Channel, so a test can check what was reported and that
 * nothing else was. The tests cover listing versions and platforms, comma-text quoting, adding
 * numbered library entries to iOS SDK keys (duplicates, single writes, recovery after failure,
 * errors), and reading the default Android SDK settings.
 */
#include "common/strings.h"
#include "deployment/ide_registry.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform/encoding.h"
#include "common/platform/registry.h"
#include "deployment/config_model.h"
#include "deployment/project_config.h"
#include "support/registry_store.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;
using Names = std::vector<std::string>;

// LF line ends are enough for the store parser; the end-to-end test writes CR LF.
const std::string Header = "Windows Registry Editor Version 5.00\n\n";
const std::string SDKsPath = "\\Software\\Embarcadero\\BDS\\22.0\\PlatformSDKs";
const std::string SDKs = "[HKEY_CURRENT_USER" + SDKsPath;
// The section header of the iOS device SDK key that most tests fill; the value lines follow it
// directly.
const std::string IOSKey = SDKs + "\\iPhoneOS16.2.sdk]\n";
const std::string Frameworks = "$(SDKROOT)/System/Library/Frameworks";

// Every test works on a store of its own, never the user's, and records the message channel.
class IdeRegistry : public ::testing::Test {
protected:
    // Routes the global log callback into Channel. TearDown clears it again, so a later test's
    // messages never reach a vector that belongs to a destroyed fixture.
    void SetUp() override {
        OnDeployConfigLog = [this](TObject*, const std::string& t) { Channel.push_back(t); };
    }
    void TearDown() override { OnDeployConfigLog = nullptr; }

    // Replaces the whole file each time and always puts Header first, so each case starts from
    // exactly the text it passes.
    void Store(const std::string& ABody) { WriteBytes(File, Header + ABody); }
    std::string Stored() const { return ReadBytes(File); }

    // Declaration order matters because members are initialised in this order: File needs Dir, Env
    // takes File.c_str(), and File must live as long as Env.
    TempDir Dir;
    const std::string File = Dir.File("HKCU.reg");
    ScopedEnv Env{"VELTOSDK_REGISTRY", File.c_str()};
    Names Channel;
};

TEST_F(IdeRegistry, ListsVersionsAndPlatformsCreatingMissingKeys) {
    // The store file does not exist yet. The first call creates it with a UTF-16LE BOM, creates
    // the BDS key and returns no versions.
    EXPECT_EQ(GetInstalledDelphiVersions(), Names{});
    EXPECT_TRUE(HasUtf16LEBom(Stored())) << "a new store";
    EXPECT_TRUE(TRegistry().OpenKey("\\Software\\Embarcadero\\BDS", false)) << "created";
    EXPECT_EQ(GetInstalledDelphiVersionsCommaText(), "");

    // A version key with a non-numeric name is listed like any other.
    Store("[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\My Build]\n\n"
          "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\n\n" +
          IOSKey + "\n" + SDKs + "\\AndroidSDK-2525]\n\n" + SDKs +
          "\\iPhoneSimulator16.2.sdk]\n\n"
          "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0]\n\n");
    // The version names come back sorted, and "My Build" is last.
    EXPECT_EQ(GetInstalledDelphiVersions(), (Names{"21.0", "22.0", "My Build"}));
    // A name that contains a space is quoted in the comma text.
    EXPECT_EQ(GetInstalledDelphiVersionsCommaText(), "21.0,22.0,\"My Build\"");
    EXPECT_EQ(GetInstalledPlatforms("22.0"),
              (Names{"AndroidSDK-2525", "iPhoneOS16.2.sdk", "iPhoneSimulator16.2.sdk"}));

    // Version 21.0 has no PlatformSDKs key. The result is empty, and the next check shows that the
    // call created the key.
    EXPECT_EQ(GetInstalledPlatforms("21.0"), Names{});
    TRegistry reg;
    EXPECT_TRUE(reg.OpenKey("\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs", false));
    EXPECT_EQ(Channel, Names{});
}

TEST_F(IdeRegistry, CommaTextQuotesLikeTheIde) {
    // A single empty item becomes "" so that it differs from an empty list, while an empty item
    // among others is written bare (",,"). Quotes inside an item are doubled. A space, comma,
    // quote or tab forces quoting, and non-ASCII text alone does not.
    const std::vector<std::pair<Names, std::string>> cases = {
        {{}, ""},
        {{""}, "\"\""},
        {{"21.0", "22.0"}, "21.0,22.0"},
        {{"a b", "c,d", "e\"f", "", "g"}, "\"a b\",\"c,d\",\"e\"\"f\",,g"},
        {{"tab\there", "中文"}, "\"tab\there\",中文"},
    };
    for (const auto& [list, text] : cases)
        EXPECT_EQ(StringListCommaText(list), text) << text;
}

TEST_F(IdeRegistry, AddsAnEntryUnderTheNumberPathCountHolds) {
    // With PathCount 3 the new entry takes number 3. Its four values are appended after the
    // existing ones, in the order Type, Mask, Path, IncludeSubDir, and PathCount is rewritten in
    // place as 4.
    Store(IOSKey +
          "\"PathCount\"=dword:00000003\n"
          "\"Mask0\"=\"Foundation\"\n\"Mask1\"=\"UIKit\"\n\"Mask2\"=\"libicucore.tbd\"\n\n");
    AddLibraryToIOSSDK("22.0", "iPhoneOS16.2.sdk", 2, "UserNotifications", Frameworks, "0");
    EXPECT_EQ(Stored(), Header + IOSKey +
                            "\"PathCount\"=dword:00000004\n"
                            "\"Mask0\"=\"Foundation\"\n\"Mask1\"=\"UIKit\"\n"
                            "\"Mask2\"=\"libicucore.tbd\"\n"
                            "\"Type3\"=dword:00000002\n"
                            "\"Mask3\"=\"UserNotifications\"\n"
                            "\"Path3\"=\"" +
                            Frameworks +
                            "\"\n"
                            "\"IncludeSubDir3\"=\"0\"\n\n");
    EXPECT_EQ(Channel, Names{});
}

TEST_F(IdeRegistry, DuplicateTestCountsTheMaskValuesOfWholeEntries) {
    // Only entries 0 and 1 have both a Mask and a Path below PathCount 3. Mask2 has no Path, and
    // Mask7 lies beyond the count.
    const std::string entries = "\"PathCount\"=dword:00000003\n"
                                "\"Type0\"=dword:00000001\n"
                                "\"Mask0\"=\"Foundation\"\n"
                                "\"Path0\"=\"$(SDKROOT)/elsewhere\"\n"
                                "\"Mask1\"=\"libz.tbd\"\n"
                                "\"Path1\"=\"$(SDKROOT)/usr/lib\"\n"
                                "\"Mask2\"=\"Halfway\"\n"
                                "\"Mask7\"=\"Beyond\"\n"
                                "\"Path7\"=\"$(SDKROOT)/usr/lib\"\n"
                                "\"MaskX\"=\"Odd\"\n"
                                "\"mask5\"=\"Lower\"\n";
    struct Case {
        std::string Name;
        // True when the call must register a new entry; false when the store must stay byte for
        // byte the same.
        bool Added;
    };
    const std::vector<Case> cases = {
        {"Foundation", false}, // another type and path do not matter
        {"libz.tbd", false},   //
        {"Odd", false},        // the name merely begins with Mask
        {"Beyond", true},      // numbered at or above PathCount: the IDE does not see it
        {"Halfway", true},     // no Path: a registration that was cut short
        {"foundation", true},  // the comparison is case-sensitive
        {"Lower", true},       // so is the Mask prefix
        {"UIKit", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The store is reset for each case, so an entry that one case adds cannot make a later
        // case look like a duplicate.
        Store(IOSKey + entries + "\n");
        const std::string before = Stored();
        AddLibraryToIOSSDK("22.0", "iPhoneOS16.2.sdk", 2, c.Name, Frameworks, "0");
        if (!c.Added) {
            EXPECT_EQ(Stored(), before);
            continue;
        }
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SDKsPath + "\\iPhoneOS16.2.sdk", false));
        // Every added name goes under number 3, the old PathCount, even though a Mask7 value
        // already exists.
        EXPECT_EQ(reg.ReadInteger("PathCount"), 4);
        EXPECT_EQ(reg.ReadString("Mask3"), c.Name);
        EXPECT_EQ(reg.ReadInteger("Type3"), 2);
        EXPECT_EQ(reg.ReadString("Path3"), Frameworks);
        EXPECT_EQ(reg.ReadString("Mask7"), "Beyond") << "higher entries are not renumbered";
    }
    EXPECT_EQ(Channel, Names{});
}

TEST_F(IdeRegistry, RegistrationIsOneWriteOfTheStore) {
    Store(IOSKey + "\"PathCount\"=dword:00000000\n\n");
    // Records each write of the store file while it is in scope. Both the Type, Mask, Path and
    // IncludeSubDir values and the new count go out in a single write, and the duplicate call
    // writes nothing.
    test::TScopedStoreWriter store;
    AddLibraryToIOSSDK("22.0", "iPhoneOS16.2.sdk", 2, "UIKit", Frameworks, "0");
    AddLibraryToIOSSDK("22.0", "iPhoneOS16.2.sdk", 2, "UIKit", Frameworks, "0");
    ASSERT_EQ(store.Writes.size(), 1u) << "one write for the entry, none for the rerun";
    EXPECT_EQ(store.Writes[0], Stored());
    EXPECT_NE(Stored().find("\"PathCount\"=dword:00000001"), std::string::npos);
    EXPECT_NE(Stored().find("\"IncludeSubDir0\"=\"0\""), std::string::npos);
}

TEST_F(IdeRegistry, RerunAfterAFailedOrInterruptedRegistrationRegistersCompletely) {
    // The store cannot be written: nothing of the entry reaches it, and the message names
    // the store and the key.
    Store(IOSKey + "\"PathCount\"=dword:00000001\n\"Mask0\"=\"Foundation\"\n\n");
    const std::string before = Stored();
    {
        // Passing true makes store writes fail. The braces limit that to this one call, so the
        // retry below writes normally.
        test::TScopedStoreWriter full(true);
        AddLibraryToIOSSDK("22.0", "iPhoneOS16.2.sdk", 2, "UIKit", Frameworks, "0");
    }
    EXPECT_EQ(Stored(), before);
    ASSERT_EQ(Channel.size(), 1u);
    // The message names the store file and the key, and it ends with the file-level error.
    EXPECT_EQ(Channel[0], "AddLibraryToIOSSDK Error:Cannot write the registry store '" + File +
                              "', the key '" + SDKsPath +
                              "\\iPhoneOS16.2.sdk' is not changed: Cannot write file '" + File +
                              "': No space left on device");

    // The complete entry number 1 that both the retry and the recovery must produce, byte for
    // byte.
    const std::string whole = "\"Type1\"=dword:00000002\n"
                              "\"Mask1\"=\"UIKit\"\n"
                              "\"Path1\"=\"" +
                              Frameworks +
                              "\"\n"
                              "\"IncludeSubDir1\"=\"0\"\n";
    AddLibraryToIOSSDK("22.0", "iPhoneOS16.2.sdk", 2, "UIKit", Frameworks, "0");
    EXPECT_EQ(Stored(), Header + IOSKey + "\"PathCount\"=dword:00000002\n\"Mask0\"=\"Foundation\"\n" +
                            whole + "\n");

    // A run killed after the entry's first values (as on the Windows registry, where each
    // value is written on its own): the rerun completes the entry and the count.
    Store(IOSKey + "\"PathCount\"=dword:00000001\n\"Mask0\"=\"Foundation\"\n"
                   "\"Type1\"=dword:00000002\n\"Mask1\"=\"UIKit\"\n\n");
    AddLibraryToIOSSDK("22.0", "iPhoneOS16.2.sdk", 2, "UIKit", Frameworks, "0");
    EXPECT_EQ(Stored(), Header + IOSKey + "\"PathCount\"=dword:00000002\n\"Mask0\"=\"Foundation\"\n" +
                            whole + "\n");
    // Both reruns logged nothing; the only message is the one from the failed write.
    EXPECT_EQ(Channel.size(), 1u);
}

TEST_F(IdeRegistry, AddReportsWhatItCannotDoAndWritesNothing) {
    struct Case {
        std::string SDKKey;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {"\"Mask0\"=\"Foundation\"\n", "AddLibraryToIOSSDK PathCount is not exist!"},
        {"\"PathCount\"=\"1\"\n", "AddLibraryToIOSSDK Error:Invalid data type for 'PathCount'"},
        {"\"PathCount\"=dword:00000001\n\"Mask0\"=dword:00000001\n",
         "AddLibraryToIOSSDK Error:Invalid data type for 'Mask0'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        Channel.clear();
        Store(IOSKey + c.SDKKey + "\n");
        const std::string before = Stored();
        AddLibraryToIOSSDK("22.0", "iPhoneOS16.2.sdk", 2, "UIKit", Frameworks, "0");
        AddLibraryToIOSSDK("22.0", "iPhoneOS16.2.sdk", 1, "libz.tbd", "$(SDKROOT)/usr/lib", "0");
        EXPECT_EQ(Channel, (Names{c.Message, c.Message})) << "one message per call";
        EXPECT_EQ(Stored(), before);
    }

    Channel.clear();
    const std::string before = Stored();
    // OpenKey is called without creating the key, so a missing SDK only logs that the open failed.
    AddLibraryToIOSSDK("22.0", "iPhoneOS99.sdk", 2, "UIKit", Frameworks, "0");
    EXPECT_EQ(Channel,
              Names{"AddLibraryToIOSSDK Open key "
                    "\"\\Software\\Embarcadero\\BDS\\22.0\\PlatformSDKs\\iPhoneOS99.sdk\\\""
                    " fail!"});
    EXPECT_EQ(Stored(), before) << "the SDK key is not created";
}

TEST_F(IdeRegistry, AddToAllTouchesOnlyIOSDeviceSDKs) {
    const std::string empty = "\"PathCount\"=dword:00000000\n\n";
    const std::string bds = "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\";
    // The store mixes keys that must be skipped with keys that take the entry: a version without
    // PlatformSDKs, Android, a lower-case iPhoneOS name, a simulator, a MacOSX SDK, and an
    // iPhoneOS key that lacks PathCount.
    Store(bds + "21.0]\n\n" +                                 // no PlatformSDKs
          SDKs + "\\AndroidSDK-2525]\n" + empty +             //
          SDKs + "\\iphoneos15.0.sdk]\n" + empty +            // lower case
          IOSKey + empty +                                    //
          SDKs + "\\iPhoneSimulator16.2.sdk]\n" + empty +     //
          bds + "23.0\\PlatformSDKs\\iPhoneOS16.0.sdk]\n\n" + // no PathCount
          bds +
          "23.0\\PlatformSDKs\\iPhoneOS17.0.sdk]\n"
          "\"PathCount\"=dword:00000001\n\"Mask0\"=\"Foundation\"\n\n" +
          bds + "23.0\\PlatformSDKs\\MacOSX13.1.sdk]\n" + empty);

    AddLibraryToAllIOSSDK(1, "libicucore.tbd", "$(SDKROOT)/usr/lib", "0");
    // Only the iPhoneOS16.0.sdk key, which has no PathCount, produces a message. Every other key
    // is either skipped quietly or takes the entry.
    EXPECT_EQ(Channel, Names{"AddLibraryToIOSSDK PathCount is not exist!"});

    TRegistry reg;
    // Leaves reg open on the key it read, so the ReadInteger and GetValueNames calls that follow
    // look at that same key. A missing value reads as "".
    auto maskOf = [&](const std::string& AKey, const std::string& AMask) {
        EXPECT_TRUE(reg.OpenKey("\\Software\\Embarcadero\\BDS\\" + AKey, false)) << AKey;
        return reg.ReadString(AMask);
    };
    EXPECT_EQ(maskOf("22.0\\PlatformSDKs\\iPhoneOS16.2.sdk", "Mask0"), "libicucore.tbd");
    EXPECT_EQ(reg.ReadInteger("PathCount"), 1);
    EXPECT_EQ(maskOf("23.0\\PlatformSDKs\\iPhoneOS17.0.sdk", "Mask1"), "libicucore.tbd")
        << "a failing SDK does not stop the loop";
    EXPECT_EQ(reg.ReadInteger("PathCount"), 2);
    for (const char* untouched :
         {"22.0\\PlatformSDKs\\AndroidSDK-2525", "22.0\\PlatformSDKs\\iphoneos15.0.sdk",
          "22.0\\PlatformSDKs\\iPhoneSimulator16.2.sdk", "23.0\\PlatformSDKs\\MacOSX13.1.sdk"}) {
        EXPECT_EQ(maskOf(untouched, "Mask0"), "") << untouched;
        // The skipped SDK keys still hold only their PathCount, with no new values.
        EXPECT_EQ(reg.GetValueNames(), Names{"PathCount"}) << untouched;
    }
    EXPECT_EQ(maskOf("23.0\\PlatformSDKs\\iPhoneOS16.0.sdk", "Mask0"), "");
    EXPECT_EQ(reg.GetValueNames(), Names{});

    // The version without platform SDKs got an empty key, and nothing else.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Embarcadero\\BDS\\21.0", false));
    EXPECT_EQ(reg.GetKeyNames(), Names{"PlatformSDKs"});
    ASSERT_TRUE(reg.OpenKey("PlatformSDKs", false));
    EXPECT_EQ(reg.GetKeyNames(), Names{});
    EXPECT_EQ(reg.GetValueNames(), Names{});
}

class IdeRegistryAndroid : public IdeRegistry {
protected:
    // The default Android SDK of version 22.0 with these values.
    void AndroidSDK(const std::string& AValues) {
        // Writes the PlatformSDKs key with Default_Android naming AndroidSDK-2525, and that SDK's
        // key holding AValues.
        Store(SDKs + "]\n\"Default_Android\"=\"AndroidSDK-2525\"\n\n" + SDKs +
              "\\AndroidSDK-2525]\n" + AValues + "\n");
    }

    // Doubles each backslash, as .reg string values need. The step of 2 moves past both the
    // inserted and the original backslash, so the same one is never found again. For example, C:\a
    // becomes C:\\a.
    static std::string Escaped(std::string APath) {
        for (size_t i = 0; (i = APath.find('\\', i)) != std::string::npos; i += 2)
            APath.insert(i, "\\");
        return APath;
    }

    bool Get(const std::string& AVersion = "22.0") {
        return TProjectConfig().GetAndroidSDKSetting(AVersion, JDK, SDK, Platform, BuildTools);
    }

    // Placeholder texts that show which outputs a call overwrote. The last Android test checks
    // that a failed lookup leaves all four unchanged.
    std::string JDK = "jdk?", SDK = "sdk?", Platform = "platform?", BuildTools = "tools?";
};

TEST_F(IdeRegistryAndroid, ReadsTheDefaultAndroidSDKOfAVersion) {
    const std::string root = Dir.File("sdk");
    std::filesystem::create_directory(root);
    AndroidSDK("\"JDKKeyToolPath\"=\"C:\\\\jdk-11\\\\bin\\\\keytool.exe\"\n"
               "\"SystemRoot\"=\"" +
               Escaped(root) +
               "\"\n"
               "\"SDKApiLevelPath\"=\"C:\\\\sdk\\\\platforms\\\\android-32\"\n"
               "\"SDKAaptPath\"=\"C:\\\\sdk\\\\build-tools\\\\32.0.0\\\\aapt.exe\"\n");
    // JDK is the keytool path without \bin\keytool.exe. SDK is SystemRoot, Platform is taken as it
    // is, and BuildTools is aapt's folder with a trailing backslash.
    EXPECT_TRUE(Get()) << "the SDK root exists, though the JDK does not";
    EXPECT_EQ(JDK, "C:\\jdk-11");
    EXPECT_EQ(SDK, root);
    EXPECT_EQ(Platform, "C:\\sdk\\platforms\\android-32");
    EXPECT_EQ(BuildTools, "C:\\sdk\\build-tools\\32.0.0\\");

    // Any one folder that exists will do; with none the values are still handed out.
    const std::string tools = Dir.File("build-tools");
    std::filesystem::create_directory(tools);
    // Values absent from the key come back as "", not as the previous call's results.
    AndroidSDK("\"SDKAaptPath\"=\"" + Escaped(tools) + "\\\\aapt.exe\"\n");
    EXPECT_TRUE(Get());
    EXPECT_EQ(BuildTools, tools + "\\");
    EXPECT_EQ(JDK, "");
    EXPECT_EQ(SDK, "");

    AndroidSDK("\"JDKKeyToolPath\"=\"C:\\\\jdk\\\\bin\\\\keytool.exe\"\n");
    // The JDK folder does not exist and nothing else is given, so the call returns false, but JDK
    // is still filled in.
    EXPECT_FALSE(Get());
    EXPECT_EQ(JDK, "C:\\jdk");
    EXPECT_EQ(BuildTools, "");
    EXPECT_EQ(Channel, Names{});
}

TEST_F(IdeRegistryAndroid, ReadsAnExportOfARealMachine) {
    WriteBytes(File, ReadBytes(std::filesystem::path(VELTOSDK_FIXTURES_DIR) / "registry" /
                               "RADStudio22.reg"));
    // The values are filled in even though the call returns false.
    EXPECT_FALSE(Get()) << "none of the Windows folders exists here";
    EXPECT_EQ(JDK, "C:\\Program Files\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot");
    EXPECT_EQ(BuildTools, "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\"
                          "CatalogRepository\\AndroidSDK-2525-22.0.46141.0937\\build-tools\\"
                          "32.0.0\\");
}

TEST_F(IdeRegistryAndroid, WithoutADefaultAndroidSDKLeavesTheValuesAsTheyWere) {
    // The cases are an empty default name, no default name, and a default that names an SDK key
    // which does not exist.
    const Names stores = {
        SDKs + "]\n\"Default_Android\"=\"\"\n\n" + SDKs + "\\AndroidSDK-2525]\n\n",
        SDKs + "]\n\n" + SDKs + "\\AndroidSDK-2525]\n\n",
        SDKs + "]\n\"Default_Android\"=\"AndroidSDK-9999\"\n\n",
    };
    for (const auto& store : stores) {
        Store(store);
        EXPECT_FALSE(Get()) << store;
    }
    EXPECT_EQ(Channel, Names{});

    // Only a missing version key is logged; none of the four calls writes the outputs.
    EXPECT_FALSE(Get("99.0"));
    EXPECT_EQ(Channel, Names{"GetAndroidSDKSetting Open key "
                             "\"\\Software\\Embarcadero\\BDS\\99.0\\PlatformSDKs\\\" fail!"});
    EXPECT_EQ(JDK + SDK + Platform + BuildTools, "jdk?sdk?platform?tools?");
}

TEST_F(IdeRegistryAndroid, AValueOfTheWrongTypeReachesTheCaller) {
    AndroidSDK("\"JDKKeyToolPath\"=dword:00000001\n");
    // A type error from the registry is not caught or logged but thrown to the caller.
    EXPECT_THROW(Get(), ERegistryError);
}

} // namespace
} // namespace velto
