#!/usr/bin/env bash
# The stage sanitizers: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
# One sanitizer build, clang's, as the fuzzer's: gcc builds every test
# plainly in other stages, warnings as errors. CMake keeps the compiler a
# folder was first configured with, so the folder is made anew for clang:
# on its bare root the command ran before, as a user runs it, with gcc;
# clang's run is this stage's own.
rm -rf build-asan
TOLVANE_CI_RAN= CC=clang CXX=clang++ readme sanitizers
