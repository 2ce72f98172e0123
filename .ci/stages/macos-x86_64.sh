#!/usr/bin/env bash
# macOS x86_64: the tool and the test suite built and linked with zig
. "$(dirname "$0")/../lib.sh"
zig_cache
readme macos-x86_64
