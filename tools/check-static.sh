#!/usr/bin/env bash
# Checks that a static tolvane keeps the default build's hardening, with the
# checks that work on a static file (hardening-check reads the dynamic
# loader's view and misreads one): no interpreter and no shared library, a
# position-independent executable (type DYN), read-only relocations
# (GNU_RELRO) bound at start-up (BIND_NOW), and the tool's own functions
# calling the stack protector's handler and the fortified C library calls.
# The C library's own copies of those are in every static file, so only calls
# from the tool's functions count. Where the toolchain cannot link a static
# PIE (its C library has no rcrt1.o, as Debian 12's armhf and riscv64 cross
# compilers), the binary must be a plain static executable (type EXEC),
# whose read-only relocations are applied before it runs, with no dynamic
# section to bind: the rest is checked as for a static PIE. Give it the
# unstripped binary.
# Usage: tools/check-static.sh BINARY [TOOL_PREFIX]   (e.g. aarch64-linux-gnu-)
set -euo pipefail
binary=${1:?usage: tools/check-static.sh BINARY [TOOL_PREFIX]}
prefix=${2:-}
fail() { echo "$binary: $*" >&2; exit 1; }
header=$("${prefix}readelf" -h "$binary")
segments=$("${prefix}readelf" -lW "$binary")
dynamic=$("${prefix}readelf" -dW "$binary")
if [[ $("${prefix}gcc" -print-file-name=rcrt1.o) == */* ]]; then
  kind="static PIE, relocations bound at start-up (BIND_NOW)"
  grep -q 'Type: *DYN' <<<"$header" || fail "not a position-independent executable"
  grep -Eq 'BIND_NOW|Flags:.* NOW' <<<"$dynamic" || fail "relocations not bound at start-up (BIND_NOW)"
else
  kind="static, no PIE: ${prefix}gcc has no rcrt1.o"
  grep -q 'Type: *EXEC' <<<"$header" || fail "not the static executable ${prefix}gcc links"
fi
! grep -q 'INTERP' <<<"$segments" || fail "asks for a dynamic loader"
! grep -q '(NEEDED)' <<<"$dynamic" || fail "needs a shared library"
grep -q 'GNU_RELRO' <<<"$segments" || fail "no read-only relocations (GNU_RELRO)"
# The functions of the tool's namespace (tolvane::, mangled _ZN7tolvane) and
# main, and what each calls.
calls=$("${prefix}objdump" -d --no-show-raw-insn "$binary" | awk '
  /^[0-9a-f]+ <.*>:$/ { name = $2; ours = name ~ /^<(_ZN7tolvane|main>)/ }
  ours && /(call|bl|brasl|jmp|b|jal)[ \t].*<.*>/ { match($0, /<[^>+]*/); print name, substr($0, RSTART + 1, RLENGTH - 1) }')
grep -Eq ' __stack_chk_fail(_local)?$' <<<"$calls" || fail "no function of the tool checks its stack"
grep -Eq ' _+[a-z]*printf_chk$' <<<"$calls" || fail "no fortified C library call in the tool"
echo "$binary: $kind; GNU_RELRO, stack protector and fortified calls in the tool's own functions"
