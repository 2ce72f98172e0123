#!/usr/bin/env bash
# the README's build, the demo listing and the README's test command (the documents too)
. "$(dirname "$0")/../lib.sh"
readme build
# Hardened with no option given, as a user builds it.
hardened build/tolvane
readme test
