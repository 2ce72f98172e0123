#!/usr/bin/env bash
# The stage benchmark: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
TOLVANE_BENCH_STRICT=1 readme benchmark
