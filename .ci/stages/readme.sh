#!/usr/bin/env bash
# The stage readme: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
readme build
# Hardened with no option given, as a user builds it.
hardened build/tolvane
readme test
