// Digests of the app's built resources, so that an unchanged project skips aapt, javac, jar and
// dx. Files are digested on every core: the cache test is the whole run when nothing changed.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/platform/disk_interface.h"
#include "common/platform/file_system.h"
#include "common/platform/md5.h"
#include "common/platform/path.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "deployment/config_model.h"
#include "deployment/deploy_paths.h"
#include "deployment/resource_cache.h"

namespace velto {

namespace {

// Set by SetResourceDigestThreads; zero means one thread per core (at least one). Atomic, so a
// value stored by one thread is read whole by DigestAll.
std::atomic<unsigned> DigestThreads{0};

// Digests of the files, in their order, on up to every core; the first failure stops the rest.
std::vector<std::string> DigestAll(const TStringList& AFiles) {
    // Each worker writes only the slots whose indexes it took, so the result stays in input order
    // without a lock.
    std::vector<std::string> digests(AFiles.size());
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
        try {
            // next++ hands every index to exactly one thread; once any thread has failed, the
            // others stop taking new files.
            for (size_t i; !failed && (i = next++) < AFiles.size();)
                digests[i] = FileMD5Hex(AFiles[i]);
        } catch (...) {
            // Only the first thread to set the flag stores its exception; later failures are
            // dropped, so failure is written once.
            if (!failed.exchange(true))
                failure = std::current_exception();
        }
    };
    const unsigned cores = DigestThreads ? DigestThreads.load()
                                         : std::max(1u, std::thread::hardware_concurrency());
    // With 8 cores and 3 files this gives 3: two pool threads plus the calling thread. With no
    // files it is 0, and the call to work below returns at once.
    const size_t threads = std::min<size_t>(cores, AFiles.size());
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (auto& t : pool)
        t.join();
    // The error is rethrown only after every thread has joined, so no worker is still writing into
    // digests.
    if (failure)
        std::rethrow_exception(failure);
    return digests;
}

TStringList ListResourceFiles(const std::string& AResDir) {
    TStringList files;
    // A missing folder gives an empty list, which matches a cache holding an empty array.
    if (DirectoryExists(AResDir))
        DoGetFileList(AResDir, files);
    return files;
}

} // namespace

void SetResourceDigestThreads(unsigned AThreads) { DigestThreads = AThreads; }

std::string FileMD5Hex(const std::string& AFilePath) {
    TMD5 md5;
    // A file written or moved by a dry run exists only in memory.
    if (CurrentDisk().InMemory(AFilePath)) {
        const std::string bytes = ReadFileBytes(AFilePath);
        md5.Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    } else {
        ReadDiskFileInPieces(AFilePath, [&](const unsigned char* AData, size_t ALength) {
            md5.Update(AData, ALength);
        });
    }
    unsigned char digest[TMD5::Length];
    md5.Final(digest);
    static const char Hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned i = 0; i < TMD5::Length; ++i) {
        // High nibble first: the byte 0x3A becomes "3A".
        text += Hex[digest[i] >> 4];
        text += Hex[digest[i] & 15];
    }
    return text;
}

std::vector<TResourceDigest> DigestResourceFiles(const std::string& AResDir) {
    const TStringList files = ListResourceFiles(AResDir);
    const std::vector<std::string> digests = DigestAll(files);
    std::vector<TResourceDigest> result;
    for (size_t i = 0; i < files.size(); ++i)
        result.push_back({files[i].substr(AResDir.size()), digests[i]});
    return result;
}

bool ResourceCacheIsCurrent(const std::string& ACacheFilePath, const std::string& AResDir) {
    nlohmann::json cache;
    try {
        cache = nlohmann::json::parse(GetStringFromFile(ACacheFilePath, TTextEncoding::UTF8));
    } catch (const nlohmann::json::exception& e) {
        // Text that does not parse throws rather than counting as out of date.
        throw EVeltoError("EJSONError", QuotedStr(ACacheFilePath) + " is not valid JSON: " + e.what());
    }
    // A cache of another shape is simply out of date.
    if (!cache.is_array())
        return false;
    const TStringList files = ListResourceFiles(AResDir);
    if (files.size() != cache.size())
        return false;
    // Names first, which costs nothing; digests only when every name is accounted for.
    std::unordered_map<std::string, size_t> remaining;
    // Keys are lower-cased, so names in the cache match the listed files regardless of case.
    for (size_t i = 0; i < files.size(); ++i)
        remaining.emplace(AsciiLowerCase(files[i]), i);
    TStringList ordered;
    for (const auto& entry : cache) {
        if (!entry.is_object() || !entry.contains("FileName") || !entry["FileName"].is_string() ||
            !entry.contains("MD5") || !entry["MD5"].is_string())
            return false;
        auto it = remaining.find(AsciiLowerCase(AResDir + entry["FileName"].get<std::string>()));
        if (it == remaining.end())
            return false;
        // ordered follows the cache's order, so digests[i] below lines up with cache[i].
        ordered.push_back(files[it->second]);
        // The entry is erased, so a name that appears twice in the cache fails on its second
        // appearance.
        remaining.erase(it);
    }
    if (!remaining.empty())
        return false;
    // Files are read only here, after every name has matched.
    const std::vector<std::string> digests = DigestAll(ordered);
    for (size_t i = 0; i < digests.size(); ++i)
        if (digests[i] != cache[i]["MD5"].get<std::string>())
            return false;
    return true;
}

void WriteResourceCache(const std::string& ACacheFilePath,
                        const std::vector<TResourceDigest>& ADigests) {
    // ordered_json writes FileName before MD5 in each entry, the order ResourceCacheIsCurrent
    // reads them back by key.
    nlohmann::ordered_json cache = nlohmann::ordered_json::array();
    for (const auto& d : ADigests)
        cache.push_back({{"FileName", d.FileName}, {"MD5", d.MD5}});
    SaveStringToFile(cache.dump(2), ACacheFilePath, TTextEncoding::UTF8);
}

} // namespace velto
