#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages (libdazzon1, libdazzon-dev, dazzon-tools,
# dazzon-sim, python3-dazzon) from debian/ and checks them with lintian. The
# source is copied into OUT_DIR/source first, so the build leaves the tree
# untouched and the packages land in OUT_DIR, not beside the repository;
# the debugging symbols debhelper makes (the -dbgsym packages) go into
# OUT_DIR/debug, so that apt-get install OUT_DIR/*.deb installs the five.
#
# usage: scripts/package.sh [OUT_DIR]     (default: build/packages)
#   DAZZON_LINTIAN=0 skips lintian; its report is OUT_DIR/lintian.txt.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$src/build/packages}
mkdir -p "$out"
out=$(cd "$out" && pwd)
case "$out/" in
  "$src/build"*/ | "$src/build-"*/ | /tmp/* | "${TMPDIR:-/tmp}"/*) ;;
  "$src"/*) echo "package.sh: OUT_DIR must be a build directory or outside the tree" >&2; exit 2 ;;
esac
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
tree=$out/source/libdazzon-$version
rm -rf "$out/source" "$out/debug" "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mkdir -p "$tree"
# Everything but build trees and version control, as the tree stands now.
tar -C "$src" --exclude=./.git --exclude='./build*' --exclude=./node_modules --exclude=./out -cf - . | tar -C "$tree" -xf -
jobs=${DAZZON_JOBS:-$(nproc)}
echo "-- dpkg-buildpackage in $tree"
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
   dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1) || {
  tail -n 40 "$out/build.log" >&2; echo "package.sh: dpkg-buildpackage failed ($out/build.log)" >&2; exit 1; }
mv "$out"/source/*.deb "$out"/source/*.changes "$out"/source/*.buildinfo "$out"/
if [ "${DAZZON_LINTIAN:-1}" != 0 ]; then
  echo "-- lintian"
  status=0
  lintian --fail-on error,warning --info --display-info "$out"/*.changes >"$out/lintian.txt" 2>&1 || status=$?
  cat "$out/lintian.txt"
  if [ "$status" -ne 0 ]; then
    echo "package.sh: lintian reports errors or warnings" >&2
    exit 1
  fi
  echo "lintian: no errors, no warnings"
fi
# After lintian, which reads them through the .changes file.
mkdir -p "$out/debug"
mv "$out"/*-dbgsym_*.deb "$out/debug/" 2>/dev/null || true
ls "$out"/*.deb
