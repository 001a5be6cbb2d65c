#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a bounded time on its
# seed corpus (tests/fuzz/corpus/<target>/). Exit 77 when clang's libFuzzer is not available.
#   scripts/fuzz.sh [--seconds N] [--jobs J] [target...]     targets: data remote input store
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=60
JOBS=${STACKMEN_FUZZ_JOBS:-2}
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_EACH=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    -h|--help) sed -n 2,4p "$0"; exit 0 ;;
    *) TARGETS+=("$1"); shift ;;
  esac
done
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(data remote input store)
BUILD=${STACKMEN_FUZZ_BUILD_DIR:-$ROOT/build/fuzz}
CXX_BIN=${STACKMEN_FUZZ_CXX:-$(command -v clang++ || true)}
CC_BIN=${STACKMEN_FUZZ_CC:-$(command -v clang || true)}

if [ -z "$CXX_BIN" ] || [ -z "$CC_BIN" ]; then
  echo "fuzz: clang is not installed; skipped"
  exit 77
fi
mkdir -p "$BUILD"
probe="$BUILD/probe.cpp"
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' > "$probe"
if ! "$CXX_BIN" -fsanitize=fuzzer,address,undefined "$probe" -o "$BUILD/probe" >/dev/null 2>&1; then
  echo "fuzz: $CXX_BIN has no libFuzzer runtime (libclang-rt-dev); skipped"
  exit 77
fi

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER="$CC_BIN" -DCMAKE_CXX_COMPILER="$CXX_BIN" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DSTACKMEN_FUZZ=ON -DSTACKMEN_SANITIZE=OFF -DSTACKMEN_WERROR=OFF -DSTACKMEN_BENCH=OFF >"$BUILD/configure.log" 2>&1 \
    || { cat "$BUILD/configure.log"; exit 1; }
fi
build_targets=()
for t in "${TARGETS[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$BUILD" -j "$JOBS" --target "${build_targets[@]}" >"$BUILD/build.log" 2>&1 \
  || { tail -n 60 "$BUILD/build.log"; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for t in "${TARGETS[@]}"; do
  seeds="$ROOT/tests/fuzz/corpus/$t"
  work="$BUILD/corpus/$t"      # new inputs go here, never into the source tree
  artifacts="$BUILD/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  max_len=4096
  [ "$t" = store ] && max_len=65536
  dict=()
  [ "$t" != store ] && dict=(-dict="$ROOT/tests/fuzz/json.dict")
  log="$BUILD/fuzz_$t.log"
  if "$BUILD/tests/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
      "${dict[@]}" -artifact_prefix="$artifacts/" -print_final_stats=1 "$work" "$seeds" >"$log" 2>&1; then
    echo "fuzz_$t: ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?') runs in ${SECONDS_EACH}s)"
  else
    echo "fuzz_$t: FAILED (log $log, inputs in $artifacts)"
    grep -E 'ERROR|fuzz fault|SUMMARY|Test unit written' "$log" | head -n 20 || tail -n 40 "$log"
    failed=1
  fi
done
exit $failed
