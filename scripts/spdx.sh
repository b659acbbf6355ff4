#!/bin/bash
# SPDX-License-Identifier: MIT
# Every source file of the tree (C++, CMake, shell, Python, Makefiles,
# manual page sources, .in templates) carries the licence line
#   SPDX-License-Identifier: MIT
# in a comment at its top: after a "#!" line, a Python coding line, an
# editor mode line or a roff preprocessor line, which must stay first;
# before anything else.
#
#   scripts/spdx.sh --check   lists the files without it (exit 1 if any)
#   scripts/spdx.sh --fix     adds it where it is missing (idempotent)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:---check}
case "$mode" in --check|--fix) ;; *) echo "usage: $0 --check|--fix" >&2; exit 2 ;; esac
tag="SPDX-License-Identifier: MIT"

# The comment that starts a line in this file, or nothing for files that
# are not sources (data, pictures, Debian control files, documents).
comment_for() {
  case "$1" in
    *.cpp|*.cc|*.cxx|*.c|*.h|*.hpp|*.h.in|*.hpp.in|*.cpp.in) echo "//" ;;
    *.[1-8].in|*.[1-8]) echo '.\"' ;;
    *.cmake|*.cmake.in|CMakeLists.txt|*/CMakeLists.txt|*.sh|*.sh.in|*.py|*.py.in|*.pyi|*.pc.in|*.h2m|\
    Makefile|*/Makefile|*.mk|debian/rules|*.toml|*.cfg|*.ini|*.udev|*.rules|*.bash) echo "#" ;;
    *.in) echo "#" ;;
    *) if [ "$(head -c 2 "$1")" = "#!" ]; then echo "#"; fi ;;  # scripts without an extension
  esac
}

missing=0
while IFS= read -r -d '' f; do
  [ -f "$f" ] && [ ! -L "$f" ] || continue
  c=$(comment_for "$f")
  [ -n "$c" ] || continue
  head -n 5 "$f" | grep -q "SPDX-License-Identifier:" && continue
  if [ "$mode" = --check ]; then
    echo "no SPDX line: $f"
    missing=1
    continue
  fi
  tmp=$(mktemp)
  # The line goes through the environment: awk -v would eat the backslash of .\".
  SPDX_LINE="$c $tag" awk '
    function keep_first(s) { return s ~ /^#!/ || s ~ /^'"'"'\\"/ || s ~ /-\*-.*-\*-/ }
    NR == 1 && keep_first($0) { print; held = ($0 ~ /^#!/); next }
    NR == 2 && held && ($0 ~ /^#.*coding[:=]/ || $0 ~ /-\*-.*-\*-/) { print; next }
    !done { print ENVIRON["SPDX_LINE"]; done = 1 }
    { print }
    END { if (!done) print ENVIRON["SPDX_LINE"] }' "$f" >"$tmp"
  cat "$tmp" >"$f"   # keeps the file's mode
  rm -f "$tmp"
  echo "added SPDX line: $f"
done < <(git ls-files -z --cached --others --exclude-standard -- \
           ':!tests/data/**' ':!fuzz/corpus/**' ':!docs/**' ':!examples/*.dat' ':!debian/source/**' \
           ':!*.md' ':!LICENSE' ':!.gitignore')
exit $missing
