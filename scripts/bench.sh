#!/usr/bin/env bash
# Builds and runs the benchmarks from a Release build. Not part of ./test: timings belong here,
# never in the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
# ImageMagick is the baseline of the picture benchmark only.
if ! dpkg-query -W -f='${Status}' imagemagick 2>/dev/null | grep -q "install ok installed"; then
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends imagemagick
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTOSDK_BUILD_TESTS=OFF > /dev/null
cmake --build build-bench -j "$(nproc)"
for bench in build-bench/bench/veltosdk_bench_*; do
    echo "== $(basename "$bench")"
    QT_QPA_PLATFORM=offscreen "$bench"
    echo
done
