#!/usr/bin/env bash
# The stage cross-armhf: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
readme cross-armhf
# The release packs the static binaries this suite tested.
released_as_tested build-arm-linux-gnueabihf build-arm-linux-gnueabihf-release arm-linux-gnueabihf- \
  -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
