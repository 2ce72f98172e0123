#!/usr/bin/env bash
# The stage macos-x86_64: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
zig_cache
readme macos-x86_64
