// Writing a deploy list into a large project file, against a bare pugixml load + save of the
// same file that replaces it the same safe way (temporary file, sync, rename, folder sync). The
// engine keeps every byte it does not change, so it should stay within a small factor of the
// plain parser and grow linearly with the file.
//
// With --only=save or --only=baseline and --entries=N it runs just that operation once, for
// counting instructions, which unlike wall time does not depend on what else the machine runs:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*RunOnce*'
//            veltosdk_bench_deploy_section --only=save --entries=20000

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <pugixml.hpp>

#include "common/lang.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/strings.h"
#include "deployment/project_config.h"

namespace {

namespace fs = std::filesystem;
using namespace velto;

constexpr int Pairs = 7;
constexpr double RatioTarget = 1.5;
constexpr double GrowthTarget = 2.1;

std::string LocalNameOf(int AIndex) {
    return "sdk\\lib" + std::to_string(AIndex % 97) + "\\file" + std::to_string(AIndex) + ".so";
}

// A project in DemoApp.dproj's shape (BOM, CR LF, 4-space indent) with AEntries deploy entries;
// every second one has a second platform.
std::string BuildProject(int AEntries) {
    TStringList lines = {
        "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">",
        "    <PropertyGroup>",
        "        <ProjectGuid>{6C4A1F0E-2B3D-4E5F-8A9B-0C1D2E3F4A5B}</ProjectGuid>",
        "        <ProjectVersion>19.5</ProjectVersion>",
        "        <FrameworkType>FMX</FrameworkType>",
        "        <MainSource>BenchApp.dpr</MainSource>",
        "        <Platform Condition=\"'$(Platform)'==''\">Android64</Platform>",
        "    </PropertyGroup>",
        "    <ItemGroup>",
        "        <DelphiCompile Include=\"$(MainSource)\">",
        "            <MainSource>MainSource</MainSource>",
        "        </DelphiCompile>",
        "    </ItemGroup>",
        "    <ProjectExtensions>",
        "        <Borland.Personality>Delphi.Personality.12</Borland.Personality>",
        "        <BorlandProject>",
        "            <Delphi.Personality>",
        "                <Source>",
        "                    <Source Name=\"MainSource\">BenchApp.dpr</Source>",
        "                </Source>",
        "            </Delphi.Personality>",
        "            <Deployment Version=\"3\">",
    };
    for (int i = 0; i < AEntries; ++i) {
        const std::string name = "file" + std::to_string(i) + ".so";
        lines.push_back("                <DeployFile LocalName=\"" + LocalNameOf(i) +
                        "\" Configuration=\"Debug\" Class=\"File\">");
        auto platform = [&](const char* APlatform) {
            lines.push_back(std::string("                    <Platform Name=\"") + APlatform +
                            "\">");
            lines.push_back(
                "                        <RemoteDir>library\\lib\\arm64-v8a\\</RemoteDir>");
            lines.push_back("                        <RemoteName>" + name + "</RemoteName>");
            lines.push_back("                        <Overwrite>True</Overwrite>");
            lines.push_back("                    </Platform>");
        };
        platform("Android64");
        if (i % 2 == 1)
            platform("Android");
        lines.push_back("                </DeployFile>");
    }
    lines.insert(
        lines.end(),
        {
            "                <DeployClass Name=\"AndroidClasses\">",
            "                    <Platform Name=\"Android64\">",
            "                        <RemoteDir>classes</RemoteDir>",
            "                        <Operation>64</Operation>",
            "                    </Platform>",
            "                </DeployClass>",
            "                <ProjectRoot Platform=\"Android64\" Name=\"$(PROJECTNAME)\"/>",
            "            </Deployment>",
            "        </BorlandProject>",
            "        <ProjectFileVersion>12</ProjectFileVersion>",
            "    </ProjectExtensions>",
            "</Project>",
        });
    return "\xEF\xBB\xBF" + JoinLinesCRLF(lines);
}

// AEntries entries: even ones name an existing entry with Overwrite changed, odd ones are new.
void BuildList(int AEntries, TDeployFileList& AList) {
    for (int i = 0; i < AEntries; ++i) {
        auto file = std::make_unique<TDeployFile>();
        file->LocalName =
            i % 2 == 0 ? LocalNameOf(i) : "sdk\\new\\added" + std::to_string(i) + ".so";
        file->Class_ = "File";
        auto platform = std::make_unique<TDeployFilePlatform>();
        platform->Platform_ = "Android64";
        platform->RemoteDir = "library\\lib\\arm64-v8a\\";
        platform->RemoteName =
            i % 2 == 0 ? "file" + std::to_string(i) + ".so" : "added" + std::to_string(i) + ".so";
        platform->Overwrite = "False";
        file->Platforms.Add(std::move(platform));
        AList.Add(std::move(file));
    }
}

// What one operation cost besides wall time: wall time on a shared machine mixes in the other
// builds and the disk, while CPU time and page faults (each fresh page of a large buffer is one)
// are the process's own.
struct TCost {
    double WallMs = 0;
    double CpuMs = 0; // user + system
    long MinorFaults = 0;
};

struct TUsage {
    double CpuMs;
    long MinorFaults;
};

TUsage Usage() {
#ifdef _WIN32
    return {0, 0}; // not counted there
#else
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& ATime) {
        return static_cast<double>(ATime.tv_sec) * 1e3 + static_cast<double>(ATime.tv_usec) / 1e3;
    };
    return {ms(u.ru_utime) + ms(u.ru_stime), u.ru_minflt};
#endif
}

TCost Run(const std::function<void()>& ARun) {
    const TUsage before = Usage();
    const auto start = std::chrono::steady_clock::now();
    ARun();
    const auto stop = std::chrono::steady_clock::now();
    const TUsage after = Usage();
    return {std::chrono::duration<double, std::milli>(stop - start).count(),
            after.CpuMs - before.CpuMs, after.MinorFaults - before.MinorFaults};
}

double TimeMs(const std::function<void()>& ARun) {
    return Run(ARun).WallMs;
}

double Median(std::vector<double> AValues) {
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

double Min(const std::vector<double>& AValues) {
    return *std::min_element(AValues.begin(), AValues.end());
}

struct TStringWriter : pugi::xml_writer {
    std::string Out;
    void write(const void* AData, size_t ASize) override {
        Out.append(static_cast<const char*>(AData), ASize);
    }
};

// The baseline: what any tool that parses and writes the file back must do at least.
bool Baseline(const std::string& APath) {
    pugi::xml_document doc;
    if (!doc.load_file(APath.c_str()))
        return false;
    TStringWriter writer;
    doc.save(writer);
    WriteFileAtomic(APath, writer.Out);
    return true;
}

// Kept out of line so that callgrind can count exactly these.
[[gnu::noinline]] bool RunOnceBaseline(const std::string& APath) {
    return Baseline(APath);
}

[[gnu::noinline]] bool RunOnceSave(TProjectConfig& AConfig, const TDeployFileList& AList,
                                   const std::string& APath) {
    return AConfig.SaveDeployFileListToProject(AList, APath);
}

struct TResult {
    int Entries = 0;
    double SizeMB = 0, SavedMB = 0;
    std::vector<double> Baseline, Save, PairRatios;
    std::vector<double> BaselineCpu, SaveCpu, BaselineFaults, SaveFaults;
};

bool Measure(const fs::path& ADir, int AEntries, TResult& AResult) {
    const std::string project = BuildProject(AEntries);
    TDeployFileList list;
    BuildList(AEntries, list);
    const std::string path = (ADir / ("Bench" + std::to_string(AEntries) + ".dproj")).string();
    auto freshCopy = [&] { WriteFileAtomic(path, project); };

    AResult.Entries = AEntries;
    AResult.SizeMB = static_cast<double>(project.size()) / (1024.0 * 1024.0);
    bool ok = true;
    TProjectConfig config;
    // The two alternate, so both see the same load on the machine; which goes first alternates
    // too. Each starts from a fresh project file, which both replace.
    for (int r = 0; r < Pairs; ++r) {
        TCost baseline, save;
        auto runBaseline = [&] {
            freshCopy();
            baseline = Run([&] { ok = Baseline(path) && ok; });
        };
        auto runSave = [&] {
            freshCopy();
            save = Run([&] { ok = config.SaveDeployFileListToProject(list, path) && ok; });
            // Every run must really have written the new entries.
            const size_t saved = ReadFileBytes(path).size();
            ok = ok && saved > project.size();
            AResult.SavedMB = static_cast<double>(saved) / (1024.0 * 1024.0);
        };
        if (r % 2 == 0) {
            runBaseline();
            runSave();
        } else {
            runSave();
            runBaseline();
        }
        AResult.Baseline.push_back(baseline.WallMs);
        AResult.Save.push_back(save.WallMs);
        AResult.PairRatios.push_back(save.WallMs / baseline.WallMs);
        AResult.BaselineCpu.push_back(baseline.CpuMs);
        AResult.SaveCpu.push_back(save.CpuMs);
        AResult.BaselineFaults.push_back(static_cast<double>(baseline.MinorFaults));
        AResult.SaveFaults.push_back(static_cast<double>(save.MinorFaults));
    }
    return ok;
}

// Small rewrites (an INI file, a template) are where the syncs of each write show most.
constexpr int SmallWrites = 51;

double SmallWriteMs(const fs::path& ADir) {
    const std::string path = (ADir / "Small.ini").string();
    const std::string bytes(4096, 'x');
    std::vector<double> runs;
    for (int r = 0; r < SmallWrites; ++r)
        runs.push_back(TimeMs([&] { WriteFileAtomic(path, bytes); }));
    return Median(runs);
}

// One operation on a fresh project, for an instruction count.
int RunOnly(const fs::path& ADir, std::string_view AWhich, int AEntries) {
    const std::string path = (ADir / "Only.dproj").string();
    WriteFileAtomic(path, BuildProject(AEntries));
    TDeployFileList list;
    BuildList(AEntries, list);
    TProjectConfig config;
    bool ok = false;
    if (AWhich == "save")
        ok = RunOnceSave(config, list, path);
    else if (AWhich == "baseline")
        ok = RunOnceBaseline(path);
    else
        std::fprintf(stderr, "--only takes save or baseline\n");
    return ok ? 0 : 1;
}

const char* Verdict(bool AMet) {
    return AMet ? "ok" : "MISSED";
}

} // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Memory freed by one operation stays with the process for the next, whichever comes
    // first. By default glibc gives the top of its heap back to the system once more than a
    // threshold lies free there, a threshold it moves with the sizes of earlier blocks: whether
    // an operation then finds its pages mapped or faults every one of them in anew depended on
    // where some small block of the bench happened to land, and changed both operations' times
    // by several milliseconds from one build to the next. Fixed thresholds keep every pair in
    // the same, warm state.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
    // Nothing here should need a message; if one comes, show it without blocking.
    SetMessageBoxHandler(
        [](const std::string& AText) { std::fprintf(stderr, "message: %s\n", AText.c_str()); });
    std::string_view only;
    int onlyEntries = 20000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.rfind("--only=", 0) == 0)
            only = arg.substr(7);
        else if (arg.rfind("--entries=", 0) == 0)
            onlyEntries = std::stoi(std::string(arg.substr(10)));
    }
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("veltosdk-bench-" + std::to_string(rd()));
    fs::create_directories(dir);
    if (!only.empty()) {
        const int rc = RunOnly(dir, only, onlyEntries);
        std::error_code ec;
        fs::remove_all(dir, ec);
        return rc;
    }

    std::vector<TResult> results;
    bool ok = true;
    for (int n : {20000, 40000}) {
        TResult r;
        ok = Measure(dir, n, r) && ok;
        results.push_back(r);
    }
    const double smallMs = SmallWriteMs(dir);
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::printf(
        "SaveDeployFileListToProject: N existing entries, N in the list (half existing with\n"
        "Overwrite changed, half new), against a pugixml load + save written with\n"
        "WriteFileAtomic; %d alternating pairs each.\n\n",
        Pairs);
    std::printf("%8s %8s %13s %13s %13s %13s %10s %10s\n", "N", "file MB", "base min ms",
                "base med ms", "save min ms", "save med ms", "ratio min", "ratio med");
    for (const TResult& r : results)
        std::printf("%8d %8.2f %13.2f %13.2f %13.2f %13.2f %10.2f %10.2f\n", r.Entries, r.SizeMB,
                    Min(r.Baseline), Median(r.Baseline), Min(r.Save), Median(r.Save),
                    Min(r.PairRatios), Median(r.PairRatios));
    // The save writes the new entries too, so its file is larger than the one the baseline
    // writes back: that much more to write and sync is part of the figure.
    std::printf("\n%8s %8s %13s %13s %13s %13s\n", "N", "saved MB", "base cpu ms", "save cpu ms",
                "base faults", "save faults");
    for (const TResult& r : results)
        std::printf("%8d %8.2f %13.2f %13.2f %13.0f %13.0f\n", r.Entries, r.SavedMB,
                    Median(r.BaselineCpu), Median(r.SaveCpu), Median(r.BaselineFaults),
                    Median(r.SaveFaults));
    std::printf("(medians; cpu = user + system time of the process, faults = minor page faults)\n");
    std::printf("\nWriteFileAtomic of a 4 KB file: %.3f ms (median of %d)\n\n", smallMs,
                SmallWrites);
    for (const TResult& r : results) {
        const double ratio = Median(r.PairRatios);
        std::printf("ratio  save/baseline at N=%d: min %.2f, median %.2f (target <= %.1f) %s\n",
                    r.Entries, Min(r.PairRatios), ratio, RatioTarget,
                    Verdict(ratio <= RatioTarget));
    }
    const double growthMedian = Median(results[1].Save) / Median(results[0].Save);
    const double growthMin = Min(results[1].Save) / Min(results[0].Save);
    std::printf("growth save 40k/20k:           min %.2f, median %.2f (target <= %.1f) %s\n",
                growthMin, growthMedian, GrowthTarget, Verdict(growthMedian <= GrowthTarget));
    if (!ok) {
        std::fprintf(stderr, "a run failed: the numbers above do not measure a real save\n");
        return 1;
    }
    return 0;
}
