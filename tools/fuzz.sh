#!/usr/bin/env bash
# Builds the libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, seeds it with images from the fixture builder
# and fuzzes the listing for a bounded time on two jobs. Fails on any finding;
# the input that caused it is left in the run directory.
# Usage: tools/fuzz.sh [SECONDS] [BUILD_DIRECTORY]   (defaults: 60, build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60} build=${2:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DTOLVANE_SANITIZE=ON -DTOLVANE_FUZZ=ON \
  >/dev/null
build=$(cd "$build" && pwd)  # named from here or from anywhere
cmake --build "$build" -j2 --target tolvane_fuzz tolvane_fuzz_seeds
run=$build/fuzz-run
rm -rf "$run" && mkdir -p "$run/corpus"
"$build/tests/tolvane_fuzz_seeds" "$run/corpus"
(cd "$run" && "$build/tests/tolvane_fuzz" -jobs=2 -workers=2 -max_total_time="$seconds" \
  -max_len=140000 -timeout=10 -print_final_stats=1 corpus >fuzz.log 2>&1) || true
executed=$(grep -h 'stat::number_of_executed_units' "$run"/fuzz-*.log | awk '{n += $2} END {print n + 0}')
echo "fuzz: $executed executions in ${seconds} s on 2 jobs"
if ls "$run"/crash-* "$run"/leak-* "$run"/timeout-* "$run"/oom-* >/dev/null 2>&1 ||
   grep -q -E '^==[0-9]+==ERROR|runtime error|listing check failed' "$run"/fuzz-*.log; then
  tail -n 40 "$run"/fuzz-*.log
  echo "fuzz: finding; its input is in $run (add it to tests/fuzz/regressions/)" >&2
  exit 1
fi
[ "$executed" -gt 0 ] || { cat "$run/fuzz.log"; echo "fuzz: nothing ran" >&2; exit 1; }
echo "fuzz: no findings"
