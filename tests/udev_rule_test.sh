#!/bin/bash
# SPDX-License-Identifier: MIT
# The udev rule as udev reads it: a copy goes into /run/udev/rules.d (a
# directory udev reads rules from, emptied at boot) for one `udevadm test`,
# which must say nothing about it beyond reading it. udevadm exits 0 on a
# bad rule, so its words are what count; a broken copy shows that they are
# seen.
#   udev_rule_test.sh RULE_FILE
set -euo pipefail
rule=$1
if [ "$(id -u)" -ne 0 ] || ! command -v udevadm >/dev/null; then
  echo "udev_rule_test: needs root and udevadm (package udev): skipped"
  exit 77
fi
device=/devices/virtual/mem/null
[ -e "/sys$device" ] || { echo "udev_rule_test: no /sys$device to test with"; exit 1; }
dir=/run/udev/rules.d
# Where udev does not run (a container), /run/udev is this test's own, and
# so is what udevadm test writes there; it all goes again afterwards.
made=""
[ -d /run/udev ] || made=/run/udev
mkdir -p "$dir"
good=$dir/60-libdazzon1-test-$$.rules
bad=$dir/60-libdazzon1-broken-$$.rules
cleanup() {
  rm -f "$good" "$bad"
  [ -z "$made" ] || rm -rf "$made"
}
trap cleanup EXIT

# What udevadm test says about a rule file, other than that it reads it.
said_about() {
  local copy=$1 out
  out=$(udevadm test --action=add "$device" 2>&1 || true)
  grep -qF "Reading rules file: $copy" <<<"$out" || { echo "udevadm did not read $copy"; return 2; }
  grep -F "$copy" <<<"$out" | grep -vF "Reading rules file: $copy" || true
}

cp "$rule" "$good"
said=$(said_about "$good")
rm -f "$good"
if [ -n "$said" ]; then
  echo "udevadm test on $rule:"
  echo "$said"
  exit 1
fi

{ cat "$rule"; echo 'KERNEL=="Kelvo_*", GROP="plugdev"'; } >"$bad"
said=$(said_about "$bad")
if [ -z "$said" ]; then
  echo "udevadm said nothing about a broken rule: this test cannot see a fault"
  exit 1
fi
echo "udev_rule_test: udevadm reads $rule without a word"
