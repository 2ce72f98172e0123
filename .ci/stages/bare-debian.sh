#!/usr/bin/env bash
# The stage bare-debian: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../bare-roots.sh"
needs_root "makes Debian roots with mmdebstrap, mounts /proc and /dev in them and chroots there"
# A fresh clone on a minimal Debian 12 for each set-up line that a row of
# .ci/stages.table names as a stage's root.
# First the commands of the line's block, run as written with nothing but
# what the line installed (and CI's ccache and shells, which no command
# needs): each must pass, and the README's test command must run every test,
# those too that CMake adds only when it finds a program (groff for the
# manual page, bash for the documents). Then CI's own tools for the stages
# that test those commands, and the stages, there: what they check of the
# commands' builds, they check of these, built once.
scratch logs
# The minimal root, made anew at most once a day on a machine that keeps it.
minbase=$caches/bookworm-minbase.tar
if [ -z "$(find "$minbase" -mmin -1440 2>/dev/null)" ]; then
  mmdebstrap --quiet --variant=minbase bookworm "$caches/new-minbase.tar" && mv "$caches/new-minbase.tar" "$minbase"
fi
mkdir -p "$caches/apt-archives"

# The README's root: each of the tests that CMake adds only when it finds a
# program ran, and the installed programs list the demo as the README shows.
readme_root() {
  local test
  for test in ManualPage.RendersWithoutWarnings.tolvane ManualPage.RendersWithoutWarnings.tolvane-scan ScanJson.EveryVerdictIsTolvanesInData \
    Documents.CommandsRunAsWritten; do
    on_root ctest --test-dir /root/tolvane/build -N -R "^$test\$" --no-tests=error >/dev/null ||
      { echo "the bare root did not run $test" >&2; return 1; }
  done
  awk '$0 == "$ tolvane examples/demo.fds" {on = 1; next} on && /^```/ {exit} on' README.md >"$logs/demo.txt"
  on_root /usr/local/bin/tolvane /root/tolvane/examples/demo.fds | cmp - "$logs/demo.txt"
  on_root /usr/bin/tolvane /root/tolvane/examples/demo.fds | cmp - "$logs/demo.txt"
  on_root man -w tolvane tolvane-scan
}

# One root: set-up line, commands, stages; what it took, in $logs/NAME.times
# as lines of .ci/run's table.
bare_root() {  # set-up-line "commands" "stages"
  local line=$1 commands=$2 stages=$3 step begun started=$SECONDS spent made layers
  # Its own root to unmount and remove on any exit (a subshell keeps no trap).
  trap leave EXIT
  trap 'exit 1' INT TERM
  set_up_root "$line"
  enter_bare "$made"
  spent="set-up $((SECONDS - started)) s"
  for step in $commands; do
    begun=$SECONDS
    in_bare "$step"
    spent+=", $step $((SECONDS - begun)) s"
  done
  [ "$line" != setup ] || readme_root
  echo "bare Debian 12: $line alone prepares for: $commands ($spent)"
  on_root /root/tolvane/.ci/install $stages
  keep_fetched "$layers/upper"
  for step in $stages; do
    printf '\n==== %s, on the root of %s\n' "$step" "$line"
    begun=$SECONDS
    on_root TOLVANE_CI_RAN="$commands" bash "/root/tolvane/.ci/stages/$step.sh"
    echo "$((SECONDS - begun)) $step" >>"$logs/$line.times"
  done
  echo "$((SECONDS - started)) root of $line" >>"$logs/$line.times"
}

# The roots, at most three at once beside the rest of a run (each mostly
# waits on apt, the network, qemu or wine); a failing one stops the others.
# The roots that take longest are made first: three at a time, the last
# to start would hold up the run.
longest_first=(cross-setup release-setup)
roots=()
for first in "${longest_first[@]}"; do roots+=("$(.ci/table roots | grep "^$first|")"); done
while IFS= read -r row; do
  case " ${longest_first[*]} " in *" ${row%%|*} "*) continue ;; esac
  roots+=("$row")
done < <(.ci/table roots)
at_once=3
running=() failed=
trap 'for pid in "${running[@]}"; do stop_tree "$pid"; done; wait; leave' EXIT
finish_one() {  # waits for one root to end; a failure stops the rest
  local pid ended=() left=()
  wait -n -p pid "${running[@]}" || failed=1
  for ended in "${running[@]}"; do [ "$ended" = "$pid" ] || left+=("$ended"); done
  running=("${left[@]}")
  if [ -n "$failed" ]; then
    for pid in "${running[@]}"; do stop_tree "$pid"; done
    wait || true
  fi
}
for row in "${roots[@]}"; do
  IFS='|' read -r line commands stages <<<"$row"
  [ ${#running[@]} -lt "$at_once" ] || finish_one
  [ -z "$failed" ] || break
  (
    temporary=()
    bare_root "$line" "$commands" "$stages"
  ) >"$logs/$line.log" 2>&1 &
  running+=($!)
done
while [ ${#running[@]} -gt 0 ] && [ -z "$failed" ]; do finish_one; done
# Each root's log, in the table's order; the times for .ci/run's table.
mkdir -p build-bare-debian
: >build-bare-debian/times
for row in "${roots[@]}"; do
  line=${row%%|*}
  [ -f "$logs/$line.log" ] || continue
  printf '\n==== the bare root of %s\n' "$line"
  cat "$logs/$line.log"
  [ ! -f "$logs/$line.times" ] || cat "$logs/$line.times" >>build-bare-debian/times
done
[ -z "$failed" ] || { echo "bare-debian: a root failed (its log above)" >&2; exit 1; }
