#!/usr/bin/env bash
# The stage coverage: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
# The suite on a build with clang's coverage, every process (the tool run
# as a user runs it, and the test program) writing a profile of its own.
# A report of the tool's own sources, never a failure.
folder=build-coverage
CC=clang CXX=clang++ cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >/dev/null
cmake --build "$folder" -j2 >/dev/null
rm -rf "$folder/profiles"
# The documents' test runs the tool as another user, in a clean
# environment, where no profile could be written: left out here.
LLVM_PROFILE_FILE="$root/$folder/profiles/%p.profraw" \
  ctest --test-dir "$folder" -j2 --output-on-failure --no-tests=error -E '^Documents\.' \
  >"$folder/tests.log" ||
  { cat "$folder/tests.log"; exit 1; }
tail -n 1 "$folder/tests.log"
llvm-profdata-14 merge -sparse "$folder"/profiles/*.profraw -o "$folder/tests.profdata"
# Both programs' sources, but the other system's files, which no build here compiles.
sources=($(ls src/tolvane/*.cpp src/common/*.cpp src/platform/*.cpp src/disk/*.cpp src/scan/*.cpp | grep -v _windows))
objects=("$folder/tolvane" -object "$folder/tolvane-scan" -object "$folder/tolvane_tests")
llvm-cov-14 report "${objects[@]}" -instr-profile="$folder/tests.profdata" \
  -show-region-summary=false -show-instantiation-summary=false "${sources[@]}"
echo "Lines never run (platform branches of other systems are not compiled here):"
llvm-cov-14 show "${objects[@]}" -instr-profile="$folder/tests.profdata" \
  -show-line-counts "${sources[@]}" | awk '
    /^\/.*:$/ { file = substr($0, 1, length($0) - 1); sub(".*/src/", "src/", file) }
    /^ *[0-9]+\| *0\|/ { split($0, part, "|"); line = part[1] + 0; text = part[3]
      sub(/^ +/, "", text); print "  " file ":" line ": " text; missed++ }
    END { if (!missed) print "  none" }'
