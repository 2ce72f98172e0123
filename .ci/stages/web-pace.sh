#!/usr/bin/env bash
# The stage web-pace: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
zig_cache
readme web-pace
