#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the pattern file loader for the given number of seconds (default 60):
# builds the libFuzzer target with clang in build-fuzz/, runs it on a copy of
# fuzz/corpus/ and the kept regression inputs, and fails on any crash, leak,
# hang, out-of-memory or sanitizer report. Findings land in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs=$(nproc)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DDAZZON_BUILD_FUZZ=ON -DDAZZON_SANITIZE=OFF -DDAZZON_WERROR=ON \
      -DDAZZON_BUILD_TESTS=OFF -DDAZZON_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target loader_fuzz -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" build-fuzz/artifacts
cp fuzz/corpus/* "$work/corpus/"
if [ -d tests/data/loader_regressions ]; then
  cp tests/data/loader_regressions/* "$work/corpus/" 2>/dev/null || true
fi

log="$work/fuzz.log"
status=0
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:print_stacktrace=1:halt_on_error=1" \
  build-fuzz/fuzz/loader_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -detect_leaks=1 -artifact_prefix=build-fuzz/artifacts/ "$work/corpus" >"$log" 2>&1 || status=$?
tail -n 5 "$log"
if [ "$status" -ne 0 ] || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: " "$log"; then
  echo "fuzzing found a problem (exit $status):" >&2
  grep -E "ERROR:|runtime error:|SUMMARY:|Test unit written" "$log" >&2 || true
  exit 1
fi
echo "fuzzing: no findings in ${seconds}s"
