#!/usr/bin/env bash
# Pictures of every level 1-12 at its start, mid-run and end at 540x960, played by the autopilot in fresh
# save folders, into the given folder: the same set each time, so two looks of the game compare side by side.
#   scripts/pictures.sh docs/pictures/after [LEVEL...]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:?usage: scripts/pictures.sh OUT_DIR [LEVEL...]}
shift
LEVELS=("$@")
[ ${#LEVELS[@]} -eq 0 ] && LEVELS=(1 2 3 4 5 6 7 8 9 10 11 12)
BIN=${STACKMEN_BIN:-build/release/stackmen}
if [ ! -x "$BIN" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTACKMEN_WERROR=OFF >/dev/null
  cmake --build build/release --target stackmen
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"
# The mid-run time that shows each level's own elements (the level's middle where none is listed).
declare -A MID=([1]=7 [2]=6 [3]=10 [4]=6 [5]=21 [7]=9 [8]=12 [9]=15 [11]=10 [12]=17)
for level in "${LEVELS[@]}"; do
  save="$WORK/save$level" pics="$WORK/pics$level"
  mkdir -p "$save" "$pics"
  # The end picture is taken a moment after the autopilot's run reaches its result.
  result=$("$BIN" sim --save-dir "$save" --level "$level" --autopilot --until result --seconds 120 | tail -n 1)
  seconds=$(sed -n 's/.*"seconds":\([0-9.]*\).*/\1/p' <<<"$result")
  end=$(awk -v s="${seconds:-60}" 'BEGIN { printf "%.1f", s + 1.5 }')
  mid=${MID[$level]:-$(awk -v s="${seconds:-60}" 'BEGIN { printf "%.1f", s / 2 }')}
  rm -rf "$save" && mkdir -p "$save"
  "$BIN" render --save-dir "$save" --level "$level" --autopilot --at "0.3,$mid,$end" --seconds "$end" --size 540x960 \
    --out "$pics" >/dev/null
  mapfile -t shots < <(ls "$pics"/*.png)
  names=(start mid end)
  for i in 0 1 2; do cp "${shots[$i]}" "$OUT/level${level}_${names[$i]}.png"; done
  echo "level $level: start 0.3 s, mid $mid s, end $end s -> $OUT/level${level}_{start,mid,end}.png"
done
