#!/usr/bin/env bash
# Checks a Windows zip as a release packs it: exactly the two programs, the
# README, the licence, the two manuals as text and the notices of the
# libraries built in; and each program hardened
# and set up for any name: address space layout randomisation with 64-bit
# entropy and no executable data; a manifest with UTF-8 as the code page and
# long paths; the stack protector linked in, and, in the build's unstripped
# program, called by the program's own functions, none of which probes a
# stack frame past 4 KiB page by page.
# Needs: unzip, and mingw-w64's objdump (binutils-mingw-w64-x86-64).
# Usage: tools/check-windows-zip.sh ZIP BUILD_DIRECTORY   (the build the zip was made from)
set -euo pipefail
zip=${1:?usage: tools/check-windows-zip.sh ZIP BUILD_DIRECTORY}
build=${2:?usage: tools/check-windows-zip.sh ZIP BUILD_DIRECTORY}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "$zip: $*" >&2; exit 1; }
objdump=x86_64-w64-mingw32-objdump
folder=$(basename "$zip" .zip)
[ "$(unzip -Z1 "$zip" | sort)" = "$(printf "$folder/%s\n" LICENSE README.md tolvane-manual.txt \
  tolvane.exe tolvane-scan-manual.txt tolvane-scan.exe THIRD-PARTY-LICENCES.txt | sort)" ] ||
  fail "does not hold exactly the programs, README, licence, manuals and libraries' notices: $(unzip -Z1 "$zip" | tr '\n' ' ')"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"
cmp -s "$unpacked/$folder/LICENSE" "$source_dir/LICENSE" || fail "its licence is not LICENSE"
cmp -s "$unpacked/$folder/README.md" "$source_dir/README.md" || fail "its README is not README.md"
grep -q "^expat .* (Debian's package libexpat1)$" "$unpacked/$folder/THIRD-PARTY-LICENCES.txt" ||
  fail "its libraries' notices leave out expat"
for program in tolvane tolvane-scan; do
  grep -q 'EXIT STATUS' "$unpacked/$folder/$program-manual.txt" || fail "$program-manual.txt is no manual"
  exe=$unpacked/$folder/$program.exe
  flags=$("$objdump" -p "$exe" | sed -n '/^DllCharacteristics/,/^[A-Z]/p')
  for flag in DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA; do
    grep -qw "$flag" <<<"$flags" || fail "$program.exe lacks $flag"
  done
  for setting in '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' \
    '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>'; do
    grep -caF "$setting" "$exe" >/dev/null || fail "$program.exe's manifest lacks $setting"
  done
  grep -qa 'stack smashing detected' "$exe" || fail "$program.exe carries no stack protector"
  disassembly=$("$objdump" -d "$build/$program.exe")
  grep -q 'call.*<__stack_chk_fail>' <<<"$disassembly" || fail "no function of $program.exe checks its stack"
  probing=$(awk '/^[0-9a-f]+ <.*>:$/ {name = $2} /call.*<___chkstk_ms>/ && name ~ /_ZN7tolvane/ {print name}' <<<"$disassembly")
  [ -z "$probing" ] || fail "these functions of $program.exe probe a large stack frame: $probing"
done
echo "$zip: the programs, README, licence and manuals; hardened, UTF-8 and long paths in each manifest, no large stack frame"
