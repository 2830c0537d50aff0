#!/usr/bin/env bash
# Pictures of the window for the README, into docs/screenshots/: one per tab page with the demo
# configuration open, then the message pane after Process Config, the progress dialog of an icon
# run and an error box. The tool works on a copy of the demo in /tmp/VeltoDemo, removed when it
# ends. Qt draws offscreen, so no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

BUILD_DIR=build-release
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELTOSDK_BUILD_TESTS=OFF -DVELTOSDK_BUILD_BENCH=OFF > /dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target veltosdk_screenshots

OUT=docs/screenshots
mkdir -p "$OUT"
# Pages may be renamed or dropped: no picture of an older window stays behind.
rm -f "$OUT"/[0-9][0-9]-*.png
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/desktop/veltosdk_screenshots" "$OUT" \
    "$(pwd)/examples/VeltoDemo/VeltoDemo.dproj" "$(pwd)/examples/DemoSDK.ini"
