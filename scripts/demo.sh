#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The RGB bars demonstration, without a board: builds what it needs in build/,
# runs the unchanged rgb_bars_demo against a virtual high-speed board from
# the examples/ directory, then shows display plane 0 as the board runs it and
# writes the sequence as an animated GIF. The drawing is in colour only on a
# terminal and without NO_COLOR (vboard-view decides), else in plain text.
# --composed runs it on examples/composed_patt.dat instead (a picture and a
# scrolling text that dazzon-compose made for the same display; README.md
# shows the command), given to rgb_bars_demo under the name it loads.
#   scripts/demo.sh [--composed] [--no-terminal] [--color[=auto|always|never]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
view_args=()
composed=0
for arg in "$@"; do
  case $arg in
    --composed) composed=1 ;;
    --no-terminal | --color | --color=*) view_args+=("$arg") ;;
    *) echo "usage: scripts/demo.sh [--composed] [--no-terminal] [--color[=auto|always|never]]" >&2; exit 2 ;;
  esac
done

[ -x scripts/deps.sh ] && scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target rgb_bars_demo dazzon_vboard vboard-view >/dev/null

board=$root/build/demo-board
rm -rf "$board"
mkdir -p "$board" "$root/build/demo"
cat >"$board/boards.conf" <<'CONF'
# One high-speed board, as rgb_bars_demo finds it on a USB 2.0 port.
board 0 product="Dazzon Board" speed=480 switches=0x00 firmware="DZB-FW 1.0" opens=1
CONF

demo_dir=examples
if [ "$composed" = 1 ]; then
  demo_dir=$root/build/demo/composed
  mkdir -p "$demo_dir"
  cp examples/composed_patt.dat "$demo_dir/rgbeval_patt.dat"
fi
echo "== rgb_bars_demo (in ${demo_dir#"$root/"}/)"
(cd "$demo_dir" && "$root/build/sim/vboard-run" "$board" -- "$root/build/tools/rgb_bars_demo/rgb_bars_demo")

echo "== display plane 0"
gif=$root/build/demo/sequence0.gif
"$root/build/sim/viewer/vboard-view" "$board" --plane 0 --gif "$gif" ${view_args[@]+"${view_args[@]}"}
echo "The board's commands are in $board/commands.log; the animation is $gif"
