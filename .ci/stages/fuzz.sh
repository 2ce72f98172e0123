#!/usr/bin/env bash
# The stage fuzz: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
readme fuzz
