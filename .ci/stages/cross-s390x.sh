#!/usr/bin/env bash
# The stage cross-s390x: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
readme cross-s390x
