#!/usr/bin/env bash
# Installs what is missing, builds Debug with warnings as errors and ASan+UBSan and runs every test
# there, then builds Release and runs the wide tables (tests/sweep: every playable level at many
# seeds, the golden traces of every template, a recorded window game replayed), which under the
# sanitizers would take most of the run.
#   ./test.sh [ctest arguments for the sanitizer run]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD=${STACKMEN_BUILD_DIR:-build/debug-san}
RELEASE=${STACKMEN_RELEASE_DIR:-build/release}
JOBS=${STACKMEN_JOBS:-$(nproc)}
# -g1: line tables for the sanitizers' stack traces, without full debug info (a third less to build).
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DSTACKMEN_SANITIZE=ON -DSTACKMEN_WERROR=ON -DSTACKMEN_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"
# The same tree run.sh uses; the benchmarks are built here, where their figures mean something.
cmake -S . -B "$RELEASE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTACKMEN_WERROR=OFF -DSTACKMEN_BENCH=ON >/dev/null
cmake --build "$RELEASE" -j "$JOBS" --target stackmen test_sweep benchmarks
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Twice the cores: many tests wait on child processes and durable commits rather than compute.
ctest --test-dir "$BUILD" --output-on-failure -j "$((JOBS * 2))" "$@"
ctest --test-dir "$RELEASE" --output-on-failure -j "$((JOBS * 2))" -L sweep
