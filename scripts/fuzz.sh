#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the library and the tools' readers of outside files for the given
# number of seconds (default 60) with their libFuzzer targets, side by side,
# one process each:
#   loader_fuzz          pattern files loaded onto a virtual board
#   fast_loader_fuzz     pattern files loaded by both loaders, which must end
#                        alike
#   public_calls_fuzz    random public calls with extreme arguments against
#                        virtual boards with scripted faults
#   hostile_driver_fuzz  the library against a driver whose every attribute,
#                        open and reply the input chooses
#   check_fuzz           pattern files checked as dazzon-check checks them
#   studio_fuzz          what a client sends dazzon-studio, answered by its
#                        server
#   png_fuzz, jpeg_fuzz, gif_fuzz, font_fuzz
#                        dazzon-compose's pictures and fonts, decoded and
#                        fitted to a display or drawn with
# Builds them with clang in build-fuzz/, runs each on a copy of its seed
# corpus and kept regression inputs, prints the executions and findings of
# each, and fails on any crash, leak, hang, out-of-memory or sanitizer
# report. Findings land in build-fuzz/artifacts/<target>/; a finding that
# was mended belongs in the target's regression directory, with a line in its
# manifest.json saying what it was kept for.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs=$(nproc)
if [ "$jobs" -gt 6 ]; then jobs=6; fi

targets=(loader_fuzz fast_loader_fuzz public_calls_fuzz hostile_driver_fuzz check_fuzz studio_fuzz
         png_fuzz jpeg_fuzz gif_fuzz font_fuzz)
declare -A seeds=(
  [loader_fuzz]="fuzz/corpus tests/data/loader_regressions"
  [fast_loader_fuzz]="fuzz/corpus tests/data/loader_regressions tests/data/fast_loader_regressions"
  [check_fuzz]="fuzz/corpus tests/data/check tests/data/check_regressions"
  [public_calls_fuzz]="fuzz/corpus_public_calls tests/data/public_calls_regressions"
  [hostile_driver_fuzz]="fuzz/corpus_hostile_driver tests/data/hostile_driver_regressions"
  [studio_fuzz]="fuzz/corpus_studio tests/data/studio_regressions"
)
for t in png jpeg gif font; do
  seeds[${t}_fuzz]="fuzz/corpus_$t tests/data/${t}_regressions"
done

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DDAZZON_BUILD_FUZZ=ON -DDAZZON_SANITIZE=OFF -DDAZZON_WERROR=ON \
      -DDAZZON_BUILD_TESTS=OFF -DDAZZON_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]}" -j "$jobs"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
touch "$work/start"

for t in "${targets[@]}"; do
  mkdir -p "$work/$t" "build-fuzz/artifacts/$t"
  for d in ${seeds[$t]}; do
    if [ -d "$d" ]; then cp "$d"/* "$work/$t/" 2>/dev/null || true; fi
  done
  rm -f "$work/$t/manifest.json"  # what the inputs were kept for, no input
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:print_stacktrace=1:halt_on_error=1" \
    "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -detect_leaks=1 -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t/" \
      "$work/$t" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
printf '%-22s %14s %9s\n' target executions findings
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -n 1)
  findings=$(find "build-fuzz/artifacts/$t" -type f -newer "$work/start" | wc -l)
  if [ "$status" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|check failed" "$work/$t.log" &&
     [ "$findings" -eq 0 ]; then
    findings=1
  fi
  printf '%-22s %14s %9s\n' "$t" "${executions:-?}" "$findings"
  if [ "$findings" -ne 0 ]; then
    failed=1
    {
      echo "$t found a problem (exit $status):"
      grep -E "ERROR:|runtime error:|check failed|SUMMARY:|Test unit written" "$work/$t.log" || tail -n 20 "$work/$t.log"
    } >&2
  fi
done
pids=()
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "fuzzing: no findings in ${seconds}s per target"
