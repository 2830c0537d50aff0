#include "common/platform/registry.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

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

std::shared_ptr<IRegistryHive> CurrentUserRegistry() {
    return OpenRegistryFile(RegistryFileName());
}

} // namespace velto
