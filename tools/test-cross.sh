#!/usr/bin/env bash
# Cross-builds tolvane and its tests for another Linux CPU with Debian's cross
# compiler, and runs the whole suite under qemu-user: no binfmt_misc
# registration, nothing on the machine changed. With --static the tool is
# linked static, as it is released, and its hardening is checked too; the
# test program stays dynamic. Needs: apt-get install cmake make googletest
# qemu-user g++-TRIPLE
# Usage: tools/test-cross.sh [--static] TRIPLE [BUILD_DIRECTORY]   (default: build-TRIPLE)
# TRIPLE: i686-linux-gnu, s390x-linux-gnu, aarch64-linux-gnu, arm-linux-gnueabihf or
# riscv64-linux-gnu (cmake/TRIPLE.cmake)
set -euo pipefail
cd "$(dirname "$0")/.."
static=OFF
if [ "${1:-}" = --static ]; then
  static=ON
  shift
fi
triple=${1:?usage: tools/test-cross.sh [--static] TRIPLE [BUILD_DIRECTORY]}
build=${2:-build-$triple}
[ -f "cmake/$triple.cmake" ] || { echo "test-cross.sh: no cmake/$triple.cmake" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$triple.cmake" -DTOLVANE_STATIC="$static"
cmake --build "$build" -j2
ctest --test-dir "$build" -j2 --output-on-failure --no-tests=error --timeout 600
if [ "$static" = ON ]; then
  for program in tolvane tolvane-scan; do tools/check-static.sh "$build/$program" "$triple-"; done
fi
