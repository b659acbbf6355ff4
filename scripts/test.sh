#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: the licence lines and the layout, a normal
# build (with the install and Debian package checks), the fuzz targets for a
# bounded time, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer in an optimised gcc build and in a clang debug
# build (both with the sanitizers given through the standard flag variables,
# the clang one with the fuzz targets on), and library-only builds as on a
# machine with only a compiler and CMake. Warnings are errors throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${DAZZON_JOBS:-$(nproc)}
scripts/deps.sh

echo "== licence lines"
scripts/spdx.sh --check

echo "== layout (.clang-format)"
scripts/format.sh --check

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZZON_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure --timeout 300)

# The page is built by emscripten; its engine is held to the native tools
# under Node and the page is driven in Debian's chromium by playwright-core,
# pinned in package-lock.json (dazzon-studio's own test runs in ctest).
echo "== studio: the page, its engine beside the native tools, the page in chromium"
scripts/studio.sh
if command -v node >/dev/null && command -v npm >/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  node --test tests/studio/parity.test.mjs tests/studio/browser.test.mjs
else
  echo "node or npm not found: the studio's tests skipped"
fi

if [ -x scripts/fuzz.sh ] && command -v clang++ >/dev/null; then
  echo "== fuzzing: the loader, the fast loader against it, public calls, a hostile driver, the checker, the studio's server, pictures and fonts (side by side)"
  scripts/fuzz.sh "${DAZZON_FUZZ_SECONDS:-60}"
fi

# Sanitizer flags given the usual way (as distributions and OSS-Fuzz pass
# them): every target builds and the whole suite passes, with gcc in the
# usual optimised build (whose inlining brings warnings of its own), with
# clang unoptimised and with the fuzz targets in the build.
san="-fsanitize=address,undefined -fno-sanitize-recover=all"
echo "== sanitizer build (ASan + UBSan), gcc RelWithDebInfo, sanitizers through CMAKE_<LANG>_FLAGS"
cmake -S . -B build-gcc-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZZON_WERROR=ON \
      -DDAZZON_BUILD_BENCH=OFF -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
      -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
cmake --build build-gcc-san -j "$jobs"
(cd build-gcc-san && ctest -j "$jobs" --output-on-failure --timeout 600)

echo "== clang build, sanitizers through CMAKE_<LANG>_FLAGS, fuzz targets on"
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Debug -DDAZZON_WERROR=ON -DDAZZON_BUILD_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDAZZON_BUILD_FUZZ=ON \
      -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
      -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
cmake --build build-clang -j "$jobs"
(cd build-clang && ctest -j "$jobs" --output-on-failure --timeout 600)

# A machine with only a compiler and CMake: everything that needs another
# package is skipped at configure time, the library and its checks still
# build and pass. Once plain with clang, once with gcc and the project's own
# sanitizer option.
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
      -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
      -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON
      -DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON
      -DDAZZON_HELP2MAN=/nonexistent/help2man)
echo "== library-only build, clang"
cmake -S . -B build-min-clang -DDAZZON_WERROR=ON "${hide[@]}" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ | grep "skipped" | grep -v "^-- Check" || true
cmake --build build-min-clang -j "$jobs"
(cd build-min-clang && ctest -j "$jobs" --output-on-failure --timeout 300)
echo "== library-only build, gcc, -DDAZZON_SANITIZE=ON"
cmake -S . -B build-min-gcc -DDAZZON_WERROR=ON -DDAZZON_SANITIZE=ON "${hide[@]}" >/dev/null
cmake --build build-min-gcc -j "$jobs"
(cd build-min-gcc && ctest -j "$jobs" --output-on-failure --timeout 300)
