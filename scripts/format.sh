#!/bin/bash
# SPDX-License-Identifier: MIT
# The project's own C and C++ files (include/, lib/, common/, sim/, tools/,
# tests/, bench/, fuzz/, examples/, python/) laid out as .clang-format says, by
# clang-format 14 (Debian 12's; other versions lay some lines out otherwise).
#
#   scripts/format.sh --check   shows what would change (exit 1 if anything)
#   scripts/format.sh --fix     rewrites the files that need it
#   CLANG_FORMAT=<program> picks the formatter (default clang-format-14, else clang-format)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:---check}
case "$mode" in --check|--fix) ;; *) echo "usage: $0 --check|--fix" >&2; exit 2 ;; esac

formatter=${CLANG_FORMAT:-}
if [ -z "$formatter" ]; then
  formatter=$(command -v clang-format-14 || command -v clang-format || true)
fi
if [ -z "$formatter" ]; then
  echo "format.sh: clang-format not found (scripts/deps.sh installs it)" >&2
  exit 2
fi
version=$("$formatter" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != 14 ]; then
  echo "format.sh: $formatter is version ${version:-unknown}, the layout is clang-format 14's: not checked" >&2
  exit 0
fi

changed=0
while IFS= read -r -d '' f; do
  [ -f "$f" ] && [ ! -L "$f" ] || continue
  if [ "$mode" = --fix ]; then
    if ! "$formatter" --style=file "$f" | cmp -s - "$f"; then
      "$formatter" --style=file -i "$f"
      echo "formatted: $f"
    fi
  elif ! "$formatter" --style=file "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" -; then
    changed=1
  fi
done < <(git ls-files -z --cached --others --exclude-standard -- \
           'include/*.'{h,hpp} \
           {lib,common,sim,tools,tests,bench,fuzz,examples,python}'/*.'{c,cc,cpp,h,hpp})
if [ "$changed" = 1 ]; then
  echo "format.sh: the files above are not laid out as .clang-format says (scripts/format.sh --fix)" >&2
fi
exit $changed
