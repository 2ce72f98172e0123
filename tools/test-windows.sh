#!/usr/bin/env bash
# Cross-builds tolvane and its tests for 64-bit Windows with mingw-w64 and runs
# the whole suite under wine. Needs: apt-get install --no-install-recommends
# cmake make g++-mingw-w64-x86-64-posix wine64 wine googletest
# Usage: tools/test-windows.sh [BUILD_DIRECTORY]   (default: build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build "$build" -j2
build=$(cd "$build" && pwd)  # named from here or from anywhere
export WINEDEBUG=-all WINEPREFIX="$build/wineprefix"
# Start wine's services once, fully, with none of our streams attached: else
# every test pays the start-up, and ctest can hang on pipes they inherit.
wineboot --init </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1
status=0
ctest --test-dir "$build" -j2 --output-on-failure --no-tests=error --timeout 600 || status=$?
wineserver -k || true
exit "$status"
