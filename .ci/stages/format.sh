#!/usr/bin/env bash
# clang-format on every C and C++ file
. "$(dirname "$0")/../lib.sh"
git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "clang-format: every C and C++ file keeps the style"
