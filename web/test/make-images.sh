#!/usr/bin/env bash
# Writes the images the web page's checks run both programs on, into FOLDER:
# every shape the fixture builder makes (tools/make_shapes.cpp's, the
# published shapes among them: the README's), the fuzzer's seeds, the demo,
# a long image, and a tree of nested folders whose names a page could mistake for markup or
# a terminal for commands. (No name holds a backslash: a browser hands such a
# file over as if it were a folder's separator.)
# Usage: web/test/make-images.sh MAKE_SHAPES MAKE_SEEDS DEMO_IMAGE FOLDER
set -euo pipefail
make_shapes=$1 make_seeds=$2 demo=$3 folder=$4
rm -rf "$folder"
mkdir -p "$folder/seeds" "$folder/odd names/a/b/c"
"$make_shapes" "$folder"
"$make_seeds" "$folder/seeds"
cp "$demo" "$folder/demo.fds"
odd=$folder/odd\ names
cp "$demo" "$odd/<script>alert(1)<.fds"
cp "$demo" "$odd/<img src=x onerror=alert(1)>.fds"
cp "$folder/second-side.fds" "$odd/$(printf '\033[31mred\033[0m')"".fds"
cp "$folder/appended.fds" "$odd/a/b/c/ディスク.FDS"
printf 'not an image\n' >"$odd/a/notes.txt"
# An image longer than the page reads of a file when it is chosen, and than
# the pieces it reads the rest in: 132 sides behind a header, so that with
# -H and --fixed its walk and its copy read across pieces.
long=$folder/long.fds
printf 'FDS\032\204\0\0\0\0\0\0\0\0\0\0\0' >"$long"
for _ in $(seq 66); do cat "$demo" >>"$long"; done
# The demo with two of its file names rewritten: one markup, one that would
# clear a terminal.
crafted=$odd/crafted\ names.fds
cp "$demo" "$crafted"
rename_file() {  # the name's first bytes, 8 new bytes
  local offset
  offset=$(grep -obUaF -- "$1" "$crafted" | head -1 | cut -d: -f1)
  printf "$2" | dd of="$crafted" bs=1 seek="$offset" conv=notrunc status=none
}
rename_file 'KYODAKU-' '<script>'
rename_file 'MAIN' '\033[2J\033[H!'
