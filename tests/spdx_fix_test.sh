#!/bin/bash
# SPDX-License-Identifier: MIT
# scripts/spdx.sh --fix on a scratch repository: the line lands where each
# kind of file needs it, lines that must stay first stay first, a second
# run changes nothing and --check then passes.
set -euo pipefail
spdx=$(cd "$(dirname "$0")/.." && pwd)/scripts/spdx.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/dazzon-spdx.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q
mkdir -p scripts tests/data
cp "$spdx" scripts/spdx.sh

# name | content before (printf format) | first lines expected after
cases=(
  "a.cpp|int a;\n|// SPDX-License-Identifier: MIT\nint a;"
  "b.h|// -*- C++ -*-\n#pragma once\n|// -*- C++ -*-\n// SPDX-License-Identifier: MIT\n#pragma once"
  "run|#!/bin/sh\necho hi\n|#!/bin/sh\n# SPDX-License-Identifier: MIT\necho hi"
  "c.py|#!/usr/bin/python3\n# -*- coding: utf-8 -*-\nx = 1\n|#!/usr/bin/python3\n# -*- coding: utf-8 -*-\n# SPDX-License-Identifier: MIT\nx = 1"
  "d.1.in|'\\\\\" t\n.TH D 1\n|'\\\\\" t\n.\\\\\" SPDX-License-Identifier: MIT\n.TH D 1"
  "CMakeLists.txt|# The build.\nproject(x)\n|# SPDX-License-Identifier: MIT\n# The build.\nproject(x)"
  "e.py||# SPDX-License-Identifier: MIT"
  "f.sh|# SPDX-License-Identifier: MIT\ntrue\n|# SPDX-License-Identifier: MIT\ntrue"
  "h.udev|KERNEL==\"x\"\n|# SPDX-License-Identifier: MIT\nKERNEL==\"x\""
  "tests/data/g.dat|1 2 3\n|1 2 3"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name before _ <<<"$c"
  # shellcheck disable=SC2059
  printf -- "$before" >"$name"
done
chmod +x run
scripts/spdx.sh --fix >/dev/null
status=0
for c in "${cases[@]}"; do
  IFS='|' read -r name _ after <<<"$c"
  # shellcheck disable=SC2059
  want=$(printf -- "$after")
  got=$(head -n "$(printf '%s\n' "$want" | wc -l)" "$name")
  if [ "$got" != "$want" ]; then
    echo "$name: expected"; printf '%s\n' "$want"; echo "got"; printf '%s\n' "$got"; status=1
  fi
done
[ -x run ] || { echo "run lost its mode"; status=1; }
[ -z "$(scripts/spdx.sh --fix)" ] || { echo "a second --fix changed files"; status=1; }
scripts/spdx.sh --check >/dev/null || { echo "--check fails after --fix"; status=1; }
exit $status
