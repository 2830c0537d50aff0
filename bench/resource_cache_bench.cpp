// The resource cache test (a second R.jar run that finds the app's resources unchanged) against
// md5sum over the same files, both reading warm files. The cache test is the whole cost of an
// unchanged build step, so it should digest no slower than md5sum, and faster on several cores.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "common/platform/file_system.h"
#include "common/platform/process.h"
#include "deployment/r_jar.h"
#include "deployment/resource_cache.h"

namespace {

namespace fs = std::filesystem;
using namespace velto;

// An odd count, so Median picks a single middle run instead of needing to average two.
constexpr int Repetitions = 5;

// AFiles files of about 40 KB each (200 MB for 5,000), spread over folders like an app's res.
void MakeResources(const fs::path& ADir, int AFiles) {
    // A fixed seed, so every run of the benchmark writes the same sizes, offsets and bytes.
    std::mt19937 random(42);
    // One 80 KB block of random bytes; each file is a slice of it, so file contents differ without
    // generating new bytes for every file.
    std::string block(80 * 1024, '\0');
    for (char& c : block)
        c = static_cast<char>(random());
    const char* const folders[] = {"drawable-hdpi", "drawable-xhdpi", "drawable-xxhdpi", "layout",
                                   "values", "raw"};
    for (int i = 0; i < AFiles; ++i) {
        const fs::path folder = ADir / folders[i % 6];
        fs::create_directories(folder);
        // Sizes run from 20 KB to just under 60 KB, about 40 KB on average. The offset stays below
        // the block size minus the size, so the slice always fits inside the block.
        const size_t size = 20 * 1024 + random() % (40 * 1024);
        const size_t offset = random() % (block.size() - size);
        WriteFileAtomic((folder / ("res_" + std::to_string(i) + ".bin")).string(),
                        std::string_view(block).substr(offset, size));
    }
}

// Wall time of one call on the monotonic clock, in milliseconds.
double TimeMs(const std::function<void()>& ARun) {
    const auto start = std::chrono::steady_clock::now();
    ARun();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy and takes the middle element. With five runs that is the third fastest, so
// one slow outlier does not move the result.
double Median(std::vector<double> AValues) {
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

struct TResult {
    int Files;
    double MD5SumMs, OneCoreMs, AllCoresMs;
};

TResult Measure(const fs::path& ARoot, int AFiles) {
    const fs::path res = ARoot / ("res" + std::to_string(AFiles));
    MakeResources(res, AFiles);
    const std::string cache = (ARoot / ("cache" + std::to_string(AFiles) + ".json")).string();
    // The cache is written from the files as they are now, so every timed test below should find
    // it current. Writing and digesting the files has already read them all before timing starts.
    WriteResourceCache(cache, DigestResourceFiles(res.string()));
    // md5sum runs through the shell over every file with its output discarded, so the time covers
    // process start and digesting only.
    const std::string md5sum = "/bin/sh -c \"cd '" + res.string() +
                               "' && find . -type f -print0 | xargs -0 md5sum > /dev/null\"";
    std::vector<double> tool, one, all;
    for (int r = 0; r < Repetitions; ++r) {
        tool.push_back(TimeMs([&] { RunProcess(md5sum, "", nullptr); }));
        SetResourceDigestThreads(1);
        one.push_back(TimeMs([&] {
            if (!ResourceCacheIsCurrent(cache, res.string()))
                std::fprintf(stderr, "cache test failed\n");
        }));
        // This setting is the one timed as the all-cores case. Unlike the one-thread run, this run
        // does not check the result.
        SetResourceDigestThreads(0);
        all.push_back(TimeMs([&] { ResourceCacheIsCurrent(cache, res.string()); }));
    }
    return {AFiles, Median(tool), Median(one), Median(all)};
}

} // namespace

int main() {
    std::random_device rd;
    // A random suffix keeps the folders of two concurrent runs apart.
    const fs::path root = fs::temp_directory_path() / ("veltosdk-cache-bench-" + std::to_string(rd()));
    fs::create_directories(root);
    std::vector<TResult> results;
    for (int files : {2500, 5000})
        results.push_back(Measure(root, files));
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, so the table is still
    // printed.
    fs::remove_all(root, ec);

    std::printf("Resource cache test of an unchanged res folder (~40 KB files), median of %d runs,\n"
                "against md5sum over the same files; %u cores.\n\n",
                Repetitions, std::thread::hardware_concurrency());
    std::printf("%7s %12s %14s %14s %10s %10s\n", "files", "md5sum ms", "1 thread ms",
                "all cores ms", "1/md5sum", "all/md5sum");
    for (const TResult& r : results)
        std::printf("%7d %12.1f %14.1f %14.1f %10.2f %10.2f\n", r.Files, r.MD5SumMs, r.OneCoreMs,
                    r.AllCoresMs, r.OneCoreMs / r.MD5SumMs, r.AllCoresMs / r.MD5SumMs);
    // Ratio of the 5,000-file time to the 2,500-file time; about 2.0 means the cost grows in step
    // with the file count. It relies on the loop above measuring 2500 first.
    std::printf("\ngrowth 2500 -> 5000 files: %.2f (one thread), %.2f (all cores)\n",
                results[1].OneCoreMs / results[0].OneCoreMs,
                results[1].AllCoresMs / results[0].AllCoresMs);
    return 0;
}
