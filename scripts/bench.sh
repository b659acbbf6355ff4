#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a Release tree in build-bench/ and runs the benchmarks of the shared
# library: Google Benchmark's own timings for the record, then one table of
# every goal with its value and PASS or MISS:
#   1  TestDisplays on an unconnected object / a bare failing ioctl syscall
#   2  TestDisplays on the in-process virtual board / a bare round trip
#   3  LoadPatternFile of a large file / a bare fgetc loop (throughput)
#   4  board commands per operation against the protocol's minimum
#   5  heap allocations the library makes in each benchmarked operation
# Extra arguments go to both benchmark programs (e.g.
# --benchmark_min_time=0.1 for a quicker run). Exit status 1 if a goal is
# missed.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x scripts/deps.sh ] && scripts/deps.sh
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDAZZON_BUILD_BENCH=ON \
      -DDAZZON_BUILD_TESTS=OFF -DDAZZON_SANITIZE=OFF >/dev/null
cmake --build "$build" --target bench -j "$(nproc)" >/dev/null

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
echo "== The unconnected path, in a process without the driver stand-in"
DAZZON_BENCH_GOALS_OUT="$rows" "$build/bench/dazzon_bench_bare" "$@" || true
echo
echo "== The library on the in-process virtual board"
DAZZON_BENCH_IMPORT_GOALS="$rows" "$build/bench/dazzon_bench" "$@"
