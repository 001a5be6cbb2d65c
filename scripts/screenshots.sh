#!/usr/bin/env bash
# Makes the README's pictures again: the built levels at their start, mid-run and their end, played
# by the autopilot in a fresh save folder, with `stackmen render`.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${STACKMEN_BIN:-build/release/stackmen}
if [ ! -x "$BIN" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTACKMEN_WERROR=OFF >/dev/null
  cmake --build build/release --target stackmen
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p docs
# level, the mid-run time that shows the level's own elements, and the names of the three pictures
shoot() {
  local level=$1 mid=$2 start=$3 middle=$4 end=$5
  local save="$WORK/save$level" out="$WORK/out$level"
  mkdir -p "$save" "$out"
  "$BIN" render --save-dir "$save" --level "$level" --autopilot --at "0.3,$mid,60" --seconds 60 --size 360x640 \
    --out "$out" >/dev/null
  local pictures
  mapfile -t pictures < <(ls "$out"/*.png)
  cp "${pictures[0]}" "docs/$start"
  cp "${pictures[1]}" "docs/$middle"
  cp "${pictures[2]}" "docs/$end"
  echo "wrote docs/$start docs/$middle docs/$end"
}
# The city: the merge, the grey city, a building turning coloured, the coloured building with the
# joystick, and the win screen after Done.
city() {
  local save="$WORK/save6city" out="$WORK/out6city"
  mkdir -p "$save" "$out"
  "$BIN" render --save-dir "$save" --level 6 --autopilot --at "15,18.8,19.6,20.3,25.5" --seconds 30 --size 360x640 \
    --out "$out" >/dev/null
  local pictures names=(level6_merge.png level6_city.png level6_paying.png level6_coloured.png level6_done.png)
  mapfile -t pictures < <(ls "$out"/*.png)
  for i in "${!names[@]}"; do cp "${pictures[$i]}" "docs/${names[$i]}"; done
  echo "wrote docs/level6_*.png"
}
shoot 1 7 level1_start.png level1_gate.png level1_end.png
shoot 2 6 level2_start.png level2_mid.png level2_end.png
shoot 4 6 level4_start.png level4_mid.png level4_end.png
shoot 3 10 level3_start.png level3_mid.png level3_end.png
shoot 5 21 level5_start.png level5_mid.png level5_end.png
shoot 12 13 level12_start.png level12_mid.png level12_end.png
city

# The other screens: one picture at a game time, played by the autopilot or from an input script.
shot() {
  local level=$1 at=$2 name=$3 input=${4:-}
  local save="$WORK/shot_$name" out="$WORK/shot_out_$name"
  mkdir -p "$save" "$out"
  local play=(--autopilot)
  [ -n "$input" ] && play=(--input "$input")
  "$BIN" render --save-dir "$save" --level "$level" "${play[@]}" --at "$at" --size 360x640 --out "$out" >/dev/null
  cp "$out"/*.png "docs/$name"
  echo "wrote docs/$name"
}
shot 1 17.5 level1_tower.png
shot 1 21.3 level1_win_counting.png
shot 1 11 level1_lose.png scripts/inputs/level1_lose.jsonl
shot 3 24 level3_fall.png
shot 5 34.5 level5_fight_won.png
# Level 5 reached with 14 figures (plus gates, then the last minus gate): the fight is lost.
shot 5 30 level5_fight_lost.png scripts/inputs/level5_lost_fight.jsonl
shot 4 8.5 level4_drone.png
shot 12 28.6 level12_tower.png
