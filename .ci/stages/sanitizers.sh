#!/usr/bin/env bash
# every test with AddressSanitizer and UndefinedBehaviorSanitizer (clang)
. "$(dirname "$0")/../lib.sh"
# One sanitizer build, clang's, as the fuzzer's: gcc builds every test
# plainly in other stages, warnings as errors.
CC=clang CXX=clang++ readme sanitizers
