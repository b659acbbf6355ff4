#!/usr/bin/env bash
# Builds and runs every test: a normal build, the fuzz targets for a bounded
# time, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Warnings are errors throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scripts/deps.sh

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZZON_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure --timeout 300)

if [ -x scripts/fuzz.sh ] && command -v clang++ >/dev/null; then
  echo "== fuzzing: the loader, public calls, a hostile driver (side by side)"
  scripts/fuzz.sh "${DAZZON_FUZZ_SECONDS:-60}"
fi

echo "== sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDAZZON_SANITIZE=ON -DDAZZON_WERROR=ON \
      -DDAZZON_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest -j "$jobs" --output-on-failure --timeout 600)
