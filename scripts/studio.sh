#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the studio's page with Debian's emscripten into build/studio/: the
# library, the board model, the checker and the viewer as one WebAssembly
# module, the example files built in, and the page's own files. Serve it
# with build/tools/dazzon-studio/dazzon-studio, or any static server.
#
#   DAZZON_STUDIO_OUTPUT  where the page goes (default build/studio)
#   DAZZON_JOBS           parallel jobs (default: all cores)
#   DAZZON_WERROR         ON (the default) takes warnings as errors
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v emcmake >/dev/null; then
  echo "studio.sh: emscripten not found (scripts/deps.sh installs it)" >&2
  exit 2
fi
# Debian's emscripten runs its tools on the machine's Node, which finds
# Debian's Node modules only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Flags for the host's compiler (dpkg-buildflags sets them in a package
# build) do not belong to WebAssembly.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
out=${DAZZON_STUDIO_OUTPUT:-$PWD/build/studio}
tree=$PWD/build/studio-build
emcmake cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DDAZZON_WERROR="${DAZZON_WERROR:-ON}" \
  -DDAZZON_STUDIO_OUTPUT="$out" >/dev/null
cmake --build "$tree" -j "${DAZZON_JOBS:-$(nproc)}"
echo "studio.sh: the page is in $out"
