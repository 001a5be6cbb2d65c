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
  local level=$1 mid=$2 start=$3 middle=$4 end=$5 last=${6:-60}
  local save="$WORK/save$level" out="$WORK/out$level"
  mkdir -p "$save" "$out"
  "$BIN" render --save-dir "$save" --level "$level" --autopilot --at "0.3,$mid,$last" --seconds "$last" --size 360x640 \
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
shot 5 8 level5_obstacles.png
shoot 7 9 level7_start.png level7_mid.png level7_end.png
shoot 8 3.2 level8_start.png level8_mid.png level8_end.png
shoot 9 15 level9_start.png level9_mid.png level9_end.png 64
shoot 11 10 level11_start.png level11_mid.png level11_end.png
# Level 8's count-masters fight.
mkdir -p "$WORK/fight8"
"$BIN" render --save-dir "$WORK/save8b" --level 8 --autopilot --at 13.9 --size 360x640 --out "$WORK/fight8" >/dev/null
cp "$WORK"/fight8/*.png docs/level8_fight.png
# The multiplier bar: the crowd template played as level 13.
echo '{"LevelOptions_V6": "{\"uniqueLevels\":[1,2,3,4,5,6,7,8,9,10,11,12],\"recurringLevels\":[3]}"}' >"$WORK/remote.json"
mkdir -p "$WORK/bar"
"$BIN" render --save-dir "$WORK/saveBar" --level 13 --remote "$WORK/remote.json" --autopilot --at 27.5 --size 360x640 \
  --out "$WORK/bar" >/dev/null
cp "$WORK"/bar/*.png docs/multiplier_bar.png
echo "wrote docs/level8_fight.png docs/multiplier_bar.png"
# Level 5 reached with 14 figures (plus gates, then the last minus gate): the fight is lost.
shot 5 30 level5_fight_lost.png scripts/inputs/level5_lost_fight.jsonl
shot 4 8.5 level4_drone.png
shot 12 28.6 level12_tower.png
