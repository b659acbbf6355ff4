#!/bin/bash
# SPDX-License-Identifier: MIT
# dazzon's bash completion under Debian's bash-completion: it offers every
# subcommand dazzon --help lists, and the words that follow where they are
# known.
#   completion_test.sh COMPLETION_FILE DAZZON_PROGRAM
set -euo pipefail
completion=$1
program=$2
framework=/usr/share/bash-completion/bash_completion
if [ ! -r "$framework" ]; then
  echo "completion_test: $framework not found (package bash-completion): skipped"
  exit 77
fi

# The words offered after the command line $1 (its last word being
# completed), sorted, on one line.
offered() {
  bash --norc --noprofile -c '
    source "$1" >/dev/null 2>&1
    source "$2"
    read -r -a COMP_WORDS <<<"$3"
    [[ $3 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$3
    COMP_POINT=${#COMP_LINE}
    _dazzon dazzon "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$framework" "$completion" "$1"
}

# The first word of each subcommand line of dazzon --help.
listed=$("$program" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z]*\).*/\1/p' | sort -u | tr '\n' ' ')
[ -n "$listed" ] || { echo "dazzon --help lists no subcommands"; exit 1; }

failed=0
expect() {
  local line=$1 want=$2 got
  got=$(offered "$line")
  if [ "$got" != "$want" ]; then
    echo "'$line': offered '$got', expected '$want'"
    failed=1
  fi
}

expect "dazzon " "$listed"
expect "dazzon --json -b 2 " "$listed"
expect "dazzon s" "select start status stop "
expect "dazzon mem " "read write "
expect "dazzon -a " "0 1 2 3 4 5 6 7 "
expect "dazzon --js" "--json "
expect "dazzon start 0 1 --o" "--option "
expect "dazzon -c demo.dat digits 0 0 12 --b" "--brightness "
expect "dazzon mem read 0 16 --r" "--raw "
expect "dazzon status -" "--help --json "
expect "dazzon load --e" "--exact "
exit $failed
