#!/usr/bin/env bash
# The web page's checks: the page built (tools/build-web.sh); the quick check
# of its programs under Node's WASI against the native ones (ctest's
# Web.WasiProgramsMatchNative); then the page itself in Debian's chromium,
# headless, opened from disk (web/test/page-test.mjs), at a phone's width and
# a desktop's: every shape's verdict, listing and lines as the native programs
# give them, every text inside the screen, axe-core clean, several folders and
# files chosen together, names kept as text, no request after load, and the
# demo's screenshot (BUILD_DIRECTORY/out/web-page.png). The page's pace is
# the benchmark's (tools/bench-web.sh).
# Needs: apt-get install cmake make g++ libgtest-dev libbenchmark-dev npm chromium unzip
# Usage: tools/test-web.sh [BUILD_DIRECTORY]   (default: build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
tools/build-web.sh --tests "$build"
build=$(cd "$build" && pwd)
page=$(ls "$build"/tolvane-*-web.html)
# The native programs and what makes the images, in a build of their own
# that knows where the WebAssembly programs are.
native=$build/native
cmake -S . -B "$native" -DTOLVANE_BENCHMARKS=ON -DTOLVANE_WASM_PROGRAMS="$build/wasm" >/dev/null
cmake --build "$native" -j2 --target tolvane tolvane-scan tolvane_make_shapes tolvane_fuzz_seeds \
  tolvane_bench_images
(cd "$native" && ctest --output-on-failure -R '^Web\.')
web/test/make-images.sh "$native/tools/tolvane_make_shapes" "$native/tests/tolvane_fuzz_seeds" \
  examples/demo.fds "$build/images"
WEB_NPM=$build/npm-test node web/test/page-test.mjs "$page" "$native" "$build/images" "$build/out"
