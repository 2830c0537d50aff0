#!/usr/bin/env bash
# Builds the Debian package: a Release tree in build-package (no tests, no benchmarks), then
# CPack. The package's dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps). Prints the path of the .deb on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

BUILD_DIR=${VELTOSDK_PACKAGE_BUILD_DIR:-build-package}
LAUNCHER=()
if command -v ccache > /dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVELTOSDK_BUILD_TESTS=OFF -DVELTOSDK_BUILD_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    "${LAUNCHER[@]}" > /dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target VeltoSDKHelper veltosdk VeltoSDK_Stavro

# An old package of another version must not be taken for this one.
rm -f "$BUILD_DIR"/veltosdk_*.deb
# CPack's install step builds nothing more (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY): the installed
# programs are built above, the window's tools and the tests are not needed.
(cd "$BUILD_DIR" && cpack -G DEB > cpack.log) || {
    cat "$BUILD_DIR/cpack.log" >&2
    exit 1
}
ls "$BUILD_DIR"/veltosdk_*.deb
