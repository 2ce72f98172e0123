#!/usr/bin/env bash
# macOS arm64: the tool built and linked with zig
. "$(dirname "$0")/../lib.sh"
# The test suite is built for macOS in the x86_64 stage: for arm64 it is
# the same source, with the same headers and libSystem, another code
# generator only.
zig_cache
readme macos-arm64
