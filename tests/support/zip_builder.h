#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velto::test {

// Builds zip archives (aar, jar) for tests from entry names and bytes, so no opaque binary is
// committed. Names are stored byte for byte as given, hostile ones included ("../evil.txt",
// "/abs.txt", "C:\\x", "..\\x"), and entries keep the order they were added in. Every entry gets
// the same fixed time stamp, so repeated builds give equal bytes.
//
//     ZipBuilder jar;
//     jar.AddFile("com/example/A.class", "\xCA\xFE\xBA\xBE");
//     ZipBuilder aar;
//     aar.AddFile("AndroidManifest.xml", "<manifest/>")
//         .AddFile("classes.jar", jar.Build())
//         .AddDirectory("assets")
//         .Save(dir.Path() / "libs" / "pay.aar");
//
// Failures to build raise std::runtime_error.
class ZipBuilder {
public:
    enum class Compression { Deflate, Store };

    struct Entry {
        std::string Name;  // as stored, directories with their trailing '/'
        std::string Bytes; // content; the link target for a symbolic link; empty for folders
        Compression Method = Compression::Deflate;
        bool Directory = false;
        bool Symlink = false;
    };

    // A file entry. Store keeps the bytes unchanged inside the archive, so a test can find and
    // damage them there.
    ZipBuilder& AddFile(const std::string& AName, const std::string& ABytes,
                        Compression AMethod = Compression::Deflate);
    // A folder entry; '/' is appended unless the name already ends in one.
    ZipBuilder& AddDirectory(const std::string& AName);
    // An entry whose unix mode marks it as a symbolic link to ATarget, as zip tools store links.
    ZipBuilder& AddSymlink(const std::string& AName, const std::string& ATarget);

    const std::vector<Entry>& Entries() const { return FEntries; }

    // The archive as bytes.
    std::string Build() const;
    // Writes the archive to a file, creating missing folders.
    void Save(const std::filesystem::path& APath) const;

private:
    std::vector<Entry> FEntries;
};

// A library aar laid out as the Android build tools make one, for package APackage:
//   AndroidManifest.xml          <manifest package="APackage"> with a uses-sdk element
//   R.txt                        one string resource, "int string app_name 0x7f010000"
//   classes.jar                  a jar (itself a zip) with META-INF/MANIFEST.MF and
//                                <package as folders>/R.class
//   res/ res/values/             folder entries
//   res/values/strings.xml       <resources> with app_name
//   jni/ jni/armeabi-v7a/        folder entries
//   jni/armeabi-v7a/libx.so      binary bytes (an ELF magic, then every byte value)
// Callers may add further entries before saving; Entries() gives the expected bytes back.
ZipBuilder SampleAar(const std::string& APackage = "com.example.lib");

} // namespace velto::test
