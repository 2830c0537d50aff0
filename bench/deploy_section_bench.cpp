// Writing a deploy list into a large project file, against a bare pugixml load + save of the
// same file. The engine loads, edits in place and writes back preserving every byte, so it
// should stay within a small factor of the plain parser and grow linearly with the file.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/lang.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "deployment/project_config.h"

namespace {

namespace fs = std::filesystem;
using namespace velto;

constexpr int Repetitions = 5;
constexpr double RatioTarget = 3.0;
constexpr double GrowthTarget = 2.3;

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

double TimeMs(const std::function<void()>& ARun) {
    const auto start = std::chrono::steady_clock::now();
    ARun();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

double Median(std::vector<double> AValues) {
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

struct TResult {
    int Entries = 0;
    double SizeMB = 0, BaselineMs = 0, SaveMs = 0;
};

bool Measure(const fs::path& ADir, int AEntries, TResult& AResult) {
    const std::string project = BuildProject(AEntries);
    TDeployFileList list;
    BuildList(AEntries, list);
    const std::string path = (ADir / ("Bench" + std::to_string(AEntries) + ".dproj")).string();
    const std::string copy = (ADir / "baseline-out.dproj").string();
    auto freshCopy = [&] { WriteFileAtomic(path, project); };

    AResult.Entries = AEntries;
    AResult.SizeMB = static_cast<double>(project.size()) / (1024.0 * 1024.0);
    bool ok = true;
    TProjectConfig config;
    std::vector<double> baseline, save;
    // The two alternate, so both see the same load on the machine. Each starts from a fresh
    // project file; the baseline writes a file that does not exist yet.
    for (int r = 0; r < Repetitions; ++r) {
        freshCopy();
        DeleteFileIfExists(copy);
        baseline.push_back(TimeMs([&] {
            pugi::xml_document doc;
            ok = doc.load_file(path.c_str()) && doc.save_file(copy.c_str()) && ok;
        }));
        freshCopy();
        save.push_back(TimeMs([&] { ok = config.SaveDeployFileListToProject(list, path) && ok; }));
    }
    AResult.BaselineMs = Median(baseline);
    AResult.SaveMs = Median(save);
    // The last run must really have written the new entries.
    ok = ok && ReadFileBytes(path).size() > project.size();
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

} // namespace

int main() {
    // Nothing here should need a message; if one comes, show it without blocking.
    SetMessageBoxHandler(
        [](const std::string& AText) { std::fprintf(stderr, "message: %s\n", AText.c_str()); });
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("veltosdk-bench-" + std::to_string(rd()));
    fs::create_directories(dir);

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
        "Overwrite changed, half new); median of %d runs each.\n\n",
        Repetitions);
    std::printf("%8s %9s %16s %16s %8s\n", "N", "file MB", "pugixml l+s ms", "save list ms",
                "ratio");
    for (const TResult& r : results)
        std::printf("%8d %9.2f %16.2f %16.2f %8.2f\n", r.Entries, r.SizeMB, r.BaselineMs, r.SaveMs,
                    r.SaveMs / r.BaselineMs);
    std::printf("\nWriteFileAtomic of a 4 KB file: %.3f ms (median of %d)\n\n", smallMs,
                SmallWrites);
    for (const TResult& r : results) {
        const double ratio = r.SaveMs / r.BaselineMs;
        std::printf("ratio  save/pugixml at N=%d: %.2f (target <= %.1f) %s\n", r.Entries, ratio,
                    RatioTarget, ratio <= RatioTarget ? "ok" : "MISSED");
    }
    const double growth = results[1].SaveMs / results[0].SaveMs;
    std::printf("growth save 40k/20k:           %.2f (target <= %.1f) %s\n", growth, GrowthTarget,
                growth <= GrowthTarget ? "ok" : "MISSED");
    if (!ok) {
        std::fprintf(stderr, "a run failed: the numbers above do not measure a real save\n");
        return 1;
    }
    return 0;
}
