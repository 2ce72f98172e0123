#!/usr/bin/env bash
# Fails unless hardening-check (devscripts) finds Debian's five hardening
# features in each binary: a position-independent executable, the stack
# protector, fortified functions, read-only relocations and immediate
# binding. Stack clash protection and control-flow protection are out of
# reach of Debian 12's toolchain for a program this small, so they are only
# reported. Prints hardening-check's report of each.
# Needs: apt-get install devscripts
# Usage: tools/check-hardened.sh BINARY...
#        tools/check-hardened.sh --features   (their names, one a line)
set -euo pipefail
features=("Position Independent Executable" "Stack protected" "Fortify Source functions"
  "Read-only relocations" "Immediate binding")
if [ "${1:-}" = --features ]; then
  printf '%s\n' "${features[@]}"
  exit 0
fi
for binary in "$@"; do
  report=$(hardening-check --nocfprotection "$binary") || { printf '%s\n' "$report"; exit 1; }
  printf '%s\n' "$report"
  for feature in "${features[@]}"; do
    grep -q "^ $feature: yes" <<<"$report" || { echo "$binary: $feature is not yes" >&2; exit 1; }
  done
done
