#!/usr/bin/env bash
# The Windows road: cross-builds the engine, VeltoSDKHelper, veltosdk, the window
# (VeltoSDK_Stavro) and their test suites for 64-bit Windows with Debian's mingw-w64 and a static
# Qt, and runs them under Wine, in a fresh Wine prefix:
#   1. the whole core test suite (veltosdk_core_tests.exe);
#   2. the picture and window test suites, the window drawn offscreen;
#   3. a smoke run of VeltoSDKHelper.exe on a copy of the demo project;
#   4. a smoke start of VeltoSDK_Stavro.exe on a virtual X display
#      (scripts/windows-window-smoke.sh).
# Ends with the line "N passed, N failed" (test cases and smoke checks together); the exit code
# is 0 only when nothing failed.
#
# Needs a Debian 12 machine; installs what is missing (as root, or through sudo). The
# dependencies and Qt are built once into ~/.cache/veltosdk (see scripts/windows-deps.sh and
# scripts/windows-qt.sh).
# Environment: BUILD_DIR (default build-win), JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build-win}
export JOBS=${JOBS:-2}
START=$(date +%s)
step() { echo "== [$(($(date +%s) - START)) s] $*"; }

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

step "packages"
# apt-get source needs a deb-src entry: the configured binary entries, as source entries.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "Adding deb-src entries for the configured Debian archives"
    {
        for f in /etc/apt/sources.list.d/*.sources; do
            [[ -e "$f" ]] || continue
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[ \t]*deb([ \t]|\n|$)/ && !/(^|\n)Enabled:[ \t]*no/ {
                     sub(/Types:[ \t]*deb/, "Types: deb-src"); print }' "$f"
        done
    } | $SUDO tee /etc/apt/sources.list.d/veltosdk-deb-src.sources >/dev/null
    if [[ -f /etc/apt/sources.list ]]; then
        sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list |
            $SUDO tee /etc/apt/sources.list.d/veltosdk-deb-src.list >/dev/null
    fi
    NEED_UPDATE=1
fi
# The Linux Qt of the same version gives the cross build its moc, uic and rcc; DejaVu is the
# offscreen window tests' font, WenQuanYi the Chinese font Wine finds for the real window.
PACKAGES=(cmake ninja-build pkg-config dpkg-dev ccache locales libcli11-dev libdtl-dev
          g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
          wine wine64 qt6-base-dev qt6-base-dev-tools fonts-dejavu-core fonts-wqy-microhei
          xvfb xauth x11-utils imagemagick)
missing=()
for p in "${PACKAGES[@]}"; do
    if [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true) != "install ok installed" ]]; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})) || [[ -n "${NEED_UPDATE:-}" ]]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
fi

step "dependencies"
DEPS=$(scripts/windows-deps.sh)
step "Qt for Windows"
QT=$(scripts/windows-qt.sh)

step "configure and build ($BUILD_DIR)"
SCRATCH_LOG=$(mktemp "${TMPDIR:-/tmp}/veltosdk-configure.XXXXXX")
trap 'rm -f "$SCRATCH_LOG"' EXIT
# The cache remembers pkg-config's and Qt's answers: start it afresh when either prefix moved.
if [[ -f "$BUILD_DIR/CMakeCache.txt" ]] &&
    ! { grep -qxF "VELTOSDK_WINDOWS_DEPS:UNINITIALIZED=$DEPS" "$BUILD_DIR/CMakeCache.txt" &&
        grep -qxF "VELTOSDK_WINDOWS_QT:PATH=$QT" "$BUILD_DIR/CMakeCache.txt"; }; then
    rm -f "$BUILD_DIR/CMakeCache.txt"
fi
cmake -S . -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DVELTOSDK_WINDOWS_DEPS="$DEPS" \
    -DVELTOSDK_WINDOWS_QT:PATH="$QT" \
    -DCMAKE_BUILD_TYPE=Debug \
    -DVELTOSDK_WERROR=ON \
    -DVELTOSDK_BUILD_TESTS=ON \
    -DVELTOSDK_BUILD_DESKTOP=ON \
    -DVELTOSDK_BUILD_BENCH=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >"$SCRATCH_LOG" 2>&1 ||
    { cat "$SCRATCH_LOG"; exit 1; }
cmake --build "$BUILD_DIR" -j "$JOBS" --target VeltoSDKHelper veltosdk veltosdk_core_tests \
    veltosdk_pictures_tests VeltoSDK_Stavro veltosdk_desktop_tests

# A fresh Wine prefix for every run, so nothing of an earlier run (registry, files) counts.
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/veltosdk-wine.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$SCRATCH" "$SCRATCH_LOG"' EXIT
export WINEPREFIX="$SCRATCH/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Windows as the tool's users have it: simplified Chinese, system code page 936. Wine takes
# that from the locale, which must exist for it to keep UTF-8 file names on the Linux side; it
# is compiled into the scratch folder, so the machine's own locales stay as they are.
mkdir -p "$SCRATCH/locale"
localedef -i zh_CN -f UTF-8 "$SCRATCH/locale/zh_CN.UTF-8" 2>/dev/null ||
    [[ -f "$SCRATCH/locale/zh_CN.UTF-8/LC_CTYPE" ]] || { echo "Cannot compile the zh_CN.UTF-8 locale"; exit 1; }
export LOCPATH="$SCRATCH/locale" LC_ALL=zh_CN.UTF-8
# No window system: Wine must not try to open one.
unset DISPLAY WAYLAND_DISPLAY
step "Wine prefix"
wineboot -i >/dev/null 2>&1 || true
# Qt's offscreen platform draws text with fonts from QT_QPA_FONTDIR (it has no font of its own
# and does not ask Windows). Wine passes no QT_* variable of the Linux side on, so the variable
# is set where Windows keeps a user's variables.
# The fonts the Linux window tests get from fontconfig: DejaVu Sans, and WenQuanYi for Chinese.
# (Only those: the first family of the folder stands in for a family it does not hold.)
mkdir -p "$SCRATCH/fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans{,-Bold,Mono,Mono-Bold}.ttf \
    /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$SCRATCH/fonts/"
wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "$(winepath -w "$SCRATCH/fonts")" /f >/dev/null
wineserver -w

PASSED=0
FAILED=0

run_suite() { # description, GoogleTest program in $BUILD_DIR/tests
    local what=$1 program=$2 log="$SCRATCH/$2.log"
    step "$what under Wine"
    set +e
    (cd "$BUILD_DIR/tests" && wine "./$program.exe" --gtest_color=no) </dev/null 2>&1 |
        tr -d '\r' | tee "$log" | grep -E '^\[  (FAILED|PASSED|SKIPPED) *\]|^\[==========\]'
    set -e
    local suitePassed suiteFailed
    suitePassed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "$log")
    suiteFailed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:$/\1/p' "$log")
    if [[ -z "$suitePassed" ]]; then
        # No summary: the suite did not run to its end.
        tail -30 "$log"
        echo "The $what did not finish"
        suitePassed=0
        suiteFailed=${suiteFailed:-1}
    fi
    PASSED=$((PASSED + suitePassed))
    FAILED=$((FAILED + ${suiteFailed:-0}))
}

run_suite "core tests" veltosdk_core_tests
run_suite "picture tests" veltosdk_pictures_tests
run_suite "window tests" veltosdk_desktop_tests

step "smoke run of VeltoSDKHelper.exe on the demo project"
# aapt, javac and dx do not exist under Wine: the helper must start, find the project and its
# aars, report that R.java could not be made and say so in its exit code (1); a project that is
# not there exits with 2. The project's folder holds characters outside code page 936 (€) and
# outside 1252 (中), which only the wide command line brings intact.
SMOKE="$SCRATCH/smoke"
PROJECT_DIR="$SMOKE/Projects/Café €中/VeltoDemo"
mkdir -p "$(dirname "$PROJECT_DIR")" "$SMOKE/sdk/platform" "$SMOKE/sdk/build-tools"
cp -r examples/VeltoDemo "$PROJECT_DIR"
regpath() { winepath -w "$1" | sed 's/\\/\\\\/g'; }
cat >"$SMOKE/HKCU.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs]
"Default_Android"="AndroidSDK-Wine.sdk"

[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs\\AndroidSDK-Wine.sdk]
"JDKKeyToolPath"="$(regpath "$SMOKE/sdk/jdk")\\\\bin\\\\keytool.exe"
"SystemRoot"="$(regpath "$SMOKE/sdk")"
"SDKApiLevelPath"="$(regpath "$SMOKE/sdk/platform")"
"SDKAaptPath"="$(regpath "$SMOKE/sdk/build-tools")\\\\aapt.exe"
REG
VELTOSDK_REGISTRY=$(winepath -w "$SMOKE/HKCU.reg")
VELTOSDK_LOG_DIR=$(winepath -w "$SMOKE/log")
export VELTOSDK_REGISTRY VELTOSDK_LOG_DIR
DPROJ=$(winepath -w "$PROJECT_DIR/VeltoDemo.dproj")

check() { # description, then a command that succeeds when the check holds
    local what=$1
    shift
    if "$@"; then
        PASSED=$((PASSED + 1))
        echo "[ smoke ok ] $what"
    else
        FAILED=$((FAILED + 1))
        echo "[ smoke FAILED ] $what"
    fi
}
# The console gets the ANSI code page (GBK here), and UTF-8 for a line that holds characters
# it has not (such as the € of the project's path): a text counts in either.
says() {
    grep -qF -- "$2" "$1" && return 0
    local ansi
    ansi=$(printf '%s' "$2" | iconv -f UTF-8 -t GBK 2>/dev/null) && [[ -n "$ansi" ]] &&
        grep -qF -- "$ansi" "$1"
}

set +e
wine "$ROOT/$BUILD_DIR/VeltoSDKHelper.exe" "$DPROJ" </dev/null >"$SMOKE/run1.txt" 2>"$SMOKE/run1.err"
rc1=$?
wine "$ROOT/$BUILD_DIR/VeltoSDKHelper.exe" "${DPROJ%.dproj}Gone.dproj" </dev/null \
    >"$SMOKE/run2.txt" 2>"$SMOKE/run2.err"
rc2=$?
set -e
echo "-- first run (exit code $rc1):"
tr -d '\r' <"$SMOKE/run1.txt" | iconv -f GBK -t UTF-8 -c | head -8
check "it finds the project's two aars" \
    eval 'says "$SMOKE/run1.txt" "paysdk_aar:准备生成R.java" && says "$SMOKE/run1.txt" "pushsdk_aar:准备生成R.java"'
check "it reports that aapt made no R.java" says "$SMOKE/run1.txt" "R.java生成失败"
check "it names the project's folder as given" says "$SMOKE/run1.txt" "Café €中"
check "a failed generation exits with 1" test "$rc1" -eq 1
check "it logs into its log folder setting" eval 'ls "$SMOKE/log"/*.log >/dev/null 2>&1'
check "a project that is not there exits with 2" test "$rc2" -eq 2
check "no exception reached the console" \
    eval '! grep -qE "^(Exception|E[A-Za-z]+Error):" "$SMOKE/run1.txt" "$SMOKE/run2.txt"'

step "smoke start of VeltoSDK_Stavro.exe on a virtual display"
mkdir -p "$SMOKE/app"
VELTOSDK_APP_DIR=$(winepath -w "$SMOKE/app")
export VELTOSDK_APP_DIR
# Wine's desktop process, once started without a display, would leave every later window
# without one: the prefix's processes end first.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
set +e
xvfb-run -a -s "-screen 0 1280x1024x24" \
    scripts/windows-window-smoke.sh "$ROOT/$BUILD_DIR/desktop/VeltoSDK_Stavro.exe" \
    "$ROOT/$BUILD_DIR/windows-wine.png" </dev/null 2>&1 | tee "$SMOKE/window.txt"
set -e
smokePassed=$(grep -c '^\[ smoke ok \]' "$SMOKE/window.txt" || true)
smokeFailed=$(grep -c '^\[ smoke FAILED \]' "$SMOKE/window.txt" || true)
if ((smokePassed + smokeFailed == 0)); then
    echo "The window's smoke start did not run"
    smokeFailed=1
fi
PASSED=$((PASSED + smokePassed))
FAILED=$((FAILED + smokeFailed))

step "done"
echo "$PASSED passed, $FAILED failed"
((FAILED == 0))
