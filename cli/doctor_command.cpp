// doctor: what the R.jar and jar roads need, each line ok or missing with the way to fix it.
// It only reads: no registry key is created, no tool is run.

#include "cli/cli.h"
#include "deployment/deployment.h"

namespace velto::cli {

namespace {

// Prints one line per check as it is made and remembers whether all of them passed; AllOk decides
// the exit code.
class TReport {
public:
    bool AllOk = true;

    void Ok(const std::string& AText) { Line(true, AText, ""); }
    void Missing(const std::string& AText, const std::string& AFix) { Line(false, AText, AFix); }
    void Check(bool AOk, const std::string& AText, const std::string& AFix) {
        Line(AOk, AText, AFix);
    }

private:
    void Line(bool AOk, const std::string& AText, const std::string& AFix) {
        // Once a line fails, AllOk stays false for the rest of the report.
        AllOk = AllOk && AOk;
        std::string status =
            AOk ? GetLangString({"正常", "ok"}) : GetLangString({"缺少", "missing"});
        // Status is padded to eight characters so the texts line up: 'ok' becomes 'ok' plus six
        // spaces, and a longer status is left as is.
        status.resize(std::max<size_t>(status.size(), 8), ' ');
        std::string line = status + AText;
        // AFix is shown only on failing lines, and only when it is not empty.
        if (!AOk && !AFix.empty())
            line += " -- " + GetLangString({"解决: ", "fix: "}) + AFix;
        Console().Result(line + "\n");
    }
};

std::string Join(const std::string& ADir, const std::string& AName) {
    return IncludeTrailingPathDelimiter(ADir) + AName;
}

} // namespace

TCommand RegisterDoctorCommand(CLI::App& AApp) {
    struct TArgs {
        std::string Version;
    };
    auto args = std::make_shared<TArgs>();
    CLI::App* command = AddCommand(
        AApp, "doctor",
        "Check what the R.jar and jar builds need: the registry store and its IDE versions, the "
        "version's Android SDK settings, the JDK (javac, jar), aapt, dx or d8, android.jar, and "
        "the iOS SDKs");
    command->add_option("--ide-version", args->Version,
                        "IDE version to check (default: the newest installed)");
    return {
        command, [args] {
            TReport report;
            // On Windows an empty store name means the system registry is read; elsewhere the
            // store is always a file, and that file must exist.
            const std::string store = RegistryFileName();
#ifdef _WIN32
            const bool realRegistry = store.empty();
#else
                const bool realRegistry = false;
#endif
            if (realRegistry)
                report.Ok(
                    GetLangString({"注册表: Windows注册表", "registry: the Windows registry"}));
            else
                report.Check(
                    FileExists(store), GetLangString({"注册表文件: ", "registry store: "}) + store,
                    GetLangString({"把RAD Studio机器上HKCU\\Software\\Embarcadero\\BDS的reg "
                                   "export导出文件复制到这里, 或用VELTOSDK_REGISTRY指定",
                                   "copy the 'reg export' of HKCU\\Software\\Embarcadero\\BDS from "
                                   "a RAD Studio machine there, or name it in VELTOSDK_REGISTRY"}));

            const std::shared_ptr<IRegistryHive> hive = CurrentUserRegistry();
            // Opened without creating the key, so the report never writes the registry.
            auto bds = hive->OpenKey({"Software", "Embarcadero", "BDS"}, false);
            const TStringList versions = bds ? bds->GetKeyNames() : TStringList();
            report.Check(!versions.empty(),
                         GetLangString({"IDE版本: ", "IDE versions: "}) +
                             StringListCommaText(versions),
                         GetLangString({"安装RAD Studio, 或导入其注册表设置",
                                        "install RAD Studio, or import its registry settings"}));
            // The version checked below is the given one, else the last one listed, else
            // ChooseIDEVersion's default. With no versions found above, it is that default.
            const std::string version = ChooseIDEVersion(args->Version);
            auto sdks =
                hive->OpenKey({"Software", "Embarcadero", "BDS", version, "PlatformSDKs"}, false);
            // Default_Android names the subkey that holds the default Android SDK. Without the
            // PlatformSDKs key or that value, android stays null and the check fails.
            const std::string defaultAndroid = sdks ? sdks->ReadString("Default_Android") : "";
            auto android = defaultAndroid.empty()
                               ? nullptr
                               : hive->OpenKey({"Software", "Embarcadero", "BDS", version,
                                                "PlatformSDKs", defaultAndroid},
                                               false);
            report.Check(android != nullptr,
                         GetLangString({"Android SDK设置, IDE版本 ",
                                        "Android SDK settings of IDE version "}) +
                             version + (defaultAndroid.empty() ? "" : ": " + defaultAndroid),
                         GetLangString({"在IDE的SDK管理器中为此版本添加Android SDK并设为默认",
                                        "add an Android SDK for this version in the IDE's SDK "
                                        "Manager and make it the default"}));
            // The tool checks run only when the SDK settings key opened; otherwise their lines are
            // left out rather than reported as missing.
            if (android) {
                std::string jdk, sdk, platform, buildTools;
                // Fills the JDK, SDK, platform and build-tools paths for this version from the
                // settings.
                TProjectConfig().GetAndroidSDKSetting(version, jdk, sdk, platform, buildTools);
                const std::string fixSDK = GetLangString(
                    {"在IDE的SDK管理器中修正此Android SDK的路径",
                     "correct the paths of this Android SDK in the IDE's SDK Manager"});
                report.Check(DirectoryExists(jdk), "JDK: " + jdk, fixSDK);
                for (const char* tool : {"javac", "jar"}) {
                    const std::string path = Join(Join(jdk, "bin"), std::string(tool) + ExecutableSuffix());
                    report.Check(FileExists(path), std::string(tool) + ": " + path,
                                 GetLangString({"安装完整的JDK(不只是JRE)",
                                                "install a full JDK, not only a JRE"}));
                }
                // buildTools is joined by plain concatenation, unlike the JDK paths, so the tool
                // name follows its text directly.
                const std::string aapt = buildTools + "aapt" + ExecutableSuffix();
                report.Check(FileExists(aapt), "aapt: " + aapt, fixSDK);
                const std::string dx = buildTools + "dx" + ToolScriptSuffix();
                const std::string d8 = buildTools + "d8" + ToolScriptSuffix();
                // Either tool passes. The line shows dx when dx exists or when neither does, and
                // d8 only when d8 alone exists.
                report.Check(FileExists(dx) || FileExists(d8),
                             "dx/d8: " + (FileExists(dx) || !FileExists(d8) ? dx : d8),
                             GetLangString({"在Android SDK中安装build-tools",
                                            "install the build-tools in the Android SDK"}));
                const std::string androidJar = Join(platform, "android.jar");
                report.Check(
                    FileExists(androidJar), "android.jar: " + androidJar,
                    GetLangString({"在Android SDK中安装此API级别的平台",
                                   "install the platform of this API level in the Android SDK"}));
            }
            TStringList iosSDKs;
            // Only subkeys whose names start with iPhoneOS count as iOS SDKs; without the
            // PlatformSDKs key the list stays empty.
            if (sdks)
                for (const std::string& name : sdks->GetKeyNames())
                    if (name.starts_with("iPhoneOS"))
                        iosSDKs.push_back(name);
            // A missing iOS SDK also clears AllOk, so it alone gives ecFailed.
            report.Check(
                !iosSDKs.empty(),
                GetLangString({"iOS SDK: ", "iOS SDKs: "}) + StringListCommaText(iosSDKs),
                GetLangString(
                    {"在IDE的SDK管理器中添加iOS设备SDK(仅iOS需要)",
                     "add an iOS device SDK in the IDE's SDK Manager (needed for iOS only)"}));
            return report.AllOk ? ecDone : ecFailed;
        }};
}

} // namespace velto::cli
