#!/usr/bin/env bash
# The stage cross-i686: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
readme cross-i686
# The release packs the static binaries this suite tested.
released_as_tested build-i686-linux-gnu build-i686-linux-gnu-release i686-linux-gnu- \
  -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
