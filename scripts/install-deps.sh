#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, but only those that are missing,
# so a second run costs a dpkg query and nothing else.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev
    libpugixml-dev nlohmann-json3-dev libzip-dev libssl-dev
    # veltosdk: its arguments, its unified diffs; patch applies those diffs in the tests
    libcli11-dev libdtl-dev patch
    # the real tools the R.jar road runs, in the tests and in ./run
    aapt android-framework-res default-jdk-headless
    # the desktop window and its tests (offscreen, or under a virtual X server)
    qt6-base-dev qt6-base-dev-tools xvfb xauth
    # a font with Chinese glyphs: some captions stay Chinese in English too
    fonts-wqy-microhei
)

# (--tools is accepted for ./run; every package is needed by both commands.)
missing=()
for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    if [[ "$status" != "install ok installed" ]]; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
