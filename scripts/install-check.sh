#!/bin/bash
# SPDX-License-Identifier: MIT
# Checks what reaches a user.
#
#   scripts/install-check.sh [BUILD_DIR]             (default: build)
#     installs the built tree into a temporary prefix (cmake --install) and
#     builds and runs a consumer project against it, with find_package and
#     with pkg-config.
#   scripts/install-check.sh --packages [BUILD_DIR]
#     builds the Debian packages (scripts/package.sh, lintian included) into
#     BUILD_DIR/packages, checks their dependencies against this machine
#     without installing (dpkg --dry-run, as root), unpacks them with dpkg -x
#     into a throw-away root, builds and runs the consumer against the
#     unpacked libdazzon-dev, and runs board_info and rgb_bars_demo on the
#     installed virtual board (vboard-run, vboard-view) from that root alone,
#     and then dazzon list and status, expecting what the build tree's
#     programs give; the shell tool's tests run on the installed dazzon; the
#     udev rule and dazzon's bash completion are where udev and
#     bash-completion read them; the Python module
#     (python3-dazzon) runs its scrolling bar example there.
# The machine's own /usr is never changed.
set -euo pipefail
mode=prefix
if [ "${1:-}" = "--packages" ]; then
  mode=packages
  shift
fi
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/dazzon-install.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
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
# library directory is $2, both ways; $4, when given, is the root the tree
# was unpacked into (its .pc names the prefix it is installed at).
check_consumer() {
  local prefix=$1 libdir=$2 tag=$3 sysroot=${4:-}
  step "$tag: find_package(dazzon)"
  cmake -S "$consumer_src" -B "$work/$tag-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
  cmake --build "$work/$tag-cmake" >/dev/null
  run_consumer "$work/$tag-cmake/consumer" "$libdir"
  step "$tag: pkg-config"
  mkdir -p "$work/$tag-pc"
  PKG_CONFIG_PATH="$libdir/pkgconfig" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" \
    PKG_CONFIG_SYSROOT_DIR="$sysroot" make -s -C "$consumer_src" OUT="$work/$tag-pc" >/dev/null
  run_consumer "$work/$tag-pc/consumer" "$libdir"
}

check_library() {
  local prefix=$1 libdir=$2
  for f in "$libdir/libdazzon.so" "$libdir/libdazzon.so.1" "$prefix/include/dazzon.h" \
           "$libdir/pkgconfig/dazzon.pc" "$libdir/cmake/dazzon/dazzonConfig.cmake" \
           "$libdir/cmake/dazzon/dazzonConfigVersion.cmake"; do
    need_file "$f"
  done
  if [ -e "$build/man/libdazzon.3" ]; then
    ls "$prefix/share/man/man3/libdazzon.3"* >/dev/null 2>&1 || fail "missing manual page libdazzon(3)"
  fi
  readelf -d "$libdir/libdazzon.so.1" | grep -q 'SONAME.*\[libdazzon\.so\.1\]' ||
    fail "libdazzon.so.1 lacks its SONAME"
  local needed
  needed=$(readelf -d "$libdir/libdazzon.so.1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ "$needed" = "libc.so.6 " ] || fail "libdazzon.so.1 needs: $needed"
}

# A program's manual page, plain or compressed, where the build made one
# (a build without help2man makes only the written ones).
need_page() {
  local prefix=$1 prog=$2
  [ -e "$build/man/$prog.1" ] || return 0
  ls "$prefix/share/man/man1/$prog.1"* >/dev/null 2>&1 || fail "missing manual page of $prog"
}

# Every program of the build is installed, with its manual page.
check_programs() {
  local prefix=$1 prog
  for prog in board_info test_displays rgb_bars_demo dazzon-check dazzon-preview dazzon-compose \
              dazzon-studio dazzon; do
    if [ -e "$build/tools/$prog/$prog" ]; then
      need_file "$prefix/bin/$prog"
      need_page "$prefix" "$prog"
    fi
  done
  for prog in vboard-run vboard-view; do
    if [ -e "$build/sim/$prog" ] || [ -e "$build/sim/viewer/$prog" ]; then
      need_file "$prefix/bin/$prog"
      need_page "$prefix" "$prog"
    fi
  done
  for prog in dazzon-check dazzon-preview dazzon-compose dazzon-studio dazzon; do
    if [ -x "$prefix/bin/$prog" ]; then
      "$prefix/bin/$prog" --version >/dev/null || fail "installed $prog does not run"
    fi
  done
}

# The udev rule in the directory $1 (none to check when empty) and dazzon's
# bash completion under the prefix $2.
check_access_files() {
  local rules=$1 prefix=$2
  if [ -n "$rules" ]; then
    need_file "$rules/60-libdazzon1.rules"
    cmp -s "$rules/60-libdazzon1.rules" "$src/debian/libdazzon1.udev" ||
      fail "$rules/60-libdazzon1.rules is not the project's udev rule"
  fi
  if [ -e "$build/tools/dazzon/dazzon" ]; then
    need_file "$prefix/share/bash-completion/completions/dazzon"
  fi
}

# The shell tool's tests (every row of its tables) against the installed
# dazzon and vboard-run under $1, where this build has them.
check_shell_tool() {
  local bin=$1 test=$build/tests/shell_tool_test
  [ -x "$test" ] && [ -x "$bin/dazzon" ] || return 0
  DAZZON_TOOL_UNDER_TEST=$bin/dazzon DAZZON_VBOARD_RUN_UNDER_TEST=$bin/vboard-run \
    "$test" --gtest_brief=1 >"$work/shell_tool_test.log" 2>&1 ||
    { cat "$work/shell_tool_test.log" >&2; fail "the installed dazzon fails its tests"; }
}

# Runs board_info and rgb_bars_demo under vboard-run, once with the build
# tree's programs and once with those under $1, each in a fresh board
# directory, and expects the same output, the same commands received and
# the same board left behind; then vboard-view must draw the same.
check_virtual_board() {
  local bin=$1 pattern_file=$2 tag
  local build_view=$build/sim/viewer/vboard-view
  for tag in built installed; do
    local run dir=$work/vboard-$tag
    mkdir -p "$dir/cwd"
    cp "$pattern_file" "$dir/cwd/rgbeval_patt.dat"
    if [ $tag = built ]; then
      run=("$build/sim/vboard-run" "$dir/board" --)
      board_info=$build/tools/board_info/board_info
      demo=$build/tools/rgb_bars_demo/rgb_bars_demo
      dazzon=$build/tools/dazzon/dazzon
      view=$build_view
    else
      run=("$bin/vboard-run" "$dir/board" --)
      board_info=$bin/board_info
      demo=$bin/rgb_bars_demo
      dazzon=$bin/dazzon
      view=$bin/vboard-view
    fi
    printf 'board 0 speed=12 switches=0x05 firmware="DZB-FW 1.0"\n' >"$dir/board.conf"
    mkdir -p "$dir/board" && cp "$dir/board.conf" "$dir/board/boards.conf"
    (cd "$dir/cwd" && "${run[@]}" "$board_info" </dev/null >"$dir/board_info.out") ||
      fail "$tag board_info on the virtual board exited $?"
    (cd "$dir/cwd" && "${run[@]}" "$demo" >"$dir/rgb_bars_demo.out") ||
      fail "$tag rgb_bars_demo on the virtual board exited $?"
    # The shell tool looks at the running demonstration without stopping it.
    "${run[@]}" "$dazzon" list >"$dir/dazzon_list.out" ||
      fail "$tag dazzon list on the virtual board exited $?"
    "${run[@]}" "$dazzon" --json status >"$dir/dazzon_status.out" ||
      fail "$tag dazzon status on the virtual board exited $?"
    if [ -x "$view" ]; then
      "$view" "$dir/board" --plane 0 >"$dir/view.out" || fail "$tag vboard-view exited $?"
      "$view" "$dir/board" --plane 0 --png "$dir/plane0.png" --no-terminal >/dev/null ||
        fail "$tag vboard-view --png exited $?"
      [ -s "$dir/view.out" ] || fail "$tag vboard-view drew nothing in the terminal"
    fi
  done
  local a=$work/vboard-built b=$work/vboard-installed f
  grep -q 'Full Speed (USB 1.1)' "$b/board_info.out" || fail "installed board_info: $(cat "$b/board_info.out")"
  grep -q 'Sequence runs in an endless loop' "$b/rgb_bars_demo.out" ||
    fail "installed rgb_bars_demo: $(cat "$b/rgb_bars_demo.out")"
  grep -q '^board 0 /dev/Kelvo_0 .* switch-address=5 ' "$b/dazzon_list.out" ||
    fail "installed dazzon list: $(cat "$b/dazzon_list.out")"
  grep -q '"statusByte3":1' "$b/dazzon_status.out" ||
    fail "installed dazzon status: the demonstration's sequence stopped: $(cat "$b/dazzon_status.out")"
  for f in board_info.out rgb_bars_demo.out dazzon_list.out dazzon_status.out board/commands.log \
           board/board0.state; do
    cmp -s "$a/$f" "$b/$f" || fail "installed and built programs differ in $f"
  done
  if [ -x "$build_view" ]; then
    cmp -s "$a/view.out" "$b/view.out" || fail "installed vboard-view draws differently in the terminal"
    cmp -s "$a/plane0.png" "$b/plane0.png" || fail "installed vboard-view draws a different PNG"
  fi
}

# The installed dazzon-compose makes from the examples in $2 the same file
# as the build's, and the installed dazzon-check passes it.
check_compose() {
  local bin=$1 examples=$2 tag prog
  [ -x "$bin/dazzon-compose" ] && [ -x "$build/tools/dazzon-compose/dazzon-compose" ] || return 0
  for tag in built installed; do
    prog=$bin/dazzon-compose
    [ $tag = built ] && prog=$build/tools/dazzon-compose/dazzon-compose
    (cd "$examples" && "$prog" --display rgbeval_patt.dat --image landscape.png --scroll left \
       --text "Hi" -o "$work/composed-$tag.dat") || fail "$tag dazzon-compose exited $?"
  done
  cmp -s "$work/composed-built.dat" "$work/composed-installed.dat" ||
    fail "installed and built dazzon-compose make different files"
  "$bin/dazzon-check" --werror --quiet "$work/composed-installed.dat" >/dev/null ||
    fail "the installed dazzon-check refuses what the installed dazzon-compose made"
}

# The Python module under $1 (its dist- or site-packages directory) imports
# from there alone, finding the library of its own tree ($2) through its run
# path, and, with $3, runs the scrolling bar example on the installed
# virtual board ($4).
check_python() {
  local site=$1 libdir=$2 examples=${3:-} bin=${4:-} out module found
  need_file "$site/dazzon.pyi"
  grep -q '^RC_FILE_OPEN: RetCode$' "$site/dazzon.pyi" || fail "the installed stub lacks the codes"
  module=$(ls "$site"/dazzon.cpython-*.so)
  found=$(ldd "$module" | sed -n 's/^[[:space:]]*libdazzon\.so\.1 => \(.*\) (0x.*/\1/p')
  [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$libdir/libdazzon.so.1")" ] ||
    fail "the Python module does not find the library of its tree: $(ldd "$module")"
  out=$(PYTHONPATH="$site" /usr/bin/python3 -c \
        'import dazzon; print(dazzon.__file__, dazzon.Board().api_version())') ||
    fail "the installed Python module does not import"
  case "$out" in "$site/"*" 12") ;; *) fail "the Python module imported: $out" ;; esac
  [ -n "$examples" ] || return 0
  PYTHONPATH="$site" "$bin/vboard-run" "$work/python-board" -- \
    /usr/bin/python3 "$examples/scrolling_bar.py" --frames 3 --delay 0 ||
    fail "the installed scrolling bar example exited $?"
  grep -q 'code=76' "$work/python-board/commands.log" || fail "the scrolling bar showed no pattern"
}

if [ $mode = prefix ]; then
  step "cmake --install into a temporary prefix"
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  prefix_libdir=$(dirname "$(find "$work/prefix" -name libdazzon.so.1 | head -n1)")
  check_library "$work/prefix" "$prefix_libdir"
  check_programs "$work/prefix"
  # The build installs the rule where it found udev.
  rules=$(sed -n 's/^DAZZON_UDEV_RULES_DIR:STRING=//p' "$build/CMakeCache.txt")
  check_access_files "${rules:+$work/prefix/$rules}" "$work/prefix"
  check_consumer "$work/prefix" "$prefix_libdir" prefix
  if [ -x "$work/prefix/bin/vboard-run" ] && [ -x "$work/prefix/bin/board_info" ]; then
    step "prefix: the virtual board"
    check_virtual_board "$work/prefix/bin" "$src/examples/rgbeval_patt.dat"
    step "prefix: the shell tool's tests"
    check_shell_tool "$work/prefix/bin"
  fi
  check_compose "$work/prefix/bin" "$src/examples"
  module=$(find "$work/prefix" -name 'dazzon.cpython-*.so' | head -n1)
  if [ -n "$module" ]; then
    step "prefix: the Python module"
    check_python "$(dirname "$module")" "$prefix_libdir"
  fi
  echo "install-check: ok"
  exit 0
fi

packages=$build/packages
step "scripts/package.sh $packages"
"$src/scripts/package.sh" "$packages" >"$work/package.log" 2>&1 || { cat "$work/package.log" >&2; fail "packaging failed"; }
debs=()
for pkg in libdazzon1 libdazzon-dev dazzon-tools dazzon-sim; do
  deb=$(ls "$packages/${pkg}_"*.deb 2>/dev/null | head -n1)
  [ -n "$deb" ] || fail "no package $pkg"
  debs+=("$deb")
done
if [ "$(id -u)" -eq 0 ]; then
  step "dpkg --dry-run -i (dependencies against this machine, nothing installed)"
  dpkg --dry-run -i "${debs[@]}" >/dev/null || fail "dpkg refuses the packages"
fi
step "dpkg -x into a throw-away root"
root=$work/root
for deb in "${debs[@]}"; do
  dpkg -x "$deb" "$root"
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$root/usr/lib/$multiarch
check_library "$root/usr" "$libdir"
check_programs "$root/usr"
check_access_files "$root/lib/udev/rules.d" "$root/usr"
# The unpacked programs must use the unpacked library, not one of the machine.
ldd "$root/usr/bin/board_info" | grep -q "libdazzon.so.1 => $root/" ||
  fail "unpacked board_info does not find the unpacked library: $(ldd "$root/usr/bin/board_info")"
check_consumer "$root/usr" "$libdir" deb "$root"
# Installed, the system directories are pkg-config's own and drop out.
flags=$(PKG_CONFIG_LIBDIR="$libdir/pkgconfig" pkg-config --cflags --libs dazzon | xargs)
[ "$flags" = "-ldazzon" ] || fail "pkg-config --cflags --libs dazzon of the package gives: $flags"
step "deb: the installed virtual board"
check_virtual_board "$root/usr/bin" "$root/usr/share/doc/dazzon-tools/examples/rgbeval_patt.dat"
step "deb: the shell tool's tests"
check_shell_tool "$root/usr/bin"
step "deb: dazzon-compose on the installed examples"
check_compose "$root/usr/bin" "$root/usr/share/doc/dazzon-tools/examples"
python_deb=$(ls "$packages/python3-dazzon_"*.deb 2>/dev/null | head -n1)
[ -n "$python_deb" ] || fail "no package python3-dazzon"
step "deb: the Python module on the installed virtual board"
dpkg -x "$python_deb" "$root"
check_python "$root/usr/lib/python3/dist-packages" "$libdir" \
  "$root/usr/share/doc/python3-dazzon/examples" "$root/usr/bin"
echo "install-check: ok"
