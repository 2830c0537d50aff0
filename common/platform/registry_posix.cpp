#include "common/platform/registry.h"

#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/platform/path.h"
#include "common/platform/registry_stamp.h"

namespace velto {

namespace {

std::string EnvValue(const char* AName) {
    const char* value = std::getenv(AName);
    return value ? value : "";
}

std::string HomeDir() {
    std::string home = EnvValue("HOME");
    if (home.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    return home;
}

} // namespace

std::string RegistryFileName() {
    if (std::string file = EnvValue("VELTOSDK_REGISTRY"); !file.empty())
        return file;
    // XDG: a relative XDG_CONFIG_HOME is to be ignored.
    std::string config = EnvValue("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/')
        config = HomeDir() + "/.config";
    return config + "/veltosdk/HKCU.reg";
}

TStoreStamp StoreStampOf(const std::string& AFileName) {
    struct stat st {};
    TStoreStamp stamp;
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
