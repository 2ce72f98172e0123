#!/usr/bin/env bash
# The stage cross-aarch64: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
readme cross-aarch64
# The release packs the static binaries this suite tested.
released_as_tested build-aarch64-linux-gnu build-aarch64-linux-gnu-release aarch64-linux-gnu- \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
