#!/usr/bin/env bash
# The stage format: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "clang-format: every C and C++ file keeps the style"
tools/project-addresses.sh --check
echo "the README, SECURITY.md and debian/ say project.conf's name and addresses"
