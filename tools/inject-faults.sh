#!/usr/bin/env bash
# Fails each system call the tool makes, one occurrence per run, with
# strace's fault injection, and checks what the tool makes of it. Every call
# from the tool's first own one on (opening its image, or asking whether
# standard error is a terminal) is failed in turn: open, fstat, fcntl, lseek,
# read and pread, write, ioctl, readlink, close, and memory: mmap and munmap fail with
# ENOMEM, and brk is answered as the kernel answers a refusal, with the old
# break. The dynamic loader's calls and the C library's start-up come before
# and are left alone. Each faulty run must:
# - end by itself, never by a signal;
# - give status 0 only with the sound run's exact listing and diagnostics
#   (a failed write to standard error may lose its own line and nothing else);
# - otherwise write a line on standard error, with standard output a prefix
#   of the sound listing, or end exactly as the sound run did;
# - when a read of the image failed, end in status 9 with the read error's
#   line, or exactly as the sound run did;
# - when the close of standard output failed after a sound listing, end in
#   status 8.
# Runs are made with a fixed address layout (setarch -R, taken once for the
# whole script, whose children inherit it), so that the break the kernel
# would answer a refusal with is the one the trace shows. A failed call
# costs two processes (strace and the program) and those of its checks,
# which read with the shell's own commands where they can: about 7 for
# tolvane, 11 for the scan.
# With --scan the program is tolvane-scan, whose CASE is a folder it scans
# with -o into a folder of listings and --fixed into a folder of copies
# (reading names, making folders, writing, renaming and removing files are
# failed too), and each faulty run must instead:
# - end by itself, never by a signal;
# - end exactly as the sound run did, or with status 1 or 2, never 0;
# - say what the sound run said of every image, but of an image whose
#   reading failed (its status 9 line and note) or whose opening failed (its
#   status 2 line); an image goes unsaid only when the scan reports it could
#   not reach its operand, read a folder or an archive, find memory or write
#   standard output;
# - leave no listing but the sound run's, byte for byte (of an image said
#   anew, what tolvane lists of it then: the start of the sound listing), no
#   copy but the sound run's, byte for byte, and no file of its own in
#   either folder (a copy's lines may go unsaid with the copy);
# - change no image (checked once all its runs are done).
# TOLVANE_FAULTS_SCAN_OPTIONS, words of options, go before the scan's own
# (--hashes --dat FILE, say); its lines may then go unsaid where the scan
# says it could not hash an image or read its catalogue.
# Needs: strace.
# Usage: tools/inject-faults.sh [--only CALL,...] [--always CALL:FAULT]... [--scan] PROGRAM CASE...
#   A CASE is an image path (a missing one too), or --no-argument; --only
#   fails those calls alone (read, say, for images of many entries).
set -euo pipefail
# The fixed address layout, once: the script again under setarch -R.
if [ -z "${TOLVANE_FAULTS_LAYOUT:-}" ]; then
  TOLVANE_FAULTS_LAYOUT=fixed exec setarch -R "$BASH" "$0" "$@"
fi
calls=openat,newfstatat,fstat,fcntl,lseek,read,pread64,write,ioctl,readlink,close,mmap,munmap,brk,getdents64
calls=$calls,mkdir,mkdirat,renameat,renameat2,linkat,unlinkat
failed_calls=$calls
if [ "${1:-}" = --only ]; then
  failed_calls=${2:?--only needs a list of calls}
  shift 2
fi
# --always CALL:FAULT (repeatable) tampers with every CALL of every run, the
# sound one too, as a file system without that call would answer: the calls
# that stand in for it are then the ones failed in turn.
# strace tampers only with the calls it traces: each run traces them too.
always=() always_traced=
while [ "${1:-}" = --always ]; do
  always+=(-e "inject=${2:?--always needs CALL:FAULT}")
  always_traced=$always_traced,${2%%:*}
  failed_calls=$(tr , '\n' <<<"$failed_calls" | grep -vx "${2%%:*}" | paste -sd, -)
  shift 2
done
scan=
if [ "${1:-}" = --scan ]; then
  scan=1
  shift
fi
[ $# -ge 2 ] || { echo "usage: $0 [--only CALL,...] [--always CALL:FAULT]... [--scan] PROGRAM CASE..." >&2; exit 2; }
tool=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the tool on the case's arguments under strace: strace options... ->
# the tool's status in $ran_status; its streams in $work/out and $work/err.
run() {
  local status=0
  [ -z "$scan" ] || rm -rf "$work/listings" "$work/fixed"
  strace -qq "${always[@]}" "$@" "$tool" "${arguments[@]}" >"$work/out" 2>"$work/err" </dev/null ||
    status=$?
  # strace's own warnings (a return value it says it would clip for 32-bit
  # programs) are no part of the tool's standard error.
  local error
  IFS= read -r -d '' error <"$work/err" || true
  case $error in
    strace:* | *$'\n'strace:*) grep -v '^strace: ' "$work/err" >"$work/both" || true; mv "$work/both" "$work/err" ;;
  esac
  ran_status=$status
}

# The lines of the files named (standard input without one), each note on a
# header or a cut side without the cure it offers or denies at its end.
cureless() {
  sed -e 's/, --fixed makes a copy without it$//' \
    -e 's/, and its copy without it still needs attention$//' \
    -e 's/: --fixed makes a copy padded with zeros to whole sides$//' \
    -e 's/: its copy padded with zeros to whole sides still needs attention$//' "$@"
}

# The checks read what they compare with the shell's own commands where one
# does it (a file's lines, its last line, a pattern in it), so that a failed
# call costs few processes beside its run.

# Whether file $1 is the start of file $2, or all of it: cmp says where the
# shorter ends.
starts() {
  local said
  said=$(cmp -- "$1" "$2" 2>&1) && return 0
  [[ $said == *"EOF on $1 after byte "* || $said == *"EOF on $1 which is empty" ]]
}

# The lines of file $1, in the array `lines`; its last in `last`.
lines_of() {
  mapfile -t lines <"$1"
  last=
  [ "${#lines[@]}" = 0 ] || last=${lines[-1]}
}

# The lines of $work/diff that begin with "$1 ", without it, in the array
# `changed`.
changed_lines() {
  local line
  changed=()
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line == "$1 "* ]] && changed+=("${line:2}")
  done <"$work/diff"
  return 0
}

# Fails unless the scan's faulty run said, left and changed only what it
# may (see the head of this file); $1 says which run it was.
check_scan() {
  local what=$1 line path listing below said errors
  local -a added
  # A run that made no folder of listings or of copies left an empty one.
  [ -d "$work/listings" ] || mkdir "$work/listings"
  [ -d "$work/fixed" ] || mkdir "$work/fixed"
  # A copy is the sound run's or none.
  said=$(diff -rq "$work/sound-fixed" "$work/fixed" 2>&1) || true
  while IFS= read -r line; do
    case $line in "" | "Only in $work/sound-fixed"*) continue ;; esac
    echo "$line"
    echo "$what: a copy is not the sound run's (or a file of the scan's own is left)" >&2
    return 1
  done <<<"$said"
  diff "$work/sound.out" "$work/out" >"$work/diff" || true
  changed_lines ">"
  added=("${changed[@]}")
  # A listing is the sound run's, or, for an image said anew (it failed to
  # open or to read), what tolvane lists of it then: the start of it.
  while IFS= read -r line; do
    case $line in
      "Only in $work/sound-listings"*) continue ;;  # not written: trouble said so
      "Files $work/sound-listings/"*" differ") below=${line#"Files $work/sound-listings/"} ;;
      *) echo "$what: in the listings (a file of the scan's own?): $line" >&2; return 1 ;;
    esac
    below=${below%% and "$work/listings/"*}
    listing=$work/listings/$below
    said=
    for line in "${added[@]}"; do
      [[ $line == "$case/${below%.txt}: status "* ]] && said=1 && break
    done
    if [ -z "$said" ] || ! starts "$listing" "$work/sound-listings/$below"; then
      echo "$what: $below is not the sound run's listing" >&2
      return 1
    fi
  done < <(diff -rq "$work/sound-listings" "$work/listings" 2>&1)
  # Lines said anew: only a failed read's or a failed open's, and the
  # diagnostics before it, now with its status.
  for line in "${added[@]}"; do
    case $line in
      *": status 9: Can't read disk image '"*"': Input/output error") continue ;;
      *": note: reading failed: the medium is at fault, not the image; copy it off and scan the copy") continue ;;
      *": status 2: Can't open disk image '"*"'") continue ;;
      # A note on a header or a cut side whose copy fared otherwise than in
      # the sound run (not made, or not opened to be checked): it offers
      # --fixed's cure, or says the copy still needs attention, in turn.
      *"copy without it"|*"copy without it still needs attention"|*"zeros to whole sides"|*"zeros to whole sides still needs attention")
        cureless "$work/sound.out" | grep -qxF -- "$(printf '%s\n' "$line" | cureless)" && continue ;;
      *": status "[29]": "*)
        path=${line%%: status *}
        grep -F -- "$path: status " "$work/sound.out" | grep -qF -- ": ${line#*: status ?: }" && continue ;;
    esac
    echo "$what: said $line" >&2
    return 1
  done
  # Lines of the sound run unsaid: those of an image said anew, or of what
  # the scan reported it could not do.
  IFS= read -r -d '' errors <"$work/err" || true
  [[ $errors =~ cannot\ (access|read\ folder|read\ archive|go\ back\ up\ to\ folder|write\ standard\ output|open\ the\ null\ device|hash|read\ catalogue)|out\ of\ memory ]] &&
    return 0
  changed_lines "<"
  for line in "${changed[@]}"; do
    # A line escaped for what its text holds (a name on the disk) may be said
    # anew unescaped, its text now the failure's.
    path=${line%%: *}
    path=${path#\\}
    case $path in "$work/fixed/"*) continue ;; esac
    said=
    for below in "${added[@]}"; do
      [[ $below == "$path: "* || $below == "\\$path: "* ]] && said=1 && break
    done
    [ -n "$said" ] || { echo "$what: left unsaid: $line" >&2; return 1; }
  done
}

for case in "$@"; do
  arguments=()
  [ "$case" = --no-argument ] || arguments=("$case")
  if [ -n "$scan" ]; then
    read -r -a options <<<"${TOLVANE_FAULTS_SCAN_OPTIONS:-}"
    arguments=("${options[@]}" -o "$work/listings" --fixed "$work/fixed" "$case")
    (cd "$case" && find . -type f -exec sha256sum {} +) >"$work/images.sha256"
  fi
  run -o "$work/trace" -e trace="$calls"
  sound_status=$ran_status
  mv "$work/out" "$work/sound.out"
  mv "$work/err" "$work/sound.err"
  rm -rf "$work/sound-listings" "$work/sound-fixed"
  if [ -n "$scan" ]; then
    cp -r "$work/listings" "$work/sound-listings"
    cp -r "$work/fixed" "$work/sound-fixed"
  fi
  # One line per call from the tool's first own call on: the call, its
  # ordinal among the calls of that name, what to inject, and, for a write,
  # its descriptor. The tool's first call opens the image it was given, or
  # asks whether standard error is a terminal.
  awk -v image="\"$case\"" -v failed=",$failed_calls," '
    { name = substr($0, 1, index($0, "(") - 1) }
    name == "" || name == "exit_group" { next }
    { ordinal[name]++ }
    !started && (name == "ioctl" || name == "write" || name == "readlink" ||
                 ((name == "openat" || name == "newfstatat") && index($0, image)) ||
                 (name == "openat" && index($0, "\"/dev/null\""))) { started = 1 }
    started {
      if (name == "mmap" || name == "munmap") fault = "error=ENOMEM"
      # A refused brk answers the break as it was: what the last brk answered.
      else if (name == "brk") fault = last_break == "" ? "" : "retval=" last_break
      else fault = "error=EIO"
      split($0, argument, /[(,)]/)
      if (fault != "" && index(failed, "," name ",")) print name, ordinal[name], fault, argument[2]
    }
    name == "brk" { last_break = $NF }' "$work/trace" >"$work/calls"
  [ -s "$work/calls" ] || { echo "$case: no call of the tool traced" >&2; exit 1; }
  unchanged=0 reported=0
  while read -r name ordinal fault descriptor; do
    # strace takes the value to return in decimal.
    case $fault in retval=0x*) fault=retval=$((${fault#retval=})) ;; esac
    run -o /dev/null -e trace="$name$always_traced" -e inject="$name:$fault:when=$ordinal"
    status=$ran_status
    what="$case: $name #$ordinal failed ($fault)"
    [ "$status" -lt 128 ] || { echo "$what: ended by signal $((status - 128))" >&2; exit 1; }
    if [ -n "$scan" ] && [ "$descriptor" != 1 ]; then
      check_scan "$what" || { cat "$work/err" >&2; exit 1; }
    fi
    if [ "$status" = "$sound_status" ] && cmp -s "$work/out" "$work/sound.out"; then
      if cmp -s "$work/err" "$work/sound.err"; then
        echo "  $what: as the sound run"
        unchanged=$((unchanged + 1))
        continue
      fi
      # A failed write to standard error loses its own line, and only that.
      diff "$work/sound.err" "$work/err" >"$work/diff" || true
      changed_lines "<"
      lost=${#changed[@]}
      changed_lines ">"
      if [ "$name" = write ] && [ "$descriptor" = 2 ] && [ "$lost" = 1 ] && [ "${#changed[@]}" = 0 ]; then
        echo "  $what: as the sound run, less the line it was writing"
        unchanged=$((unchanged + 1))
        continue
      fi
    fi
    if [ -n "$scan" ]; then
      if [ "$status" != 1 ] && [ "$status" != 2 ]; then
        echo "$what: status $status, standard error:" >&2
        cat "$work/err" >&2
        exit 1
      fi
      # A failed write or close of standard output loses lines: trouble.
      if [ "$descriptor" = 1 ] && [ "$status" != 2 ]; then
        echo "$what: a failed write of standard output gave status $status" >&2
        exit 1
      fi
      lines_of "$work/err"
      echo "  $what: status $status: $last"
      reported=$((reported + 1))
      continue
    fi
    lines_of "$work/out"
    listed=${#lines[@]}
    if [ "$status" = 0 ] || [ ! -s "$work/err" ] || ! starts "$work/out" "$work/sound.out"; then
      echo "$what: status $status after $listed lines, standard error:" >&2
      cat "$work/err" >&2
      exit 1
    fi
    # A close of standard output that fails loses what it would have written.
    if [ "$name" = close ] && [ "$descriptor" = 1 ] && [ "$sound_status" = 0 ] && [ "$status" != 8 ]; then
      echo "$what: a failed close of standard output gave status $status" >&2
      exit 1
    fi
    if { [ "$name" = read ] || [ "$name" = pread64 ]; } && [ "$descriptor" = 3 ] && { [ "$status" != 9 ] ||
      { lines_of "$work/err" && [ "$last" != "$tool: Can't read disk image '$case': Input/output error" ]; }; }; then
      echo "$what: a failed read of the image gave status $status:" >&2
      cat "$work/err" >&2
      exit 1
    fi
    lines_of "$work/err"
    echo "  $what: status $status after $listed lines: $last"
    reported=$((reported + 1))
  done <"$work/calls"
  if [ -n "$scan" ] && ! (cd "$case" && sha256sum --quiet -c "$work/images.sha256") >/dev/null; then
    echo "$case: an image changed" >&2
    exit 1
  fi
  echo "$case (status $sound_status): $((unchanged + reported)) calls failed one at a time:" \
    "$reported ended otherwise, as each must, $unchanged ended as the sound run did"
done
