#!/usr/bin/env bash
# The stage cross-riscv64: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
readme cross-riscv64
# The release packs the static binaries this suite tested.
released_as_tested build-riscv64-linux-gnu build-riscv64-linux-gnu-release riscv64-linux-gnu- \
  -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake
