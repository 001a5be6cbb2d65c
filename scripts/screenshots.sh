#!/usr/bin/env bash
# Makes the README's pictures again: level 1 at its start, running through the gates, and its end,
# played by the autopilot in a fresh save folder, with `stackmen render`.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${STACKMEN_BIN:-build/release/stackmen}
if [ ! -x "$BIN" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTACKMEN_WERROR=OFF >/dev/null
  cmake --build build/release --target stackmen
fi
SAVE=$(mktemp -d)
OUT=$(mktemp -d)
trap 'rm -rf "$SAVE" "$OUT"' EXIT
"$BIN" render --save-dir "$SAVE" --level 1 --autopilot --at 0.3,7,60 --seconds 60 --size 360x640 --out "$OUT" >/dev/null
mkdir -p docs
cp "$OUT/frame_0000.33.png" docs/level1_start.png 2>/dev/null || cp "$(ls "$OUT"/*.png | head -1)" docs/level1_start.png
cp "$(ls "$OUT"/*.png | sed -n 2p)" docs/level1_gate.png
cp "$(ls "$OUT"/*.png | tail -1)" docs/level1_end.png
echo "wrote docs/level1_start.png docs/level1_gate.png docs/level1_end.png"
