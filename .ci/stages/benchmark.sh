#!/usr/bin/env bash
# benchmark against the plain C lister
. "$(dirname "$0")/../lib.sh"
TOLVANE_BENCH_STRICT=1 readme benchmark
