#pragma once

#include <string>
#include <vector>

// The digest cache of an app's built resources (resource_cache.cpp): lets the R.jar generation
// skip aapt, javac, jar and dx when nothing changed since the last run.

namespace velto {

// The resource digest cache: one entry per file below AResDir ("\values\strings.xml" and the
// file's MD5 in upper-case hex), in listing order.
struct TResourceDigest {
    std::string FileName;
    std::string MD5;
};
std::vector<TResourceDigest> DigestResourceFiles(const std::string& AResDir);
// True when the cache file lists exactly the files below AResDir with their current digests.
bool ResourceCacheIsCurrent(const std::string& ACacheFilePath, const std::string& AResDir);
void WriteResourceCache(const std::string& ACacheFilePath,
                        const std::vector<TResourceDigest>& ADigests);

// How many threads digest resource files: 0 (the default) means one per core.
void SetResourceDigestThreads(unsigned AThreads);

// MD5 of a file's bytes as 32 upper-case hexadecimal digits.
std::string FileMD5Hex(const std::string& AFilePath);

} // namespace velto
