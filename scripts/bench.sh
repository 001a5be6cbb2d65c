#!/usr/bin/env bash
# Builds a fresh Release tree, runs every benchmark of the speed table and writes the table of
# bench/README.md ("## Last figures") with the date and the machine's load.
#   scripts/bench.sh [--min-time S] [--build DIR] [--keep] [--no-write]
# --keep reuses an existing build folder instead of starting from an empty one. BENCH_CMAKE_ARGS adds
# configure options (a compiler launcher, say); BENCH_JOBS sets the build's parallelism (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
min_time=0.3
build=build/bench
keep=0
write=1
while [[ $# -gt 0 ]]; do
  case $1 in
    --min-time) min_time=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-write) write=0; shift ;;
    *) echo "usage: scripts/bench.sh [--min-time S] [--build DIR] [--keep] [--no-write]" >&2; exit 2 ;;
  esac
done

if [[ $keep -eq 0 ]]; then rm -rf "$build"; fi
# shellcheck disable=SC2086  # the extra options are meant to split into words
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTACKMEN_WERROR=OFF -DSTACKMEN_BENCH=ON ${BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target stackmen benchmarks >/dev/null

out=$build/results
rm -rf "$out"
mkdir -p "$out"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for b in tween scene_update store level_load crowd chain render sim; do
  echo "bench_$b" >&2
  "$build/bench/bench_$b" --benchmark_min_time="$min_time" --benchmark_format=json \
    --benchmark_out="$out/$b.json" --benchmark_out_format=json >/dev/null 2>"$out/$b.err" || {
    echo "bench_$b failed:" >&2
    cat "$out/$b.err" >&2
    exit 1
  }
done

# Start-up: wall time of a headless command that loads a level and plays one frame, best of 20,
# and the shared libraries the process maps.
save=$(mktemp -d)
trap 'rm -rf "$save"' EXIT
python3 - "$build/stackmen" "$save" "$out/startup.json" <<'EOF'
import json, subprocess, sys, time
exe, save, dest = sys.argv[1:4]
def best(args, n=20):
    times = []
    for _ in range(n):
        t = time.perf_counter()
        subprocess.run([exe] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        times.append(time.perf_counter() - t)
    return min(times) * 1000.0
sim = ["sim", "--level", "1", "--seconds", "0.02", "--save-dir", save]
res = {"version_ms": best(["--version"]), "sim_frame_ms": best(sim), "check_ms": best(["check", "data/LevelData"])}
env = {"LD_DEBUG": "files"}
import os
p = subprocess.run([exe] + sim, env={**os.environ, **env}, capture_output=True, text=True)
libs = sorted({l.split("file=")[1].split()[0] for l in p.stderr.splitlines() if "file=" in l})
res["libraries"] = libs
json.dump(res, open(dest, "w"), indent=1)
EOF

# Headless play of every level that reaches a result: game seconds per wall second, for the whole
# process and for the play alone (the whole process less that level's own start-up, which is the
# start-up row's measure: boot, level load, one frame, exit).
python3 - "$build/stackmen" "$save" "$out/levels.json" <<'EOF'
import json, subprocess, sys, time, shutil, os
exe, save, dest = sys.argv[1:4]
res = {}
def wall_of(args, d):
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    t = time.perf_counter()
    p = subprocess.run([exe] + args + ["--save-dir", d], capture_output=True, text=True)
    return time.perf_counter() - t, p
for level in range(1, 13):
    start = min(wall_of(["sim", "--level", str(level), "--seconds", "0.02"], os.path.join(save, f"s{level}"))[0]
                for _ in range(5))
    best = None
    for _ in range(3):
        d = os.path.join(save, f"l{level}")
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        t = time.perf_counter()
        p = subprocess.run([exe, "sim", "--level", str(level), "--autopilot", "--save-dir", d],
                           capture_output=True, text=True)
        wall = time.perf_counter() - t
        summary = json.loads(p.stdout.strip().splitlines()[-1])
        rtf = summary["seconds"] / wall
        if best is None or rtf > best["rtf"]:
            play = max(wall - start, 1e-6)
            best = {"rtf": rtf, "play_rtf": summary["seconds"] / play, "seconds": summary["seconds"], "wall": wall,
                    "startup": start, "result": summary["result"]}
    res[str(level)] = best
json.dump(res, open(dest, "w"), indent=1)
EOF
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$out" "$load_before" "$load_after" "$min_time" "$write" "$root/bench/README.md" <<'EOF'
import json, sys, datetime, os, re, platform
out, load_before, load_after, min_time, write, readme = sys.argv[1:7]
def runs(name):
    data = json.load(open(os.path.join(out, name + ".json")))
    best = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        t = b["real_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]  # microseconds
        key = b["name"]
        if key not in best or t < best[key]["us"]:
            best[key] = {"us": t, **{k: v for k, v in b.items() if isinstance(v, (int, float))}}
    return best
def find(best, prefix):
    for k, v in best.items():
        if k == prefix or k.startswith(prefix + "/"):
            return v
    raise SystemExit(f"missing benchmark {prefix}")
def fmt(us):
    return f"{us / 1000:.3g} ms" if us >= 1000 else f"{us:.3g} us"
budget = 3300.0
rows = []
def ratio_row(what, bench, ours, base, target, ok):
    b = runs(bench)
    a, z = find(b, ours), find(b, base)
    r = a["us"] / z["us"]
    rows.append((what, f"`{ours}` vs `{base}`", f"{fmt(a['us'])} vs {fmt(z['us'])}", f"{r:.2f}x", target, "yes" if ok(r) else "**no**"))
ratio_row("tween frame, 32,000 float tweens, vs the plain lerp loop", "tween", "BM_TweenFrameDirect", "BM_PlainLerpFrame", "at most 20x", lambda r: r <= 20)
tw = runs("tween")
gen, lerp = find(tw, "BM_TweenFrame"), find(tw, "BM_PlainLerpFrame")
rows.append(("the same frame through generic getter/setter tweens", "`BM_TweenFrame` vs `BM_PlainLerpFrame`",
             f"{fmt(gen['us'])} vs {fmt(lerp['us'])}", f"{gen['us'] / lerp['us']:.2f}x", "(no target)", "-"))
own = find(tw, "BM_TweenFrameDirectOwned")
rows.append(("the same direct tweens guarded by the component holding the fields, as game code makes them", "`BM_TweenFrameDirectOwned` vs `BM_PlainLerpFrame`",
             f"{fmt(own['us'])} vs {fmt(lerp['us'])}", f"{own['us'] / lerp['us']:.2f}x", "(no target)", "-"))
ratio_row("world frame, 10,000 updating components, vs a plain loop of virtual calls", "scene_update", "BM_SceneUpdate", "BM_PlainVirtualLoop", "at most 2x", lambda r: r <= 2)
# The disk's sync time drifts between two separate runs on a shared machine, so the store row reads the
# paired benchmark: both in one loop, alternating, the median ratio of neighbouring pairs.
st_runs = runs("store")
pair = find(st_runs, "BM_StoreSavePaired")
sep_a, sep_z = find(st_runs, "BM_StoreSaveRecord"), find(st_runs, "BM_RawOneRowCommit/2")
rows.append(("saving the progress record vs one raw durable one-row commit", "`BM_StoreSavePaired` (save and raw commit alternating; median of pair ratios)",
             f"{pair.get('save_us', 0):.0f} us vs {pair.get('raw_us', 0):.0f} us (apart: `BM_StoreSaveRecord` {fmt(sep_a['us'])} vs `BM_RawOneRowCommit/2` {fmt(sep_z['us'])})",
             f"{pair.get('ratio', 0):.3f}x", "at most 1.05x", "yes" if pair.get("ratio", 99) <= 1.05 else "**no**"))
ratio_row("loading a level template vs parsing its JSON", "level_load", "BM_LoadLevelTemplate", "BM_ParseLevelJson", "at most 2x", lambda r: r <= 2)
ll = runs("level_load")
cold, parse = find(ll, "BM_LoadLevelTemplateCold"), find(ll, "BM_ParseLevelJson")
rows.append(("the first load of a level template (every file read and expanded) vs parsing its JSON", "`BM_LoadLevelTemplateCold` vs `BM_ParseLevelJson`",
             f"{fmt(cold['us'])} vs {fmt(parse['us'])}", f"{cold['us'] / parse['us']:.2f}x", "(no target)", "-"))
for name, n, target, limit in (("crowd", "BM_CrowdFrameOurs/2000", "at most 0.25", 0.25),):
    v = find(runs(name), n)
    share = v["us"] / budget
    rows.append(("crowd frame with 2,000 figures, share of the 3.3 ms budget", f"`{n}`", fmt(v["us"]), f"{share:.2f} budgets", target, "yes" if share <= limit else "**no**"))
v = find(runs("chain"), "BM_ChainFrameFollowing")
share = v["us"] / budget
rows.append(("chain frame with 200 figures, share of the budget", "`BM_ChainFrameFollowing`", fmt(v["us"]), f"{share:.3f}", "at most 0.04", "yes" if share <= 0.04 else "**no**"))
ratio_row("a frame with 200 running figures vs the track alone (software GL)", "render", "BM_TwoHundredFigures", "BM_TrackOnly", "at most 1.5x", lambda r: r <= 1.5)
sim = runs("sim")
play, idle = find(sim, "BM_SimPlaySecond"), find(sim, "BM_SimIdleSecond")
rows.append(("headless play, level 1 (`bench_sim`), real-time factor", "`BM_SimPlaySecond` (idle: `BM_SimIdleSecond`)", f"{fmt(play['us'])} a game second", f"{play.get('rtf', 0):.0f}x (idle {idle.get('rtf', 0):.0f}x)", "at least 1000x", "yes" if play.get("rtf", 0) >= 1000 else "**no**"))
levels = json.load(open(os.path.join(out, "levels.json")))
worst = min(v["rtf"] for v in levels.values())
per = ", ".join(f"{k}: {v['rtf']:.0f}x" for k, v in levels.items())
pworst = min(v["play_rtf"] for v in levels.values())
pper = ", ".join(f"{k}: {v['play_rtf']:.0f}x" for k, v in levels.items())
rows.append(("headless play of every played level (`stackmen sim --autopilot`), the play alone", "game seconds / (wall seconds less the level's one-frame start-up), best of 3", pper, f"worst {pworst:.0f}x", "at least 1000x", "yes" if pworst >= 1000 else "**no**"))
rows.append(("the same, whole process (start-up included; start-up has its own row)", "game seconds / wall seconds, best of 3", per, f"worst {worst:.0f}x", "(no target)", "-"))
st = json.load(open(os.path.join(out, "startup.json")))
gfx = [l for l in st["libraries"] if re.search(r"OSMesa|LLVM|libEGL|libGLX|libSDL2|libX11|wayland", l)]
rows.append(("start-up: `stackmen sim` of one frame of level 1 (boot, level load, exit), best of 20", "`stackmen --version`; `stackmen check data/LevelData`",
             f"{st['sim_frame_ms']:.1f} ms", f"--version {st['version_ms']:.1f} ms, check {st['check_ms']:.1f} ms; graphics libraries mapped: {len(gfx)}",
             "at most 15 ms", "yes" if st["sim_frame_ms"] <= 15 else "**no**"))
now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
head = (f"Measured {now} by `scripts/bench.sh` on {os.cpu_count()} cores ({platform.machine()}), Release from a fresh build, "
        f"`--benchmark_min_time={min_time}`; load average {load_before} before the run and {load_after} after "
        "(the machine is shared: read the ratios). The frame budget is 3.3 ms (300 frames per second).\n\n")
table = "| Benchmark | Ours vs baseline | Figures | Ratio | Target | Met |\n|---|---|---|---|---|---|\n"
table += "".join("| " + " | ".join(r) + " |\n" for r in rows)
section = "## Last figures\n\n" + head + table + "\n"
print(section)
if write == "1":
    text = open(readme).read()
    start = text.index("## Last figures")
    end = text.find("\nNotes:", start)
    end = len(text) if end < 0 else end + 1
    open(readme, "w").write(text[:start] + section + text[end:])
EOF
