#!/usr/bin/env bash
# Linux x86-64: every test against the static tool
. "$(dirname "$0")/../lib.sh"
readme static-tests
tools/check-static.sh build-static/tolvane
tools/check-static.sh build-static/tolvane-scan
released_as_tested build-static build-static-release ""
