#!/usr/bin/env bash
# fuzz the listing (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
. "$(dirname "$0")/../lib.sh"
readme fuzz
