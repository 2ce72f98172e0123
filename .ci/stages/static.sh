#!/usr/bin/env bash
# The stage static: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
readme static-tests
tools/check-static.sh build-static/tolvane
tools/check-static.sh build-static/tolvane-scan
released_as_tested build-static build-static-release ""
