#!/usr/bin/env bash
# The stage plain: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
cmake -S . -B build-plain -DTOLVANE_HARDEN=OFF >/dev/null
cmake --build build-plain -j2
ctest --test-dir build-plain -j2 --output-on-failure --no-tests=error
if hardening-check --nocfprotection build-plain/tolvane >/dev/null; then
  echo "build-plain/tolvane is hardened: TOLVANE_HARDEN=OFF did not take" >&2
  exit 1
fi
