#!/usr/bin/env bash
# The web page's pace (web/bench/page-pace.mjs): from the choice of a folder
# to the cards, in Debian's chromium, against the browser's own floor for
# reading the same files and the native tolvane-scan on them, for 2,000
# typical images (two sides each), 16,000 one-side images in 16 folders, and
# one image of 800 sides (52 MB) behind a header, fixed. The images are hard links and holes, so the folders cost little
# room. Each is guarded (see the guards' reasons below).
# Needs: what tools/test-web.sh needs.
# Usage: tools/bench-web.sh [BUILD_DIRECTORY]   (default: build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
tools/build-web.sh --tests "$build" >/dev/null
build=$(cd "$build" && pwd)
page=$(ls "$build"/tolvane-*-web.html)
native=$build/native
cmake -S . -B "$native" -DTOLVANE_BENCHMARKS=ON -DTOLVANE_WASM_PROGRAMS="$build/wasm" >/dev/null
cmake --build "$native" -j2 --target tolvane-scan tolvane_bench_images >/dev/null
work=$build/pace
rm -rf "$work"
mkdir -p "$work/typical" "$work/small"
make_image() { "$native/bench/tolvane_bench_images" "$@" >/dev/null; }
make_image "$work/two.fds" 2
make_image "$work/one.fds" 1
for i in $(seq -w 1 2000); do ln "$work/two.fds" "$work/typical/game-$i.fds"; done
for folder in $(seq -w 1 16); do
  mkdir "$work/small/box-$folder"
  for i in $(seq -w 1 1000); do ln "$work/one.fds" "$work/small/box-$folder/game-$i.fds"; done
done
mkdir "$work/large"
make_image "$work/sides.fds" 800
{ printf 'FDS\032\040\0\0\0\0\0\0\0\0\0\0\0'; cat "$work/sides.fds"; } >"$work/large/large.fds"
rm "$work/sides.fds"
# The guards: each folder's page at most 1.4 times the browser's floor for
# reading the same files, and the one large image's at most 6 times the
# native scan. The aim is 1.25 and 5: seen here, on 15 cores, 1.16 to 1.31
# for the 2,000 images (their median about 1.22), 1.00 to 1.10 for the
# 16,000, 4.3 to 4.6 for the large image, and on 2 cores (taskset) 1.23 and
# 5.2; the rounds move by a tenth and more with the machine's load, which a
# guard at the aim would fail on. What is left is the scan's own work in the
# worker beside the page's reads: the page reading alone, or handing the
# files to a worker that does not scan them, reads as fast as the floor.
# The floor is the fair measure, where Chromium takes a fifth of a
# millisecond to read any File and the native scan microseconds from the
# page cache. The guards fail a page that waits for every file before it
# scans, reads files one at a time, reads whole files that are no images,
# copies an output on each write or starts a folder over for each entry (as
# the shim alone did: 40 to 70 times native).
WEB_NPM=$build/npm-test node web/bench/page-pace.mjs "$page" "$native/tolvane-scan" \
  floor:1.4 - "$work/typical" floor:1.4 - "$work/small" native:6 headered,fixed "$work/large"
rm -rf "$work"
