#!/usr/bin/env bash
# Checks what reaches a user: installs a built tree into a temporary prefix,
# builds the consumer project against it with find_package and with
# pkg-config and runs both; then builds the Debian package, checks its
# control data and contents, checks its dependencies against this machine
# without installing (dpkg --dry-run, as root), unpacks it with dpkg into a
# throw-away root and builds and runs the consumer against that tree too.
# The machine's own /usr is never changed.
#
# usage: scripts/install-check.sh [BUILD_DIR]   (default: build)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/dazzon-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
consumer_src=$src/tests/consumer
expected=$'api 12\nno board, error 0'

fail() { echo "install-check: $*" >&2; exit 1; }
step() { echo "-- $*"; }

need_file() {
  [ -e "$1" ] || fail "missing $1"
}

# The consumer's output is the same on any machine without a board.
run_consumer() {
  local exe=$1 libdir=$2 out
  out=$(LD_LIBRARY_PATH="$libdir" "$exe") || fail "$exe exited $?"
  [ "$out" = "$expected" ] || fail "$exe printed: $out"
}

# Builds and runs the consumer against a tree whose prefix is $1 and whose
# library directory is $2, both ways.
check_consumer() {
  local prefix=$1 libdir=$2 tag=$3
  step "$tag: find_package(dazzon)"
  cmake -S "$consumer_src" -B "$work/$tag-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
  cmake --build "$work/$tag-cmake" >/dev/null
  run_consumer "$work/$tag-cmake/consumer" "$libdir"
  step "$tag: pkg-config"
  mkdir -p "$work/$tag-pc"
  PKG_CONFIG_PATH="$libdir/pkgconfig" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" \
    make -s -C "$consumer_src" OUT="$work/$tag-pc" >/dev/null
  run_consumer "$work/$tag-pc/consumer" "$libdir"
}

check_tree() {
  local prefix=$1 libdir=$2
  for f in "$libdir/libdazzon.so" "$libdir/libdazzon.so.1" "$prefix/include/dazzon.h" \
           "$libdir/pkgconfig/dazzon.pc" "$libdir/cmake/dazzon/dazzonConfig.cmake" \
           "$libdir/cmake/dazzon/dazzonConfigVersion.cmake"; do
    need_file "$f"
  done
  readelf -d "$libdir/libdazzon.so.1" | grep -q 'SONAME.*\[libdazzon\.so\.1\]' ||
    fail "libdazzon.so.1 lacks its SONAME"
  local needed
  needed=$(readelf -d "$libdir/libdazzon.so.1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ "$needed" = "libc.so.6 " ] || fail "libdazzon.so.1 needs: $needed"
  for prog in board_info test_displays rgb_bars_demo dazzon-check dazzon-preview; do
    if [ -e "$build/tools/$prog/$prog" ]; then
      need_file "$prefix/bin/$prog"
    fi
  done
  for tool in dazzon-check dazzon-preview; do
    if [ -x "$prefix/bin/$tool" ]; then
      "$prefix/bin/$tool" --version >/dev/null || fail "installed $tool does not run"
    fi
  done
}

step "cmake --install into a temporary prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix_libdir=$(dirname "$(find "$work/prefix" -name libdazzon.so.1 | head -n1)")
check_tree "$work/prefix" "$prefix_libdir"
check_consumer "$work/prefix" "$prefix_libdir" prefix

step "cpack: Debian package"
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/deb/*.deb)
info=$(dpkg-deb --info "$deb")
grep -q '^ Package: dazzon$' <<<"$info" || fail "package name"
grep -q '^ Depends:.*libc6' <<<"$info" || fail "no dependency on libc6"
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/include/dazzon.h libdazzon.so.1 ./usr/lib/pkgconfig/dazzon.pc dazzonConfig.cmake; do
  grep -q -- "$f" <<<"$contents" || fail "package lacks $f"
done
if [ "$(id -u)" -eq 0 ]; then
  step "dpkg --dry-run -i (dependencies against this machine, nothing installed)"
  dpkg --dry-run -i "$deb" >/dev/null || fail "dpkg refuses the package"
fi
step "dpkg --unpack into a throw-away root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# The throw-away root has no shell to run the ldconfig script in and no
# libc6 registered, so the package is unpacked but not configured there.
dpkg --root="$root" --force-not-root --force-depends --unpack "$deb" >/dev/null 2>&1 ||
  fail "dpkg --unpack failed"
dpkg --root="$root" -s dazzon | grep -q '^Status: install ok unpacked' || fail "dpkg status"
check_tree "$root/usr" "$root/usr/lib"
check_consumer "$root/usr" "$root/usr/lib" deb

echo "install-check: ok"
