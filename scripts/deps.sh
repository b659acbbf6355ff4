#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build, tests and demonstration need, when
# any is missing. Runs apt-get as root, or through sudo.
set -euo pipefail
# One group a line, by what needs it, so the list reads as the build does.
need=(
  cmake g++ make pkg-config binutils dpkg-dev file         # the build
  libgtest-dev libbenchmark-dev                             # tests, benchmarks
  clang libclang-rt-14-dev                                  # fuzzing, clang build
  libgif-dev libpng-dev                                     # the viewer's pictures
  libjpeg-dev libfreetype-dev fonts-dejavu-core             # dazzon-compose's pictures and text
  valgrind                                                  # memcheck test, instruction counts
  nlohmann-json3-dev                                        # the tools' JSON reports
  libcpp-httplib-dev                                        # dazzon-studio's server
  emscripten chromium                                       # the studio's page and its browser tests
  python3-dev pybind11-dev python3-pybind11 python3-pytest python3-numpy  # the Python module
  debhelper dh-python help2man lintian fakeroot             # Debian packages, manual pages
  udev bash-completion bsdextrautils                        # the udev rule, completion, hexdump checks
  clang-format                                              # the tree's style check
)
missing=""
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; elif command -v sudo >/dev/null; then sudo="sudo"; else
  echo "please install:$missing (apt-get install -y$missing)" >&2; exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq $missing
