/*
 * Builds zip archives in memory with libzip from the entries recorded by AddFile, AddDirectory and
 * AddSymlink. Build writes the entries in order into an in-memory buffer source, giving each a
 * fixed modification time, a compression method and, for links, a unix mode. It then closes the
 * archive and reads the finished bytes back out of the buffer. Save writes those bytes with
 * WriteBytes, and SampleAar combines two builders into a library aar whose classes.jar is built
 * first. Every libzip failure becomes a std::runtime_error through Fail.
 */
#include "support/zip_builder.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <zip.h>

#include "support/temp_dir.h"

namespace velto::test {

namespace {

// 2020-01-02 03:04:06 UTC; even seconds, as the DOS time fields keep only those.
constexpr time_t FixedTime = 1577934246;

// Frees an archive without writing it. This covers an archive still open when Build fails before
// zip_close succeeds.
struct ArchiveDiscarder {
    void operator()(zip_t* AArchive) const { zip_discard(AArchive); }
};
struct SourceFreer {
    void operator()(zip_source_t* ASource) const { zip_source_free(ASource); }
};

[[noreturn]] void Fail(const std::string& AWhat, const std::string& AReason) {
    throw std::runtime_error("ZipBuilder: " + AWhat + ": " + AReason);
}

} // namespace

ZipBuilder& ZipBuilder::AddFile(const std::string& AName, const std::string& ABytes,
                                Compression AMethod) {
    // The bytes are copied into the entry, so the caller's string does not need to outlive the
    // builder.
    FEntries.push_back({AName, ABytes, AMethod, false, false});
    return *this;
}

ZipBuilder& ZipBuilder::AddDirectory(const std::string& AName) {
    std::string name = AName;
    // An empty name becomes "/"; "res" becomes "res/", and "res/" stays as it is.
    if (name.empty() || name.back() != '/')
        name += '/';
    FEntries.push_back({name, {}, Compression::Deflate, true, false});
    return *this;
}

ZipBuilder& ZipBuilder::AddSymlink(const std::string& AName, const std::string& ATarget) {
    // The link target is stored as the entry's content, uncompressed.
    FEntries.push_back({AName, ATarget, Compression::Store, false, true});
    return *this;
}

std::string ZipBuilder::Build() const {
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable buffer source that zip_open_from_source turns into the archive's backing
    // store. ZIP_TRUNCATE starts the archive with no entries.
    std::unique_ptr<zip_source_t, SourceFreer> buffer(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        Fail("cannot create a buffer", zip_error_strerror(&error));
    std::unique_ptr<zip_t, ArchiveDiscarder> archive(
        zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive)
        Fail("cannot start an archive", zip_error_strerror(&error));
    zip_error_fini(&error);
    // The archive releases the buffer when it closes; keep it to read the result back.
    zip_source_keep(buffer.get());

    for (const Entry& entry : FEntries) {
        zip_int64_t index;
        if (entry.Directory) {
            index = zip_dir_add(archive.get(), entry.Name.c_str(), 0);
        } else {
            // The bytes live in FEntries until zip_close has copied them.
            zip_source_t* data =
                zip_source_buffer(archive.get(), entry.Bytes.data(), entry.Bytes.size(), 0);
            if (!data)
                Fail("cannot add '" + entry.Name + "'", zip_strerror(archive.get()));
            index = zip_file_add(archive.get(), entry.Name.c_str(), data, 0);
            // On failure the archive has not taken the source, so it is freed here; on success the
            // archive owns it.
            if (index < 0)
                zip_source_free(data);
        }
        if (index < 0)
            Fail("cannot add '" + entry.Name + "'", zip_strerror(archive.get()));
        const auto i = static_cast<zip_uint64_t>(index);
        // Every entry, folders included, gets FixedTime, so two builds of the same entries give
        // equal bytes.
        bool ok = zip_file_set_mtime(archive.get(), i, FixedTime, 0) == 0;
        // Folder entries keep libzip's default method, because they have no data to compress.
        if (!entry.Directory)
            ok = ok && zip_set_file_compression(archive.get(), i,
                                                entry.Method == Compression::Store ? ZIP_CM_STORE
                                                                                   : ZIP_CM_DEFLATE,
                                                0) == 0;
        // The unix mode goes in the upper 16 bits of the external attributes, and ZIP_OPSYS_UNIX
        // tells readers to interpret it as a unix mode.
        if (entry.Symlink)
            ok = ok && zip_file_set_external_attributes(archive.get(), i, 0, ZIP_OPSYS_UNIX,
                                                        0120777u << 16) == 0;
        if (!ok)
            Fail("cannot set up '" + entry.Name + "'", zip_strerror(archive.get()));
    }
    // zip_close writes the whole archive into the buffer. If it fails, the archive stays open and
    // the unique_ptr discards it.
    if (zip_close(archive.get()) != 0)
        Fail("cannot write the archive", zip_strerror(archive.get()));
    archive.release(); // zip_close freed it

    zip_stat_t stat;
    zip_stat_init(&stat);
    // The buffer is opened for reading only after the archive has closed, and its stat size sets
    // the length of the result.
    if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0)
        Fail("cannot read the archive back", zip_error_strerror(zip_source_error(buffer.get())));
    std::string bytes(static_cast<size_t>(stat.size), '\0');
    zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
    zip_source_close(buffer.get());
    // A short read counts as a failure, so the returned bytes are either the whole archive or
    // nothing.
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
        Fail("cannot read the archive back", zip_error_strerror(zip_source_error(buffer.get())));
    return bytes;
}

void ZipBuilder::Save(const std::filesystem::path& APath) const {
    WriteBytes(APath, Build());
}

ZipBuilder SampleAar(const std::string& APackage) {
    std::string packageDir = APackage;
    // Package dots become folders: com.example.lib gives com/example/lib/R.class inside the jar.
    std::replace(packageDir.begin(), packageDir.end(), '.', '/');

    ZipBuilder jar;
    jar.AddDirectory("META-INF")
        .AddFile("META-INF/MANIFEST.MF",
                 "Manifest-Version: 1.0\r\nCreated-By: VeltoSDK tests\r\n\r\n")
        .AddFile(packageDir + "/R.class",
                 std::string("\xCA\xFE\xBA\xBE\x00\x00\x00\x34", 8) + "R class of " + APackage);

    // The explicit length keeps the embedded zero byte, where the literal would otherwise end. The
    // library is these 8 bytes followed by 256 more, one of each value: 264 bytes in all.
    std::string library("\x7F"
                        "ELF\x01\x01\x01\x00",
                        8);
    for (int b = 0; b < 256; ++b)
        library += static_cast<char>(b);

    ZipBuilder aar;
    aar.AddFile("AndroidManifest.xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\"\n"
                "    package=\"" +
                    APackage +
                    "\">\n"
                    "    <uses-sdk android:minSdkVersion=\"21\" />\n"
                    "</manifest>\n")
        .AddFile("R.txt", "int string app_name 0x7f010000\n")
        .AddFile("classes.jar", jar.Build())
        .AddDirectory("res")
        .AddDirectory("res/values")
        .AddFile("res/values/strings.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                           "<resources>\n"
                                           "    <string name=\"app_name\">" +
                                               APackage +
                                               "</string>\n"
                                               "</resources>\n")
        .AddDirectory("jni")
        .AddDirectory("jni/armeabi-v7a")
        .AddFile("jni/armeabi-v7a/libx.so", library);
    return aar;
}

} // namespace velto::test
