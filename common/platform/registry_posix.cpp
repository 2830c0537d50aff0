/*
 * Backs the current user's registry with a file on POSIX. RegistryFileName picks the file and
 * CurrentUserRegistry opens it. StoreStampOf and StoreClockNow give file times and the present
 * time in the same nanosecond unit, so a caller can tell whether the store changed.
 */
#include "common/platform/registry.h"

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

#include "common/app_dirs.h"
#include "common/platform/path.h"
#include "common/platform/registry_stamp.h"

namespace velto {

std::string RegistryFileName() {
    // A set, non-empty VELTOSDK_REGISTRY wins; an empty one falls through to the default file.
    if (const char* file = std::getenv("VELTOSDK_REGISTRY"); file && *file)
        return file;
    // The per-user configuration folder, by the same XDG rules as the programs' own files.
    return UserConfigDir() + "HKCU.reg";
}

TStoreStamp StoreStampOf(const std::string& AFileName) {
    struct stat st {};
    TStoreStamp stamp;
    // A missing path, one that stat cannot reach, or one that is not a regular file (a directory,
    // say) gives a stamp with Exists false and every other field zero.
    if (stat(ToNativePath(AFileName).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return stamp;
    auto ns = [](const timespec& ATime) {
        return static_cast<int64_t>(ATime.tv_sec) * 1000000000 + ATime.tv_nsec;
    };
    stamp.Exists = true;
    stamp.Size = static_cast<uint64_t>(st.st_size);
    stamp.Device = static_cast<uint64_t>(st.st_dev);
    stamp.Inode = static_cast<uint64_t>(st.st_ino);
    stamp.Modified = ns(st.st_mtim);
    stamp.Changed = ns(st.st_ctim);
    return stamp;
}

int64_t StoreClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Windows variables mean nothing here: the text stays as stored.
std::string ExpandRegistryString(const std::string& AText) { return AText; }

std::shared_ptr<IRegistryHive> CurrentUserRegistry() {
    return OpenRegistryFile(RegistryFileName());
}

} // namespace velto
