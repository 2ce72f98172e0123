#!/usr/bin/env bash
# A collection checked in one command: a folder of 2,000 typical images
# through tolvane-scan (one process), through a bare shell loop of tolvane
# (a process per image), and through the same loop of the plain C lister (the
# floor), with the time of each and its instructions, and a guard: the scan
# at most 0.2 of the bare loop's time. The images are hard links to one
# typical image, so the folder costs one image's room and every program reads
# the same cached blocks.
# Then the same 2,000 images as a ROM manager's set keeps them, a zip each
# (deflated), through the scan and through the floor of reading archives:
# a plain C program that opens each with the same library and reads each
# entry once to its end; a guard: the scan at most 1.2 times that floor. And
# memory flat: the scan's peak over 20,000 archives in 100 folders over its
# peak over 2,000 of them, in 10 of those folders, over the 18,000 between
# them: at most 64 bytes an archive, as for the outputs (what it holds of an
# archive, the library's buffers and the one entry held, is let go before the
# next; the C library's allocator settles over the first hundreds, and its
# peak moves by a few hundred KiB from run to run), and what that holds
# beside as many images, reported.
# Then the hashes: --hashes over the 2,000 images against the floor of
# hashing them, a plain C program that reads each once and hashes it with
# the same libraries (guard: at most 1.2 times it); --dat with a catalogue of
# 10,000 games beside, at most 1.1 times --hashes alone (the catalogue read
# once into a hash table, each image looked up in it); and memory that grows
# with the catalogue, not with the collection: from 2,000 images to 20,000
# against it, at most 64 bytes an image.
# Usage: collection.sh SCAN TOOL REFERENCE IMAGE_MAKER WORK_DIRECTORY ARCHIVE_MAKER ARCHIVE_FLOOR
#   HASH_FLOOR
#
# Instructions are callgrind's: the scan's over the whole folder; a loop's as
# one process's count on one image times the images, the shell's own work
# left out (which only flatters the loops). Times are medians by hyperfine.
# With TOLVANE_BENCH_STRICT=1 a scan over its guard fails the run.
set -euo pipefail
scan=$1 tool=$2 floor=$3 maker=$4 work=$5 archive_maker=$6 archive_floor=$7 hash_floor=$8
for needed in hyperfine valgrind strace /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "collection.sh: $needed is needed (apt-get install hyperfine valgrind strace time)" >&2; exit 1; }
done
images=2000
folder=$work/collection
rm -rf "$folder"
mkdir -p "$folder"
blocks=$("$maker" "$work/one.fds" 2)
for i in $(seq -w 1 "$images"); do ln "$work/one.fds" "$folder/game-$i.fds"; done

# The scan must find every image sound, as the tool does.
[ "$("$scan" -v "$folder" | grep -c ': OK$')" = "$images" ] ||
  { echo "collection.sh: tolvane-scan does not find $images sound images" >&2; exit 1; }

loop() {  # program: the bare loop a user writes, as one shell command
  printf 'for f in %q/*.fds; do %q "$f"; done >/dev/null' "$folder" "$1"
}
csv=$work/collection.csv
hyperfine -N --warmup 1 --runs 10 --export-csv "$csv.scan" --output=null "$scan $folder" >/dev/null 2>&1
hyperfine --shell=sh --warmup 1 --runs 3 --export-csv "$csv.loops" --output=null \
  "$(loop "$tool")" "$(loop "$floor")" >/dev/null 2>&1
median() { awk -F, -v row="$2" 'NR == row + 1 {printf "%.1f", $4 * 1000}' "$1"; }
t_scan=$(median "$csv.scan" 1)
t_tool=$(median "$csv.loops" 1)
t_floor=$(median "$csv.loops" 2)

instructions() {  # program arguments... -> instructions executed, counted by callgrind
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ {print $4}'
}
i_scan=$(instructions "$scan" "$folder")
i_tool=$(($(instructions "$tool" "$folder/game-0001.fds") * images))
i_floor=$(($(instructions "$floor" "$folder/game-0001.fds") * images))

# System calls an image: the scan's over the folder, less its start-up (a
# folder of no image), over the images. Exact: each block one read, and
# beside them the image's open, its measure and its close; with -o, the new
# file, the measure that tells it apart from every other file the run wrote,
# its one write, its close and its rename.
calls() {  # arguments... -> the system calls of tolvane-scan with them
  strace -c -o "$work/calls.log" "$scan" "$@" >/dev/null 2>&1
  awk '$NF == "total" {print $4}' "$work/calls.log"
}
mkdir -p "$work/no-image"
rm -rf "$work/listings" "$work/listings-none"
per_image=$(( ($(calls "$folder") - $(calls "$work/no-image")) / images ))
per_listed=$(( ($(calls -o "$work/listings" "$folder") - $(calls -o "$work/listings-none" "$work/no-image")) / images ))
rm -rf "$work/listings" "$work/listings-none"
call_verdict=ok
[ "$per_image" -le $((blocks + 3)) ] && [ "$per_listed" -le $((blocks + 8)) ] || call_verdict=OVER

# Memory with outputs: the peak of 20,000 listings over that of 200, in 100
# folders of 200, over the outputs between them: a few bytes each (a hash of
# each name), not their paths. GNU time's maximum resident set.
mkdir -p "$work/many"
for f in $(seq -w 1 100); do
  mkdir -p "$work/many/$f"
  for i in $(seq -w 1 200); do ln "$work/one.fds" "$work/many/$f/g$i.fds"; done
done
peak() {  # folder -> tolvane-scan -o's maximum resident set over it, in KiB
  rm -rf "$work/peak-listings"
  /usr/bin/time -f %M -o "$work/peak" "$scan" -o "$work/peak-listings" "$1" >/dev/null
  cat "$work/peak"
}
bytes_per_output=$(( ($(peak "$work/many") - $(peak "$work/many/001")) * 1024 / 19800 ))
rm -rf "$work/many" "$work/peak-listings"
memory_verdict=ok
[ "$bytes_per_output" -le 64 ] || memory_verdict=OVER

# The set of archives: hard links to one zip of the typical image.
zipped=$work/zipped
rm -rf "$zipped"
mkdir -p "$zipped"
"$archive_maker" "$work/one.fds" "game.fds" "$work/one.zip"
for i in $(seq -w 1 "$images"); do ln "$work/one.zip" "$zipped/game-$i.zip"; done
[ "$("$scan" -v "$zipped" | grep -c ': OK$')" = "$images" ] ||
  { echo "collection.sh: tolvane-scan does not find $images sound images in their zips" >&2; exit 1; }
hyperfine -N --warmup 1 --runs 10 --export-csv "$csv.zipped" --output=null \
  "$scan $zipped" >/dev/null 2>&1
hyperfine --shell=sh --warmup 1 --runs 10 --export-csv "$csv.zip-floor" --output=null \
  "$(printf '%q %q/*.zip' "$archive_floor" "$zipped")" >/dev/null 2>&1
t_zipped=$(median "$csv.zipped" 1)
t_zip_floor=$(median "$csv.zip-floor" 1)
zip_ratio=$(awk -v a="$t_zipped" -v b="$t_zip_floor" 'BEGIN {printf "%.3f", a / b}')
zip_verdict=ok
awk -v r="$zip_ratio" 'BEGIN {exit !(r <= 1.2)}' || zip_verdict=OVER
# Memory: 20,000 archives in 100 folders, against 20,000 images so kept.
mkdir -p "$work/many-zips/001"
for i in $(seq -w 1 200); do ln "$work/one.zip" "$work/many-zips/001/g$i.zip"; done
for f in $(seq -w 2 100); do cp -al "$work/many-zips/001" "$work/many-zips/$f"; done
mkdir -p "$work/many-images/001"
for i in $(seq -w 1 200); do ln "$work/one.fds" "$work/many-images/001/g$i.fds"; done
for f in $(seq -w 2 100); do cp -al "$work/many-images/001" "$work/many-images/$f"; done
resident() {  # folder... -> tolvane-scan's maximum resident set over them, in KiB
  /usr/bin/time -f %M -o "$work/peak" "$scan" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/peak"
}
ten=()
for f in $(seq -w 1 10); do ten+=("$work/many-zips/0$f"); done
zips_all=$(resident "$work/many-zips")
zip_growth=$(( (zips_all - $(resident "${ten[@]}")) * 1024 / 18000 ))
zip_memory=$((zips_all - $(resident "$work/many-images")))
rm -rf "$work/many-zips"

# The hashes, and a catalogue of 10,000 games: the typical image's among
# made-up ones, in clrmamepro's text form, as large as the common catalogue.
dat=$work/catalogue.dat
"$scan" --hashes "$work/one.fds" | awk -v games=10000 '
  { for (i = 1; i <= NF; ++i) value[$i] = $(i + 1) }
  END {
    srand(1)
    for (g = 1; g < games; ++g) {
      sha1 = ""; md5 = ""; crc = ""
      for (i = 0; i < 40; ++i) sha1 = sha1 sprintf("%x", int(rand() * 16))
      for (i = 0; i < 32; ++i) md5 = md5 sprintf("%x", int(rand() * 16))
      for (i = 0; i < 8; ++i) crc = crc sprintf("%x", int(rand() * 16))
      printf "game (\n\tname \"Game %05d (Japan)\"\n\trom ( name \"Game %05d (Japan).fds\" size 131000 crc %s md5 %s sha1 %s )\n)\n\n", g, g, crc, md5, sha1
    }
    printf "game (\n\tname \"Typical (Japan)\"\n\trom ( name \"game.fds\" size %s crc %s md5 %s sha1 %s )\n)\n", value["size"], value["crc32"], value["md5"], value["sha1"]
  }' >"$dat"
[ "$("$scan" -v --dat "$dat" "$folder" | grep -c ": game 'Typical (Japan)'")" = "$images" ] ||
  { echo "collection.sh: tolvane-scan does not find the typical image in the catalogue" >&2; exit 1; }
hyperfine -N -i --warmup 1 --runs 10 --export-csv "$csv.hashes" --output=null \
  "$scan --hashes $folder" "$scan --hashes --dat $dat $folder" >/dev/null 2>&1
hyperfine --shell=sh --warmup 1 --runs 10 --export-csv "$csv.hash-floor" --output=null \
  "$(printf '%q %q/*.fds' "$hash_floor" "$folder")" >/dev/null 2>&1
t_hashes=$(median "$csv.hashes" 1)
t_dat=$(median "$csv.hashes" 2)
t_hash_floor=$(median "$csv.hash-floor" 1)
hash_ratio=$(awk -v a="$t_hashes" -v b="$t_hash_floor" 'BEGIN {printf "%.3f", a / b}')
dat_ratio=$(awk -v a="$t_dat" -v b="$t_hashes" 'BEGIN {printf "%.3f", a / b}')
hash_verdict=ok
awk -v r="$hash_ratio" 'BEGIN {exit !(r <= 1.2)}' || hash_verdict=OVER
dat_verdict=ok
awk -v r="$dat_ratio" 'BEGIN {exit !(r <= 1.1)}' || dat_verdict=OVER
ten_images=()
for f in $(seq -w 1 10); do ten_images+=("$work/many-images/0$f"); done
dat_all=$(resident --dat "$dat" "$work/many-images")
dat_growth=$(( (dat_all - $(resident --dat "$dat" "${ten_images[@]}")) * 1024 / 18000 ))
dat_memory=$((dat_all - $(resident "$work/many-images")))
rm -rf "$work/many-images"
dat_memory_verdict=ok
[ "$dat_growth" -le 64 ] || dat_memory_verdict=OVER
zip_memory_verdict=ok
[ "$zip_growth" -le 64 ] || zip_memory_verdict=OVER

printf '%-44s %12s %16s\n' "$images typical images" "time (ms)" "instructions"
printf '%-44s %12s %16s\n' "tolvane-scan FOLDER (one process)" "$t_scan" "$i_scan"
printf '%-44s %12s %16s\n' "for f in FOLDER/*.fds; do tolvane \"\$f\"; done" "$t_tool" "$i_tool"
printf '%-44s %12s %16s\n' "the same loop of the plain C lister" "$t_floor" "$i_floor"
ratio=$(awk -v a="$t_scan" -v b="$t_tool" 'BEGIN {printf "%.3f", a / b}')
verdict=ok
awk -v r="$ratio" 'BEGIN {exit !(r <= 0.2)}' || verdict=OVER
echo "tolvane-scan's time over the bare loop's: $ratio (guard: at most 0.2) $verdict"
echo "A loop's instructions are one process's times $images, its shell's own left out."
echo "tolvane-scan's system calls an image of $blocks blocks: $per_image (at most $((blocks + 3)))," \
  "with -o $per_listed (at most $((blocks + 8))) $call_verdict"
echo "tolvane-scan -o's memory an output, over 20,000 listings: $bytes_per_output bytes" \
  "(at most 64) $memory_verdict"
printf '%-44s %12s\n' "$images typical images, a zip each" "time (ms)"
printf '%-44s %12s\n' "tolvane-scan FOLDER (one process)" "$t_zipped"
printf '%-44s %12s\n' "the plain C reader of each zip's entries" "$t_zip_floor"
echo "tolvane-scan's time over the plain reader's: $zip_ratio (guard: at most 1.2) $zip_verdict"
echo "tolvane-scan's memory an archive, from 2,000 zips to 20,000: $zip_growth bytes (at most 64)" \
  "$zip_memory_verdict; beside as many images: $zip_memory KiB more (the library's buffers, one entry)"
printf '%-44s %12s\n' "$images typical images, hashed" "time (ms)"
printf '%-44s %12s\n' "tolvane-scan --hashes FOLDER" "$t_hashes"
printf '%-44s %12s\n' "the plain C hasher of each image" "$t_hash_floor"
printf '%-44s %12s\n' "tolvane-scan --hashes --dat (10,000 games)" "$t_dat"
echo "tolvane-scan --hashes over the plain hasher: $hash_ratio (guard: at most 1.2) $hash_verdict"
echo "tolvane-scan --dat over --hashes alone: $dat_ratio (guard: at most 1.1) $dat_verdict"
echo "tolvane-scan --dat's memory an image, from 2,000 images to 20,000: $dat_growth bytes" \
  "(at most 64) $dat_memory_verdict; the catalogue of 10,000 games: $dat_memory KiB"
if [ "${TOLVANE_BENCH_STRICT:-0}" = 1 ] && { [ "$verdict" != ok ] || [ "$call_verdict" != ok ] ||
  [ "$memory_verdict" != ok ] || [ "$zip_verdict" != ok ] || [ "$zip_memory_verdict" != ok ] ||
  [ "$hash_verdict" != ok ] || [ "$dat_verdict" != ok ] || [ "$dat_memory_verdict" != ok ]; }; then
  echo "collection.sh: tolvane-scan misses its guard" >&2
  exit 1
fi
