#!/usr/bin/env bash
# Compares tolvane with the plain C reference lister on a typical image and on
# a sparse image past 2 GiB, and prints a table of each figure, its ratio and
# its target. Given a static build of the tool as well, it adds the static
# build's instructions and time on both images.
# Usage: compare.sh TOOL REFERENCE IMAGE_MAKER WORK_DIRECTORY [STATIC_TOOL]
# With TOLVANE_BENCH_STRICT=1 it fails when a repeatable figure (instructions,
# reads, peak RSS with a fixed address layout) misses its target by more than
# 1%: a compiler update may move either program by a handful of instructions.
# Times and randomised peak RSS are noisy and only reported. Both programs are
# built with the build's flags, hardened by default: immediate binding then
# looks up every imported function at start-up, and the tool imports what its
# error paths need, so the typical image may take up to 1.03 of the floor's
# instructions; past the start, the large image must not.
set -euo pipefail
tool=$1 floor=$2 maker=$3 work=$4 static=${5:-}
for needed in hyperfine valgrind strace /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "compare.sh: $needed is needed (apt-get install hyperfine valgrind strace time)" >&2; exit 1; }
done
mkdir -p "$work"
typical=$work/typical.fds large=$work/large.fds
typical_blocks=$("$maker" "$typical" 2)
large_blocks=$("$maker" "$large" 32800)
large_entries=$((32800 * 8))

# Both must print the same bytes, or the comparison means nothing.
for image in "$typical" "$large"; do
  for program in "$tool" $static; do
    cmp -s <("$program" "$image") <("$floor" "$image") || { echo "compare.sh: $program and the floor differ on $image" >&2; exit 1; }
  done
done

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Median wall time in milliseconds over many short rounds of hyperfine runs.
# The two programs take turns, and which goes first alternates round by
# round, so that drifts in the machine's load hit both alike.
times() {  # image runs rounds [program] -> "program_ms floor_ms" (program: the tool)
  local image=$1 runs=$2 rounds=$3 tool=${4:-$tool} csv=$work/hyperfine.csv round
  : >"$work/t.tool"; : >"$work/t.floor"
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 1 ]; then set -- "$tool $image" "$floor $image"; else set -- "$floor $image" "$tool $image"; fi
    hyperfine -N --warmup 2 --runs "$runs" --export-csv "$csv" --output=null "$@" >/dev/null 2>&1
    awk -F, -v t="$tool $image" -v dir="$work" 'NR > 1 {print $4 * 1000 >> (dir ($1 == t ? "/t.tool" : "/t.floor"))}' "$csv"
  done
  echo "$(median <"$work/t.tool") $(median <"$work/t.floor")"
}

mean() { awk '{s += $1} END {printf "%.1f", s / NR}'; }

# Peak RSS comes in whole pages and moves by a few of them with address-space
# randomisation: measured once with it off (repeatable), and averaged over
# many runs with it on, the two programs taking turns.
peak_rss() {  # image runs -> "tool floor tool_randomised floor_randomised" in KiB
  : >"$work/m.tool"; : >"$work/m.floor"
  for _ in $(seq "$2"); do
    /usr/bin/time -f %M "$tool" "$1" 2>>"$work/m.tool" >/dev/null
    /usr/bin/time -f %M "$floor" "$1" 2>>"$work/m.floor" >/dev/null
  done
  echo "$(setarch -R /usr/bin/time -f %M "$tool" "$1" 2>&1 >/dev/null)" \
    "$(setarch -R /usr/bin/time -f %M "$floor" "$1" 2>&1 >/dev/null)" \
    "$(mean <"$work/m.tool") $(mean <"$work/m.floor")"
}

instructions() {  # program image -> instructions executed, counted by callgrind
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" "$2" 2>&1 >/dev/null |
    awk '/Collected/ {print $4}'
}

reads() {  # program image -> "calls bytes" of read(2) on the image
  strace -y -e trace=read -o "$work/strace.log" "$1" "$2" >/dev/null
  awk -F'= ' -v image="<$(realpath "$2")>" 'index($0, image) {calls++; bytes += $NF}
    END {print calls + 0, bytes + 0}' "$work/strace.log"
}

rows=()
failed=0
row() {  # label tool floor target strict
  local ratio verdict
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN {printf "%.3f", a / b}')
  if awk -v r="$ratio" -v t="$4" 'BEGIN {exit !(r <= t)}'; then verdict=ok
  elif [ "$5" != strict ]; then verdict="over (noisy figure)"
  elif awk -v r="$ratio" -v t="$4" 'BEGIN {exit !(r <= t + 0.01)}'; then verdict="over (within the 1% CI allows)"
  else verdict=OVER; failed=1; fi
  rows+=("$(printf '%-38s %14s %14s %7s %7s  %s' "$1" "$2" "$3" "$ratio" "<=$4" "$verdict")")
}

read -r t_tool t_floor < <(times "$typical" 40 25)
row "typical: median time (ms)" "$t_tool" "$t_floor" 1.05 noisy
read -r m_tool m_floor r_tool r_floor < <(peak_rss "$typical" 301)
row "typical: peak RSS (KiB, fixed layout)" "$m_tool" "$m_floor" 1.00 strict
row "typical: peak RSS (KiB, random, mean)" "$r_tool" "$r_floor" 1.00 noisy
i_tool=$(instructions "$tool" "$typical") i_floor=$(instructions "$floor" "$typical")
row "typical: instructions" "$i_tool" "$i_floor" 1.03 strict
read -r c_tool b_tool < <(reads "$tool" "$typical")
read -r c_floor b_floor < <(reads "$floor" "$typical")
row "typical: read calls on the image" "$c_tool" "$c_floor" 1.00 strict
row "typical: read calls / blocks walked" "$c_tool" "$typical_blocks" 1.00 strict
row "typical: bytes read" "$b_tool" "$b_floor" 1.00 strict

read -r t_tool t_floor < <(times "$large" 2 10)
row "large: median time (ms)" "$t_tool" "$t_floor" 1.05 noisy
row "large: time per entry (ns)" "$(awk -v t="$t_tool" -v n=$large_entries 'BEGIN {printf "%.1f", t * 1e6 / n}')" \
  "$(awk -v t="$t_floor" -v n=$large_entries 'BEGIN {printf "%.1f", t * 1e6 / n}')" 1.05 noisy
read -r m_tool m_floor r_tool r_floor < <(peak_rss "$large" 41)
row "large: peak RSS (KiB, fixed layout)" "$m_tool" "$m_floor" 1.00 strict
row "large: peak RSS (KiB, random, mean)" "$r_tool" "$r_floor" 1.00 noisy
i_tool=$(instructions "$tool" "$large") i_floor=$(instructions "$floor" "$large")
row "large: instructions" "$i_tool" "$i_floor" 1.00 strict
row "large: instructions per entry" "$(awk -v i="$i_tool" -v n=$large_entries 'BEGIN {printf "%.1f", i / n}')" \
  "$(awk -v i="$i_floor" -v n=$large_entries 'BEGIN {printf "%.1f", i / n}')" 1.00 strict
read -r c_tool b_tool < <(reads "$tool" "$large")
read -r c_floor b_floor < <(reads "$floor" "$large")
row "large: read calls on the image" "$c_tool" "$c_floor" 1.00 strict
row "large: read calls / blocks walked" "$c_tool" "$large_blocks" 1.00 strict
row "large: bytes read" "$b_tool" "$b_floor" 1.00 strict

if [ -n "$static" ]; then
  i_static=$(instructions "$static" "$typical") i_floor=$(instructions "$floor" "$typical")
  row "static: typical: instructions" "$i_static" "$i_floor" 0.65 strict
  read -r t_static t_floor < <(times "$typical" 40 25 "$static")
  row "static: typical: median time (ms)" "$t_static" "$t_floor" 1.00 strict
  i_static=$(instructions "$static" "$large") i_floor=$(instructions "$floor" "$large")
  row "static: large: instructions" "$i_static" "$i_floor" 1.00 strict
  read -r t_static t_floor < <(times "$large" 2 10 "$static")
  row "static: large: median time (ms)" "$t_static" "$t_floor" 1.00 noisy
fi

printf '%-38s %14s %14s %7s %7s\n' "figure" "tolvane" "floor" "ratio" "target"
printf '%s\n' "${rows[@]}"
echo "blocks walked: the 4 KiB blocks that hold a header byte; each read call fetches one block,"
echo "so the tool reading no more than them means it never fetches a block of file data alone."
echo "Times and random-layout RSS move from run to run: the floor measured against a copy of"
echo "itself here differed by up to 2% in median time and 1.1% in random-layout peak RSS, and"
echo "single runs of the large image have differed by over 10% in time on a 2-core machine."
rm -f "$large"
if [ "${TOLVANE_BENCH_STRICT:-0}" = 1 ] && [ "$failed" = 1 ]; then
  echo "compare.sh: a repeatable figure misses its target by more than 1%" >&2
  exit 1
fi
