#!/usr/bin/env bash
# The stage tidy: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
# Configured only, with every optional target, so that the compilation
# database names each file clang-tidy is to read; the test program's files
# each by itself, not in the unity build's batches (which also shows that
# each compiles alone).
CC=clang CXX=clang++ cmake -S . -B build-tidy -DTOLVANE_SANITIZE=ON -DTOLVANE_FUZZ=ON \
  -DTOLVANE_BENCHMARKS=ON -DTOLVANE_TESTS_UNITY_BUILD=OFF >/dev/null
for file in bench/walk_benchmark.cpp bench/reference_lister.c \
  $(git ls-files 'tests/*.cpp' | grep -v -e _windows.cpp -e console_launcher.cpp); do
  grep -c "\"file\": \"$root/$file\"" build-tidy/compile_commands.json >/dev/null ||
    { echo "clang-tidy would not read $file" >&2; exit 1; }
done
# Each file is read again only when what clang-tidy reads of it changed
# (.ci/tidy-cached.py; a machine that keeps CI's caches remembers the files
# found clean).
tidy() { .ci/tidy-cached.py "$1" "$2" "$caches/clang-tidy" "${@:3}"; }
tidy build-tidy "$root/(src|fixtures|tests|tools|bench)/" ||
  { echo "clang-tidy found problems" >&2; exit 1; }
# The Windows branches, with mingw-w64's headers: a build for Windows,
# configured only, names them in its compilation database; clang takes the
# target from the compiler's name there, and the C++ headers from where
# mingw's g++ keeps them.
cmake -S . -B build-tidy-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
mingw_cxx=()
while read -r folder; do mingw_cxx+=("-extra-arg=-isystem$folder"); done < <(
  x86_64-w64-mingw32-g++-posix -xc++ -E -v - </dev/null 2>&1 |
    sed -n '/search starts here/,/End of search/p' | grep '/c++')
[ ${#mingw_cxx[@]} -gt 0 ] || { echo "no C++ headers of mingw-w64 found" >&2; exit 1; }
# GCC's own options in that database (-Werror=stack-usage=) are unknown to clang.
tidy build-tidy-win \
  "$root/(src/platform/platform_windows|src/platform/scan_system_windows|tests/support/(process_windows|console_launcher))\.cpp" \
  "${mingw_cxx[@]}" -extra-arg=-Wno-unknown-warning-option ||
  { echo "clang-tidy found problems in the Windows code" >&2; exit 1; }
