#!/usr/bin/env bash
# Installs the Debian packages the build, tests and demonstration need, when
# any is missing. Runs apt-get as root, or through sudo.
set -euo pipefail
need="cmake g++ make clang libclang-rt-14-dev libgtest-dev libbenchmark-dev libgif-dev libpng-dev pkg-config binutils dpkg-dev file"
missing=""
for p in $need; do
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
