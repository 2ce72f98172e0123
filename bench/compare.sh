#!/usr/bin/env bash
# Compares tolvane with the plain C reference lister (the floor) and prints a
# table of each figure, its ratio and its target. Three images: a typical
# two-side disk; 2,000 sides, which callgrind walks for the instruction
# counts; and a sparse 32,800 sides past 2 GiB, for the walk's time, memory
# and reads at scale. Given a static build of the tool as well, it adds that
# build's instructions and times. Each program is measured once per image and
# figure.
# Usage: compare.sh TOOL REFERENCE IMAGE_MAKER WORK_DIRECTORY [STATIC_TOOL]
#
# The targets, by kind; with TOLVANE_BENCH_STRICT=1 a figure that misses an
# exact target or a guard fails the run:
# - exact: bytes read and read calls at most the floor's (where a block
#   falls outside the bytes it holds, the tool reads from it to the end of
#   its 4 KiB page, as the floor's stdio reads the page's buffer, but not
#   the page's bytes before it), no more system calls in all
#   than the floor's, no more heap than the floor's, the peak of heap and
#   stack at most one 4 KiB page over the floor's; no slack.
# - guard: instructions, at every size, dynamic and static, at most 1.10 of
#   the floor's, and the static build's typical image at most 0.70; the
#   median time of 2,000 sides at most the floor's, and the typical
#   image's at most 1.05 of it (a run of it is mostly the dynamic loader's,
#   binding the few more C library functions the tool calls, for its checks
#   of the output, the terminal and its own name: seen 1.00 to 1.03, where
#   the floor against a copy of itself moved by 2%): against a regression,
#   never a reason to shape the code.
# - reported: the large image's times, instructions per entry and peak
#   RSS; never a failure.
#   Peak RSS counts the pages of shared libraries a fault maps, and the
#   kernel may map a whole cached run of them at once: how the C library
#   happens to sit in the page cache moves either program's figure by
#   32 pages and more with the code unchanged (seen: +132 KiB and -124 KiB
#   over the floor's), so it cannot be held to a page.
set -euo pipefail
tool=$1 floor=$2 maker=$3 work=$4 static=${5:-}
for needed in hyperfine valgrind strace /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "compare.sh: $needed is needed (apt-get install hyperfine valgrind strace time)" >&2; exit 1; }
done
mkdir -p "$work"
typical=$work/typical.fds many=$work/many.fds large=$work/large.fds
trap 'rm -f "$large"' EXIT
many_sides=2000 large_sides=32800
typical_blocks=$("$maker" "$typical" 2)
"$maker" "$many" "$many_sides" >/dev/null
large_blocks=$("$maker" "$large" "$large_sides")
many_entries=$((many_sides * 8)) large_entries=$((large_sides * 8))
page=4096

# Every program must print the same bytes, or the comparison means nothing.
for image in "$typical" "$many" "$large"; do
  for program in "$tool" $static; do
    cmp -s <("$program" "$image") <("$floor" "$image") || { echo "compare.sh: $program and the floor differ on $image" >&2; exit 1; }
  done
done

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Median wall time in milliseconds over short rounds of hyperfine runs, for
# each program given. The programs take turns, and which goes first rotates
# round by round, so that drifts in the machine's load hit them alike.
times() {  # image runs rounds warmup program... -> one median per program
  local image=$1 runs=$2 rounds=$3 warmup=$4 csv=$work/hyperfine.csv round i
  shift 4
  local programs=("$@") commands
  for i in "${!programs[@]}"; do : >"$work/t.$i"; done
  for round in $(seq "$rounds"); do
    commands=()
    for i in "${!programs[@]}"; do
      commands+=("${programs[(i + round) % ${#programs[@]}]} $image")
    done
    hyperfine -N --warmup "$warmup" --runs "$runs" --export-csv "$csv" --output=null "${commands[@]}" >/dev/null 2>&1
    for i in "${!programs[@]}"; do
      awk -F, -v c="${programs[i]} $image" 'NR > 1 && $1 == c {print $4 * 1000}' "$csv" >>"$work/t.$i"
    done
  done
  for i in "${!programs[@]}"; do median <"$work/t.$i"; done | paste -sd' '
}

mean() { awk '{s += $1} END {printf "%.1f", s / NR}'; }

# Peak RSS comes in whole pages and moves by a few of them with address-space
# randomisation: measured with it off, in five pairs of runs back to back,
# the pair with the median difference; and averaged over many runs with it
# on, the two programs taking turns.
peak_rss() {  # image runs -> "tool floor tool_randomised floor_randomised" in KiB
  local pair
  : >"$work/m.tool"; : >"$work/m.floor"; : >"$work/pairs"
  for _ in $(seq "$2"); do
    /usr/bin/time -f %M "$tool" "$1" 2>>"$work/m.tool" >/dev/null
    /usr/bin/time -f %M "$floor" "$1" 2>>"$work/m.floor" >/dev/null
  done
  for _ in 1 2 3 4 5; do
    setarch -R /usr/bin/time -o "$work/f.tool" -f %M "$tool" "$1" >/dev/null
    setarch -R /usr/bin/time -o "$work/f.floor" -f %M "$floor" "$1" >/dev/null
    echo "$(cat "$work/f.tool") $(cat "$work/f.floor")" >>"$work/pairs"
  done
  pair=$(awk '{print $1 - $2, $1, $2}' "$work/pairs" | sort -n | sed -n 3p)
  echo "${pair#* } $(mean <"$work/m.tool") $(mean <"$work/m.floor")"
}

# What the program itself holds at its peak, in bytes, by massif: its heap
# blocks with their bookkeeping, and its stack from main down (the
# environment and arguments above it left out). Counted the same way on
# every run, whatever else the machine holds.
held() {  # program image -> peak bytes of heap and stack
  valgrind --tool=massif --stacks=yes --peak-inaccuracy=0.0 --massif-out-file="$work/massif.out" \
    "$1" "$2" >/dev/null 2>&1
  awk -F= '/^mem_heap_B/ {heap = $2} /^mem_heap_extra_B/ {extra = $2}
    /^mem_stacks_B/ {if (heap + extra + $2 > peak) peak = heap + extra + $2} END {print peak + 0}' "$work/massif.out"
}

instructions() {  # program image -> instructions executed, counted by callgrind
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" "$2" 2>&1 >/dev/null |
    awk '/Collected/ {print $4}'
}

heap() {  # program image -> bytes the program allocates on the heap, by memcheck
  valgrind --tool=memcheck "$1" "$2" 2>&1 >/dev/null |
    awk '/total heap usage/ {gsub(",", "", $(NF - 2)); print $(NF - 2)}'
}

reads() {  # program image -> "calls bytes" of read(2) and pread(2) on the image
  strace -y -e trace=read,pread64 -o "$work/strace.log" "$1" "$2" >/dev/null
  awk -F'= ' -v image="<$(realpath "$2")>" 'index($0, image) {calls++; bytes += $NF}
    END {print calls + 0, bytes + 0}' "$work/strace.log"
}

calls() {  # program image -> the system calls it makes in all, start-up included
  strace -f -c -o "$work/calls.log" "$1" "$2" >/dev/null
  awk '$NF == "total" {print $4}' "$work/calls.log"
}
per_entry() { awk -v v="$1" -v n="$2" -v scale="${3:-1}" 'BEGIN {printf "%.1f", v * scale / n}'; }

rows=()
failed=0
row() {  # label tool floor target kind (exact, guard or reported)
  local ratio verdict target="<=$4"
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN {printf "%.3f", a / b}')
  if [ "$5" = reported ]; then verdict=reported target=
  elif awk -v a="$2" -v b="$3" -v t="$4" 'BEGIN {exit !(a <= b * t)}'; then verdict=ok
  else verdict=OVER; failed=1; fi
  rows+=("$(printf '%-40s %14s %14s %7s %9s  %s' "$1" "$2" "$3" "$ratio" "$target" "$verdict")")
}
equal() {  # label tool floor: no ratio, the same number
  local verdict=ok
  [ "$2" = "$3" ] || { verdict=OVER; failed=1; }
  rows+=("$(printf '%-40s %14s %14s %7s %9s  %s' "$1" "$2" "$3" "" "==" "$verdict")")
}
within_page() {  # label tool floor: at most one page over
  local verdict=ok
  [ "$2" -le $(($3 + page)) ] || { verdict=OVER; failed=1; }
  rows+=("$(printf '%-40s %14s %14s %7s %9s  %s' "$1" "$2" "$3" "$(printf %+d $(($2 - $3)))" "<=+${page}" "$verdict")")
}
read_rows() {  # label image blocks
  local c_tool b_tool c_floor b_floor
  read -r c_tool b_tool < <(reads "$tool" "$2")
  read -r c_floor b_floor < <(reads "$floor" "$2")
  # The floor reads stdio's 4 KiB blocks; the tool the rest of a page where
  # a block falls outside the bytes it holds. The blocks walked, for the
  # reader.
  row "$1: read calls on the image" "$c_tool" "$c_floor" 1.00 exact
  row "$1: read calls, against blocks walked" "$c_tool" "$3" - reported
  row "$1: bytes read" "$b_tool" "$b_floor" 1.00 exact
}

programs=("$tool" "$floor" $static)
read -r t_tool t_floor t_static < <(times "$typical" 30 20 2 "${programs[@]}")
row "typical: median time (ms)" "$t_tool" "$t_floor" 1.05 guard
read -r m_tool m_floor r_tool r_floor < <(peak_rss "$typical" 101)
row "typical: peak RSS (KiB, fixed layout)" "$m_tool" "$m_floor" - reported
row "typical: peak RSS (KiB, random, mean)" "$r_tool" "$r_floor" - reported
i_floor_typical=$(instructions "$floor" "$typical")
row "typical: instructions" "$(instructions "$tool" "$typical")" "$i_floor_typical" 1.10 guard
within_page "typical: peak heap and stack (bytes)" "$(held "$tool" "$typical")" "$(held "$floor" "$typical")"
row "typical: heap bytes allocated" "$(heap "$tool" "$typical")" "$(heap "$floor" "$typical")" 1.00 exact
row "typical: system calls in all" "$(calls "$tool" "$typical")" "$(calls "$floor" "$typical")" 1.00 exact
read_rows typical "$typical" "$typical_blocks"

read -r n_tool n_floor n_static < <(times "$many" 10 10 2 "${programs[@]}")
row "$many_sides sides: median time (ms)" "$n_tool" "$n_floor" 1.00 guard
i_floor_many=$(instructions "$floor" "$many")
i_tool=$(instructions "$tool" "$many")
row "$many_sides sides: instructions" "$i_tool" "$i_floor_many" 1.10 guard
within_page "$many_sides sides: peak heap and stack (bytes)" "$(held "$tool" "$many")" "$(held "$floor" "$many")"
row "$many_sides sides: instructions per entry" "$(per_entry "$i_tool" $many_entries)" \
  "$(per_entry "$i_floor_many" $many_entries)" - reported

read -r l_tool l_floor l_static < <(times "$large" 1 4 1 "${programs[@]}")
row "large: median time (ms)" "$l_tool" "$l_floor" - reported
row "large: time per entry (ns)" "$(per_entry "$l_tool" $large_entries 1e6)" \
  "$(per_entry "$l_floor" $large_entries 1e6)" - reported
read -r m_tool m_floor r_tool r_floor < <(peak_rss "$large" 3)
row "large: peak RSS (KiB, fixed layout)" "$m_tool" "$m_floor" - reported
row "large: peak RSS (KiB, random, mean)" "$r_tool" "$r_floor" - reported
read_rows large "$large" "$large_blocks"

if [ -n "$static" ]; then
  row "static: typical: instructions" "$(instructions "$static" "$typical")" "$i_floor_typical" 0.70 guard
  row "static: typical: median time (ms)" "$t_static" "$t_floor" - reported
  row "static: $many_sides sides: instructions" "$(instructions "$static" "$many")" "$i_floor_many" 1.10 guard
  row "static: large: median time (ms)" "$l_static" "$l_floor" - reported
fi

printf '%-40s %14s %14s %7s %9s\n' "figure" "tolvane" "floor" "ratio" "target"
printf '%s\n' "${rows[@]}"
echo "blocks walked: each side's header and each entry's; the tool reads from a block that lies"
echo "outside the bytes it holds to the end of its page (4 KiB), the blocks inside taken from there."
echo "Times and peak RSS move from run to run: the floor measured against a copy of"
echo "itself here differed by up to 2% in median time and 1.1% in random-layout peak RSS, and"
echo "single runs of the large image have differed by over 10% in time on a 2-core machine."
if [ "${TOLVANE_BENCH_STRICT:-0}" = 1 ] && [ "$failed" = 1 ]; then
  echo "compare.sh: a figure misses its target" >&2
  exit 1
fi
