/*
 * Detects which files a command changed by comparing MD5 fingerprints. The constructor snapshots
 * each listed file and every regular file under each listed folder. ChangedFiles takes a fresh
 * snapshot and reports, sorted, each path whose content differs, which appeared with content, or
 * which vanished from the walk.
 */
#include "desktop/change_probe.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/platform/path.h"

namespace velto {

namespace {

// An empty fingerprint stands for a missing file.
QByteArray Fingerprint(const std::filesystem::path& APath) {
    QFile file(QString::fromStdString(FromNativePath(APath)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result();
}

} // namespace

// FBefore is initialized by Snapshot, which reads FFiles and FFolders, so those members must be
// declared before FBefore.
TFileChangeProbe::TFileChangeProbe(std::vector<std::string> AFiles,
                                   std::vector<std::string> AFolders)
    : FFiles(std::move(AFiles)), FFolders(std::move(AFolders)), FBefore(Snapshot()) {}

std::map<std::string, QByteArray> TFileChangeProbe::Snapshot() const {
    std::map<std::string, QByteArray> result;
    for (const std::string& file : FFiles) {
        const std::filesystem::path path = ToNativePath(file).lexically_normal();
        result[FromNativePath(path)] = Fingerprint(path);
    }
    for (const std::string& folder : FFolders) {
        std::error_code ec;
        const std::filesystem::path root = ToNativePath(folder).lexically_normal();
        // A missing or unreadable folder ends its walk with an error code and adds nothing.
        for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file(ec))
                result[FromNativePath(it->path())] = Fingerprint(it->path());
    }
    return result;
}

std::vector<std::string> TFileChangeProbe::ChangedFiles() const {
    const std::map<std::string, QByteArray> after = Snapshot();
    std::vector<std::string> changed;
    for (const auto& [path, fingerprint] : after) {
        const auto before = FBefore.find(path);
        // A listed file that is missing both times has an empty fingerprint in both snapshots, so
        // it is not reported.
        if (before == FBefore.end() ? !fingerprint.isEmpty() : before->second != fingerprint)
            changed.push_back(path);
    }
    for (const auto& [path, fingerprint] : FBefore)
        if (!fingerprint.isEmpty() && !after.count(path))
            changed.push_back(path);
    std::sort(changed.begin(), changed.end());
    return changed;
}

} // namespace velto
