// A whole-configuration run (ProcessAll, every step, the IDE registry included) against a
// registry store of a real machine's size, against the same run with a small store. The store
// is parsed once and written once per run, so its size should hardly show in the run's time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/lang.h"
#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/platform/registry.h"
#include "deployment/config_model.h"
#include "deployment/project_config.h"

namespace {

namespace fs = std::filesystem;
using namespace velto;

constexpr int Pairs = 7;
constexpr double RatioTarget = 1.3;
const TStringList Versions = {"20.0", "21.0", "22.0", "23.0"};
constexpr int EntriesPerSDK = 8; // registered already, in both stores

// A `reg export` of HKEY_CURRENT_USER of a machine with four IDE versions, two iOS device SDKs
// each (and a simulator, Android and macOS SDK), padded with the other settings an IDE keeps
// until the file reaches ABytes: UTF-16LE with BOM and CR LF.
std::string BuildStore(size_t ABytes) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    auto key = [&](const std::string& APath) {
        text += "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\" + APath + "]\r\n";
    };
    for (size_t v = 0; v < Versions.size(); ++v) {
        const std::string& version = Versions[v];
        key(version);
        text += "\"RootDir\"=\"C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\" + version +
                "\\\\\"\r\n\r\n";
        key(version + "\\PlatformSDKs");
        text += "\"Default_Android\"=\"AndroidSDK-2525\"\r\n\r\n";
        key(version + "\\PlatformSDKs\\AndroidSDK-2525");
        text += "\"SystemRoot\"=\"C:\\\\sdk\"\r\n\"SDKAaptPath\"=\"C:\\\\sdk\\\\aapt.exe\"\r\n\r\n";
        for (const std::string sdk : {"iPhoneOS16.2.sdk", "iPhoneOS17.0.sdk",
                                      "iPhoneSimulator17.0.sdk", "MacOSX13.1.sdk"}) {
            key(version + "\\PlatformSDKs\\" + sdk);
            text += "\"PathCount\"=dword:" + std::string(7, '0') + std::to_string(EntriesPerSDK) +
                    "\r\n";
            for (int i = 0; i < EntriesPerSDK; ++i) {
                const std::string n = std::to_string(i);
                text += "\"Type" + n + "\"=dword:00000002\r\n\"Mask" + n + "\"=\"Existing" + n +
                        "\"\r\n\"Path" + n + "\"=\"$(SDKROOT)/System/Library/Frameworks\"\r\n" +
                        "\"IncludeSubDir" + n + "\"=\"0\"\r\n";
            }
            text += "\r\n";
        }
    }
    // Each character below is two bytes in the file.
    for (int k = 0; text.size() * 2 < ABytes; ++k) {
        key(Versions[static_cast<size_t>(k) % Versions.size()] + "\\History Lists\\hl" +
            std::to_string(k));
        text += "\"Count\"=dword:00000028\r\n";
        for (int i = 0; i < 40 && text.size() * 2 < ABytes; ++i)
            text += "\"Item" + std::to_string(i) + "\"=\"C:\\\\Users\\\\dev\\\\Documents\\\\" +
                    "Embarcadero\\\\Studio\\\\Projects\\\\App" + std::to_string(k * 40 + i) +
                    "\\\\Unit" + std::to_string(i) + ".pas\"\r\n";
        text += "\r\n";
    }
    std::string bytes(Utf16LEBom);
    for (char16_t u : Utf8ToUtf16(text)) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

double MsSince(std::chrono::steady_clock::time_point AStart) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - AStart)
        .count();
}

struct TRun {
    double Ms = 0;
    double StoreWriteMs = 0; // of Ms: the store's atomic rewrite
    TRegistryStoreCounters Counters;
};

// One run of ProcessAll on a fresh copy of the project and the store (or, with AKeepStore, on
// the store the previous run left).
TRun Run(const fs::path& ADir, const std::string& AStoreBytes, bool AKeepStore) {
    const fs::path project = ADir / "MobileApp.dproj";
    for (const char* name : {"AndroidManifest.template.xml", "info.plist.TemplateiOS.xml"})
        fs::remove(ADir / name);
    fs::copy_file(fs::path(VELTOSDK_FIXTURES_DIR) / "projects" / "MobileApp.dproj", project,
                  fs::copy_options::overwrite_existing);
    if (!AKeepStore)
        WriteFileAtomic((ADir / "HKCU.reg").string(), AStoreBytes);
    TProjectConfig config;
    config.LoadFromINI((ADir / "PaySDK" / "DeployConfig.ini").string());

    ResetRegistryStoreCounters();
    // The store's writes as the run makes them, timed where they happen.
    double storeWriteMs = 0;
    TRegistryStoreWriter previous = SetRegistryStoreWriter(
        [&](const std::string& AFileName, std::span<const std::string_view> APieces) {
            const auto at = std::chrono::steady_clock::now();
            WriteFilePiecesAtomic(AFileName, APieces);
            storeWriteMs += MsSince(at);
        });
    const auto start = std::chrono::steady_clock::now();
    const bool ok = config.ProcessAll(project.string());
    const auto stop = std::chrono::steady_clock::now();
    SetRegistryStoreWriter(std::move(previous));
    if (!ok) {
        std::fprintf(stderr, "ProcessAll failed\n");
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(stop - start).count(), storeWriteMs,
            RegistryStoreCounters()};
}

void UseStore(const fs::path& AFile) {
#ifdef _WIN32
    _putenv_s("VELTOSDK_REGISTRY", AFile.string().c_str());
#else
    setenv("VELTOSDK_REGISTRY", AFile.c_str(), 1);
#endif
}

double Median(std::vector<double> AValues) {
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}


// Where a registering run's store time goes at one size: reading the file, its first parse
// (read included), one registration's change and encoding with the disk write left out, and
// the atomic write with its syncs that replaces the store with what the registration gave, as
// a run does.
struct TPhases {
    std::vector<double> Read, Parse, Encode, Write;
};

void MeasurePhases(const fs::path& ADir, const std::string& AStoreBytes, int ARound,
                   TPhases& APhases) {
    // A file of its own each round: a hive parses a file once per process.
    const fs::path store = ADir / ("phases" + std::to_string(ARound) + ".reg");
    WriteFileAtomic(store.string(), AStoreBytes);

    auto start = std::chrono::steady_clock::now();
    const std::string bytes = ReadFileBytes(store.string());
    APhases.Read.push_back(MsSince(start));
    if (bytes.size() != AStoreBytes.size())
        std::exit(1);

    TRegistry reg(OpenRegistryFile(store.string()));
    start = std::chrono::steady_clock::now();
    const bool opened = reg.OpenKey("\\Software\\Embarcadero\\BDS\\" + Versions.front() +
                                        "\\PlatformSDKs\\iPhoneOS17.0.sdk",
                                    false);
    APhases.Parse.push_back(MsSince(start));
    if (!opened) {
        std::fprintf(stderr, "the store has no iOS SDK key\n");
        std::exit(1);
    }

    // The stand-in keeps a copy of what would be written, for the write below; the copy is
    // not the registration's cost.
    std::string written;
    double copyMs = 0;
    TRegistryStoreWriter previous = SetRegistryStoreWriter(
        [&](const std::string&, std::span<const std::string_view> APieces) {
            const auto at = std::chrono::steady_clock::now();
            for (const std::string_view piece : APieces)
                written += piece;
            copyMs = MsSince(at);
        });
    start = std::chrono::steady_clock::now();
    {
        TRegistryUpdate update(reg.Hive());
        reg.WriteInteger("Type8", 2);
        reg.WriteString("Mask8", "Phases");
        reg.WriteString("Path8", "$(SDKROOT)/usr/lib");
        reg.WriteString("IncludeSubDir8", "0");
        reg.WriteInteger("PathCount", 9);
        update.Commit();
    }
    APhases.Encode.push_back(MsSince(start) - copyMs);
    SetRegistryStoreWriter(std::move(previous));
    if (written.size() < AStoreBytes.size()) {
        std::fprintf(stderr, "the registration was not encoded\n");
        std::exit(1);
    }
    start = std::chrono::steady_clock::now();
    WriteFileAtomic(store.string(), written);
    APhases.Write.push_back(MsSince(start));
    fs::remove(store);
}

void PrintPhases(const char* ASize, const TPhases& APhases) {
    std::printf("%-28s %10.2f %10.2f %10.2f %10.2f\n", ASize, Median(APhases.Read),
                Median(APhases.Parse), Median(APhases.Encode), Median(APhases.Write));
}

} // namespace

// With an argument "small" or "large": one registering run with that store and one run after
// it, nothing timed, for a profiler (valgrind --tool=callgrind --toggle-collect='*ProcessAll*').
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    SetMessageBoxHandler(
        [](const std::string& AText) { std::fprintf(stderr, "message: %s\n", AText.c_str()); });
    std::random_device rd;
    const fs::path root =
        fs::temp_directory_path() / ("veltosdk-registry-bench-" + std::to_string(rd()));
    const fs::path small = root / "small";
    const fs::path large = root / "large";
    for (const auto& dir : {small, large}) {
        fs::create_directories(dir);
        fs::copy(fs::path(VELTOSDK_FIXTURES_DIR) / "bundles" / "PaySDK", dir / "PaySDK",
                 fs::copy_options::recursive);
    }
    const std::string smallStore = BuildStore(60 * 1024);
    const std::string largeStore = BuildStore(3 * 1024 * 1024);
    const size_t registrations =
        (GlobalIOSFrameworkList.size() + GlobalIOSDylibList.size()) * Versions.size() * 2;
    if (only == "small" || only == "large") {
        const fs::path& dir = only == "small" ? small : large;
        UseStore(dir / "HKCU.reg");
        const TRun fresh = Run(dir, only == "small" ? smallStore : largeStore, false);
        const TRun again = Run(dir, {}, true);
        fs::remove_all(root);
        std::printf("%s store: %llu parses, %llu writes registering; %llu, %llu registered\n",
                    only.c_str(), static_cast<unsigned long long>(fresh.Counters.Parses),
                    static_cast<unsigned long long>(fresh.Counters.Writes),
                    static_cast<unsigned long long>(again.Counters.Parses),
                    static_cast<unsigned long long>(again.Counters.Writes));
        return 0;
    }

    std::vector<double> smallMs, largeMs, smallAgainMs, largeAgainMs;
    std::vector<double> smallWriteMs, largeWriteMs; // the store's rewrite within those runs
    TRun largeFresh, largeAgain;
    for (int i = 0; i < Pairs; ++i) {
        // Alternate which goes first, so that neither gains from a warm cache alone.
        auto runSmall = [&] {
            UseStore(small / "HKCU.reg");
            const TRun run = Run(small, smallStore, false);
            smallMs.push_back(run.Ms);
            smallWriteMs.push_back(run.StoreWriteMs);
            smallAgainMs.push_back(Run(small, smallStore, true).Ms);
        };
        auto runLarge = [&] {
            UseStore(large / "HKCU.reg");
            largeFresh = Run(large, largeStore, false);
            largeMs.push_back(largeFresh.Ms);
            largeWriteMs.push_back(largeFresh.StoreWriteMs);
            largeAgain = Run(large, largeStore, true);
            largeAgainMs.push_back(largeAgain.Ms);
        };
        if (i % 2 == 0) {
            runSmall();
            runLarge();
        } else {
            runLarge();
            runSmall();
        }
    }
    TPhases smallPhases, largePhases;
    for (int i = 0; i < Pairs; ++i) {
        if (i % 2 == 0) {
            MeasurePhases(small, smallStore, i, smallPhases);
            MeasurePhases(large, largeStore, i, largePhases);
        } else {
            MeasurePhases(large, largeStore, i, largePhases);
            MeasurePhases(small, smallStore, i, smallPhases);
        }
    }
    fs::remove_all(root);

    std::printf(
        "ProcessAll of one SDK configuration; %zu library registrations with %zu iOS SDKs\n",
        registrations, Versions.size() * 2);
    std::printf("%-28s %10s %10s %8s %8s\n", "store", "min ms", "median ms", "parses", "writes");
    std::printf("%-28s %10.1f %10.1f\n", "60 KB, registers all",
                *std::min_element(smallMs.begin(), smallMs.end()), Median(smallMs));
    std::printf("%-28s %10.1f %10.1f %8llu %8llu\n", "3 MB, registers all",
                *std::min_element(largeMs.begin(), largeMs.end()), Median(largeMs),
                static_cast<unsigned long long>(largeFresh.Counters.Parses),
                static_cast<unsigned long long>(largeFresh.Counters.Writes));
    std::printf("%-28s %10.1f %10.1f\n", "60 KB, all registered",
                *std::min_element(smallAgainMs.begin(), smallAgainMs.end()), Median(smallAgainMs));
    std::printf("%-28s %10.1f %10.1f %8llu %8llu\n", "3 MB, all registered",
                *std::min_element(largeAgainMs.begin(), largeAgainMs.end()), Median(largeAgainMs),
                static_cast<unsigned long long>(largeAgain.Counters.Parses),
                static_cast<unsigned long long>(largeAgain.Counters.Writes));
    auto least = [](const std::vector<double>& AValues) {
        return *std::min_element(AValues.begin(), AValues.end());
    };
    const double ratio = Median(largeMs) / Median(smallMs);
    const double ratioAgain = Median(largeAgainMs) / Median(smallAgainMs);
    std::printf("3 MB / 60 KB (median of %d alternating pairs): %.2f registering, %.2f registered "
                "(target <= %.1f); of the minimums: %.2f, %.2f\n",
                Pairs, ratio, ratioAgain, RatioTarget, least(largeMs) / least(smallMs),
                least(largeAgainMs) / least(smallAgainMs));
    std::printf("store parses per run <= 2: %s; writes per run <= 1 per SDK key changed (%zu): %s; "
                "no write when nothing changed: %s\n",
                largeFresh.Counters.Parses <= 2 ? "yes" : "NO", Versions.size() * 2,
                largeFresh.Counters.Writes <= Versions.size() * 2 ? "yes" : "NO",
                largeAgain.Counters.Writes == 0 ? "yes" : "NO");
    std::printf("\nthe store alone, median ms: %10s %10s %10s %10s\n", "read", "parse", "register",
                "write+sync");
    PrintPhases("60 KB", smallPhases);
    PrintPhases("3 MB", largePhases);
    std::printf("(parse includes the read; register: one entry's update and encoding, the disk "
                "write left out; write+sync: the store replaced by its registered form)\n");
    // The atomic rewrite of a changed store writes and syncs every byte of it, and the old file
    // is freed when the new one takes its name: of all the store's costs only this one cannot
    // shrink below the size of the file. The ratio the registering runs would have if nothing
    // else grew with the store, from the rewrites timed within them:
    const double floor =
        (Median(smallMs) + Median(largeWriteMs) - Median(smallWriteMs)) / Median(smallMs);
    std::printf("the store's rewrite within the registering runs, median ms: 60 KB %.2f, 3 MB "
                "%.2f; the ratio if nothing else grew with the store: %.2f\n",
                Median(smallWriteMs), Median(largeWriteMs), floor);
    return 0;
}
