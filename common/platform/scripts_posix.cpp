/*
 * Runs the generated sh twins of build scripts on POSIX. ScriptCommandLine gives the /bin/sh
 * command that waits for the script. OpenScriptDetached asks PlanScriptLaunch how to start the
 * script and where its output goes, then hands that plan to StartDetachedProcess.
 */
#include "common/platform/scripts.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/platform/path.h"
#include "common/platform/process.h"
#include "common/platform/system.h"

namespace velto {

namespace {

bool EnvSet(const char* AName) {
    const char* value = std::getenv(AName);
    return value && *value;
}

} // namespace

bool ScriptsRunAsShTwins() {
    return true;
}

const char* ToolScriptSuffix() {
    return "";
}

std::string ScriptCommandLine(const std::string& ANativeScriptPath) {
    return "/bin/sh " + QuoteWindowsArgument(ANativeScriptPath, true);
}

TScriptLaunchPlan PlanScriptLaunch(const std::string& AShScriptPath) {
    std::error_code ec;
    // A relative path is made absolute so that the started process gets a full script path. If
    // that fails, the path is used as given.
    std::filesystem::path script = std::filesystem::absolute(ToNativePath(AShScriptPath), ec);
    if (ec)
        script = ToNativePath(AShScriptPath);
    TScriptLaunchPlan plan;
    if (EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")) {
        // The first terminal found in PATH wins. With none found, even a graphical session falls
        // back to plain /bin/sh with a log.
        for (const char* terminal : {"x-terminal-emulator", "xterm"}) {
            const std::string found = FindProgramInPath(terminal);
            if (!found.empty()) {
                plan.Argv = {found, "-e", "/bin/sh", script.string()};
                return plan;
            }
        }
    }
    plan.Argv = {"/bin/sh", script.string()};
    // The log sits beside the script, under its name with .log, so /tmp/b/build.sh logs to
    // /tmp/b/build.log.
    plan.LogPath = std::filesystem::path(script).replace_extension(".log").string();
    return plan;
}

void OpenScriptDetached(const std::string& AScriptPath) {
    const TScriptLaunchPlan plan = PlanScriptLaunch(AScriptPath);
    std::string error;
    // The error message reaches standard error only when VELTOSDK_DEBUG is set.
    if (!StartDetachedProcess(plan.Argv, plan.LogPath, &error))
        SendToDebugger("cannot start " + AScriptPath + ": " + error);
}

} // namespace velto
