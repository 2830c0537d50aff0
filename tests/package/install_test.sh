#!/usr/bin/env bash
# Checks a built Debian package: its declared dependencies, its files, and the programs run from
# a scratch root it is unpacked into (dpkg -x), without the build tree: `veltosdk --version`, and
# VeltoSDKHelper generating the R.jar of the demo project with Debian's aapt and JDK.
#   tests/package/install_test.sh build-package/veltosdk_1.0.0_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)

DEB=$(readlink -f "${1:?usage: install_test.sh PACKAGE.deb}")
VERSION=$(sed -n 's/^project(VeltoSDK VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[[ -f "$DEB" ]] || fail "no package at $DEB"

# The package: its version and the dependencies dpkg-shlibdeps found for the linked libraries.
[[ $(dpkg-deb -f "$DEB" Package) == veltosdk ]] || fail "package name"
[[ $(dpkg-deb -f "$DEB" Version) == "$VERSION" ]] || fail "package version is not $VERSION"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for dep in libc6 libstdc++6 libqt6widgets6 libzip libpugixml libssl; do
    [[ $DEPENDS == *"$dep"* ]] || fail "Depends lacks $dep: $DEPENDS"
done

INSTALL="$SCRATCH/root"
dpkg -x "$DEB" "$INSTALL"
for file in usr/bin/VeltoSDKHelper usr/bin/veltosdk usr/bin/VeltoSDK_Stavro \
    usr/share/applications/veltosdk-stavro.desktop \
    usr/share/icons/hicolor/256x256/apps/veltosdk-stavro.png; do
    [[ -f "$INSTALL/$file" ]] || fail "$file is not in the package"
done
grep -qx 'Exec=VeltoSDK_Stavro' "$INSTALL/usr/share/applications/veltosdk-stavro.desktop" ||
    fail "the launcher does not start VeltoSDK_Stavro"
# Every library the programs need comes from the system (declared above), none from the build.
for program in "$INSTALL"/usr/bin/*; do
    if ldd "$program" | grep -q 'not found'; then
        ldd "$program" >&2
        fail "$program needs a library that is not installed"
    fi
done

# The programs say which version they are.
[[ $("$INSTALL/usr/bin/veltosdk" --version) == "veltosdk $VERSION" ]] || fail "veltosdk --version"
[[ $("$INSTALL/usr/bin/VeltoSDKHelper" --version) == "VeltoSDKHelper $VERSION" ]] ||
    fail "VeltoSDKHelper --version"

# The helper on a copy of the demo project, with the IDE's Android settings pointing at Debian's
# tools as in ./run.
WORK="$SCRATCH/work"
mkdir -p "$WORK/sdk/platform"
cp -r examples/VeltoDemo "$WORK/VeltoDemo"
JDK=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
ln -s /usr/share/android-framework-res/framework-res.apk "$WORK/sdk/platform/android.jar"
sed -e "s|@JDK@|$JDK|" -e "s|@SDK@|/usr/lib/android-sdk|" \
    -e "s|@PLATFORM@|$WORK/sdk/platform|" -e "s|@BUILDTOOLS@|/usr/lib/android-sdk/build-tools/debian|" \
    examples/registry/HKCU.reg.in > "$WORK/HKCU.reg"
export VELTOSDK_REGISTRY="$WORK/HKCU.reg"
unset VELTOSDK_LOG_DIR VELTOSDK_APP_DIR

(cd "$WORK" && "$INSTALL/usr/bin/VeltoSDKHelper" VeltoDemo/VeltoDemo.dproj > helper.out 2>&1) || {
    cat "$WORK/helper.out" >&2
    fail "VeltoSDKHelper failed on the demo project"
}
JAR="$WORK/VeltoDemo/VeltoSDK_JarGen/VeltoDemo/R_JAVA_VeltoDemo.jar"
[[ -s "$JAR" ]] || fail "no R jar was built"
grep -q 'VeltoSDK_JarGen\\VeltoDemo\\R_JAVA_VeltoDemo.jar' "$WORK/VeltoDemo/VeltoDemo.dproj" ||
    fail "the project does not reference the R jar"
# Unpacked outside the system folders and writable, the copy logs beside itself.
compgen -G "$INSTALL/usr/bin/log/VeltoUI *.log" > /dev/null || fail "no log beside the helper"

echo "package test passed: $(basename "$DEB")"
