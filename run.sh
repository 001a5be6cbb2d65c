#!/usr/bin/env bash
# Installs what is missing, builds Release and starts the game.
# Without a display the game says so and plays the current level headless with the autopilot.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD=${STACKMEN_BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTACKMEN_WERROR=OFF -DSTACKMEN_BENCH=ON >/dev/null
cmake --build "$BUILD" --target stackmen
exec "$BUILD/stackmen" play "$@"
