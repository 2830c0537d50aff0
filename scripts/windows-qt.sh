#!/usr/bin/env bash
# Cross-builds Qt 6 (qtbase: Core, Gui, Widgets, Test and the windows and offscreen platform
# plugins) for 64-bit Windows from Debian's own qt6-base source package, static, with the
# libraries it bundles (zlib, libpng, libjpeg, freetype, harfbuzz, pcre2). The installed Linux Qt
# of the same version serves as the host tools (moc, uic, rcc). Prints the install prefix on
# standard output (progress goes to standard error).
#
# Like scripts/windows-deps.sh, the prefix lives outside the clone (VELTOSDK_CACHE_DIR, default
# ~/.cache/veltosdk) under a name made of the source package's version, the compiler's version,
# the toolchain file and this script (which holds the configure options), so a later run reuses
# it. A cold build takes about 20-25 minutes on two cores; the build tree (2.4 GB) is removed
# once the prefix is installed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
CACHE_DIR=${VELTOSDK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/veltosdk}
JOBS=${JOBS:-2}
SOURCE=qt6-base

log() { echo "$*" >&2; }

DSC=$(apt-get source --print-uris "$SOURCE" | awk '$2 ~ /\.dsc$/ {print $2}')
if [[ -z "$DSC" ]]; then
    log "windows-qt: apt knows no source package $SOURCE (is there a deb-src entry?)"
    exit 1
fi
KEY_TEXT="$DSC
$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools)
$(sha256sum <"$0" | cut -d' ' -f1) $(sha256sum <"$TOOLCHAIN" | cut -d' ' -f1)"
KEY=$(sha256sum <<<"$KEY_TEXT" | cut -c1-16)
PREFIX="$CACHE_DIR/qt6-mingw-$KEY"

if [[ -f "$PREFIX/.complete" ]]; then
    log "windows-qt: cached in $PREFIX"
    echo "$PREFIX"
    exit 0
fi

WORK="$CACHE_DIR/qt6-mingw-work"
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK/src"
log "windows-qt: fetching $DSC"
# apt's download user must be able to write the folder.
chmod 755 "$WORK" "$WORK/src"
(cd "$WORK/src" && apt-get source -qq --download-only "$SOURCE" >&2)
# (The uploaders' keys are not installed; apt already checked the files against the signed
# archive index.)
dpkg-source -q -x "$WORK/src/$DSC" "$WORK/src/qtbase" >"$WORK/unpack.log" 2>&1 ||
    { tail -20 "$WORK/unpack.log" >&2; exit 1; }

log "windows-qt: configuring (log: $WORK/build.log)"
# What is off: Debian's source drops the wintab headers (tablet events); without Direct2D the
# DirectWrite font database does not link (fonts go through GDI); the window needs no D-Bus,
# OpenGL, Vulkan, SQL, network, printing, Concurrent or XML.
cmake -S "$WORK/src/qtbase" -B "$WORK/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_dbus=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON \
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_zstd=OFF -DFEATURE_androiddeployqt=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF \
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF >"$WORK/build.log" 2>&1 ||
    { tail -40 "$WORK/build.log" >&2; exit 1; }
log "windows-qt: building with $JOBS jobs"
cmake --build "$WORK/build" -j "$JOBS" >>"$WORK/build.log" 2>&1 ||
    { tail -40 "$WORK/build.log" >&2; exit 1; }
cmake --install "$WORK/build" >>"$WORK/build.log" 2>&1 ||
    { tail -40 "$WORK/build.log" >&2; exit 1; }
echo "$KEY_TEXT" >"$PREFIX/.complete"
rm -rf "$WORK"
# Prefixes of older versions are not used again.
for old in "$CACHE_DIR"/qt6-mingw-*; do
    [[ "$old" == "$PREFIX" ]] || rm -rf "$old"
done
log "windows-qt: built into $PREFIX"
echo "$PREFIX"
