#!/usr/bin/env bash
# The stage macos-arm64: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
# The test suite is built for macOS in the x86_64 stage: for arm64 it is
# the same source, with the same headers and libSystem, another code
# generator only.
zig_cache
readme macos-arm64
