#!/usr/bin/env bash
# Fails each read of the image, one run at a time, with strace's fault
# injection (EIO), and checks what the tool makes of it: either status 9 with
# its "Can't read disk image" line after a whole-line part of the sound
# listing, or, where stdio read the block again by itself, exactly the sound
# run. Never a shorter listing with any other status. Needs: strace.
# Usage: tools/inject-read-errors.sh TOOL IMAGE...
set -euo pipefail
tool=${1:?usage: tools/inject-read-errors.sh TOOL IMAGE...}
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for image in "$@"; do
  sound_status=0
  "$tool" "$image" >"$work/sound.out" 2>"$work/sound.err" || sound_status=$?
  # The ordinal, among all read calls of the process (the loader's too), of
  # each read of the image's descriptor.
  strace -qq -o "$work/trace" -e trace=openat,read "$tool" "$image" >/dev/null 2>&1 || true
  reads=$(awk -v path="\"$image\"" '
    /^read\(/ { n++; split($0, call, /[(,]/); if (call[2] == fd) print n }
    /^openat\(/ && index($0, path) { fd = $NF }' "$work/trace")
  [ -n "$reads" ] || { echo "$image: no read of the image traced" >&2; exit 1; }
  failing=0 recovered=0
  for n in $reads; do
    status=0
    strace -qq -o /dev/null -e trace=read -e inject=read:error=EIO:when="$n" \
      "$tool" "$image" >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" = "$sound_status" ] && cmp -s "$work/out" "$work/sound.out" &&
      cmp -s "$work/err" "$work/sound.err"; then
      recovered=$((recovered + 1))
      continue
    fi
    listed=$(wc -c <"$work/out")
    if [ "$status" != 9 ] ||
      [ "$(tail -n 1 "$work/err")" != "$(realpath "$tool"): Can't read disk image '$image': Input/output error" ] ||
      ! cmp -s "$work/out" <(head -c "$listed" "$work/sound.out") ||
      { [ "$listed" -gt 0 ] && [ "$(tail -c 1 "$work/out" | od -An -c | tr -d ' ')" != '\n' ]; }; then
      echo "$image: read $n failed gave status $status after $(wc -l <"$work/out") lines:" >&2
      cat "$work/err" >&2
      exit 1
    fi
    failing=$((failing + 1))
  done
  echo "$image: $((failing + recovered)) reads failed one at a time: $failing reported (status 9), $recovered recovered by stdio with the whole listing"
done
