#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a Release tree in build-bench/ and runs the benchmarks of the shared
# library: Google Benchmark's own timings and the board commands and bus
# time of the loaders and the repeated operations for the record, the timed
# ratios for the record, then one table of every goal with its value and
# PASS or MISS:
#   1  the instructions TestDisplays adds per command to a bare failing
#      ioctl syscall (the timed ratio beside it is for the record)
#   2  the library's instructions per command on the in-process virtual board
#   3  the loader's instructions per byte, and those of the realistic file in
#      each separator style against the best of them
#   4  board commands per operation against the protocol's minimum; for the
#      fast path, within 5 % of the minimum its rules allow, the
#      demonstration file in at most 80 / 180
#   5  heap allocations the library makes in each benchmarked operation
#   6  the instructions of dazzon --version, exec to exit, against a C
#      "hello, world", both as built here and with every symbol bound at
#      start (LD_BIND_NOW, as Debian's -z now build binds them)
# Instruction counts come from callgrind (valgrind), which counts the same
# on every run and machine of the same instruction set, and board commands
# are the same everywhere; timings vary from machine to machine, so no timed
# ratio is a goal.
# Extra arguments go to both benchmark programs (e.g.
# --benchmark_min_time=0.1 for a quicker run). Exit status 1 if a goal is
# missed.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x scripts/deps.sh ] && scripts/deps.sh
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDAZZON_BUILD_BENCH=ON \
      -DDAZZON_BUILD_TESTS=OFF -DDAZZON_SANITIZE=OFF >/dev/null
jobs=$(nproc); [ "$jobs" -gt 6 ] && jobs=6
cmake --build "$build" --target bench -j "$jobs" >/dev/null

rows=$(mktemp)
figures=$(mktemp)
trap 'rm -f "$rows" "$figures"' EXIT

# Instructions counted in the functions named by the toggles (callgrind's
# --toggle-collect: counting runs while inside one of them; a second toggle
# inside the first switches the stand-in's answer off again). Prints the
# operations the workload reports and the instructions collected.
count() {
  local program=$1 workload=$2 n=$3; shift 3
  local toggles=() t out log
  for t in "$@"; do toggles+=("--toggle-collect=$t"); done
  log=$(mktemp)
  if ! out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${toggles[@]}" \
               "$build/bench/$program" "$workload" "$n" 2>"$log"); then
    rm -f "$log"
    echo "0 0"
    return
  fi
  echo "$out $(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log")"
  rm -f "$log"
}

# One figure row: number and measure, instructions per operation, the goal
# (at most), and what the value is read against.
figure() {
  local measure=$1 value=$2 goal=$3 note=$4
  awk -v m="$measure" -v v="$value" -v g="$goal" -v n="$note" 'BEGIN {
    if (v == "") { printf "%s\tnot measured\t<= %s\tMISS\n", m, g; exit }
    printf "%s\t%.1f%s\t<= %s\t%s\n", m, v, n, g, (v <= g ? "PASS" : "MISS") }' >>"$figures"
}

# Instructions of a whole process, from exec to exit.
whole() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

per() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.3f", b / a }'; }

echo "== Instruction counts (callgrind)"
if command -v valgrind >/dev/null; then
  calls=20000
  bytes=$((1 << 20))
  read -r n1 unconnected < <(count dazzon_bench_count_bare transport-unconnected $calls 'Dazzon::TestDisplays*')
  read -r n2 bare < <(count dazzon_bench_count_bare transport-bare $calls syscall)
  read -r n3 connected < <(count dazzon_bench_count transport-connected $calls 'Dazzon::TestDisplays*' ioctl)
  read -r b1 loadReal < <(count dazzon_bench_count loader-realistic $bytes 'Dazzon::LoadPatternFile*' ioctl)
  read -r b2 getcReal < <(count dazzon_bench_count getc-realistic $bytes '*getcUnlockedLoop*')
  read -r b3 loadNum < <(count dazzon_bench_count loader-numbers $bytes 'Dazzon::LoadPatternFile*')
  read -r b4 getcNum < <(count dazzon_bench_count getc-numbers $bytes '*getcUnlockedLoop*')
  declare -A style
  style[spaces]=$(per "$b1" "$loadReal")
  for s in commas tabs mixed; do
    read -r bs loadStyle < <(count dazzon_bench_count "loader-$s" $bytes 'Dazzon::LoadPatternFile*' ioctl)
    style[$s]=$(per "$bs" "$loadStyle")
  done
  u=$(per "$n1" "$unconnected"); s=$(per "$n2" "$bare"); c=$(per "$n3" "$connected")
  added=$(awk -v u="$u" -v s="$s" 'BEGIN { if (u != "" && s != "") printf "%.3f", u - s }')
  figure "1 instructions added per command, not connected: TestDisplays - bare syscall" \
         "$added" 60 " ($u - $s)"
  figure "2 instructions of the library per command, connected (the stand-in's answer not counted)" \
         "$c" 60 ""
  lr=$(per "$b1" "$loadReal"); gr=$(per "$b2" "$getcReal")
  ln=$(per "$b3" "$loadNum"); gn=$(per "$b4" "$getcNum")
  figure "3 instructions per byte, realistic file 1 MiB (the stand-in's answers not counted)" \
         "$lr" 15 " (getc_unlocked loop $(printf '%.1f' "${gr:-0}"))"
  figure "3 instructions per byte, numbers file 1 MiB" "$ln" 15 \
         " (getc_unlocked loop $(printf '%.1f' "${gn:-0}"))"
  # Every separator style the format allows within 1.5 times the best.
  best=$(printf '%s\n' "${style[@]}" | awk 'NF && ($1 < b || b == "") { b = $1 } END { print b }')
  limit=$(awk -v b="$best" 'BEGIN { if (b != "") printf "%.3f", 1.5 * b }')
  for s in spaces commas tabs mixed; do
    figure "3 instructions per byte, realistic file 1 MiB, separators: $s" \
           "${style[$s]}" "${limit:-0}" " (best $(printf '%.1f' "${best:-0}"), x 1.5)"
  done
  hello=$(whole "$build/bench/dazzon_bench_hello")
  tool=$(whole "$build/tools/dazzon/dazzon" --version)
  figure "6 start-up instructions, dazzon --version / a C hello world" "$(per "$hello" "$tool")" \
         2 " ($tool vs $hello)"
  hello=$(LD_BIND_NOW=1 whole "$build/bench/dazzon_bench_hello")
  tool=$(LD_BIND_NOW=1 whole "$build/tools/dazzon/dazzon" --version)
  figure "6 start-up instructions, bound at start (LD_BIND_NOW), dazzon --version / hello world" \
         "$(per "$hello" "$tool")" 2 " ($tool vs $hello)"
else
  echo "valgrind not found (scripts/deps.sh installs it)"
  for m in "1 instructions added per command" "2 instructions of the library per command" \
           "3 instructions per byte" "6 start-up instructions" \
           "6 start-up instructions, bound at start"; do
    printf '%s\tnot measured\t-\tMISS\n' "$m" >>"$figures"
  done
fi
cut -f1,2 "$figures" | sed 's/\t/: /'
echo

echo "== The unconnected path, in a process without the driver stand-in"
DAZZON_BENCH_GOALS_OUT="$rows" "$build/bench/dazzon_bench_bare" "$@" || true
echo
echo "== The library on the in-process virtual board"
DAZZON_BENCH_IMPORT_GOALS="$rows" DAZZON_BENCH_IMPORT_FIGURES="$figures" \
  "$build/bench/dazzon_bench" "$@"
