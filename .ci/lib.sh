# What the stages share: each stage (.ci/stages/NAME.sh) sources this file
# first. It runs the stage from the project's root with errors fatal, removes
# the stage's temporary folders on any exit, and holds the helpers that more
# than one stage uses.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

# Warnings are errors in every build configured here (CMakeLists.txt gives
# CMAKE_COMPILE_WARNING_AS_ERROR its default from the environment).
export CMAKE_COMPILE_WARNING_AS_ERROR=ON
# The test of the README's and the manual's commands runs them in all four
# shells it knows (dash, bash, busybox sh, zsh): none may be skipped here.
export TOLVANE_ALL_SHELLS=1
export DEBIAN_FRONTEND=noninteractive
version=$(tools/version.sh)

# CI's caches, kept on this machine between runs: zig's builds for a target,
# and ccache's compilations. Where a machine keeps them, a run builds only
# what changed; a fresh machine fills them as it goes, and the stages that
# build the same sources with the same flags share what the first built.
if [ "$(id -u)" = 0 ]; then
  caches=/var/cache/tolvane-ci
else
  caches=${XDG_CACHE_HOME:-$HOME/.cache}/tolvane-ci
fi
# Every build CMake configures here compiles through ccache (CMake reads
# these variables from the environment); zig's builds leave it out, as zig
# caches its own (tools/build-macos.sh, tools/build-web.sh).
# Entries are keyed by the compiler's bytes and by paths relative to the
# clone, so that the bare Debian roots' builds share them (bare-debian.sh).
if command -v ccache >/dev/null; then
  export CCACHE_DIR=$caches/ccache CCACHE_BASEDIR=$root CCACHE_COMPILERCHECK=content \
    CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  mkdir -p "$CCACHE_DIR"
fi
# The scan's libraries built from Debian's sources for each target that
# Debian has no packages of them for (tools/build-libraries.sh), and
# those sources: built once, by version.
export TOLVANE_LIBRARIES=$caches/libraries TOLVANE_LIBRARY_SOURCES=$caches/library-sources
mkdir -p "$TOLVANE_LIBRARIES" "$TOLVANE_LIBRARY_SOURCES"
zig_cache() {
  export ZIG_GLOBAL_CACHE_DIR=$caches/zig
  mkdir -p "$ZIG_GLOBAL_CACHE_DIR"
}

# Temporary folders, removed on any exit, a failing stage's too; a bare root
# is unmounted first.
temporary=()
bare= overlay=
leave() {
  if [ -n "$bare" ]; then
    umount "$bare$caches" 2>/dev/null || true
    umount -R "$bare/dev" 2>/dev/null || true
    umount "$bare/proc" 2>/dev/null || true
  fi
  [ -z "$overlay" ] || umount "$overlay" 2>/dev/null || true
  local folder
  for folder in "${temporary[@]}"; do rm -rf --one-file-system "$folder"; done
}
trap leave EXIT
trap 'exit 1' INT TERM
scratch() {  # variable [template]: a new temporary folder, its path in the variable
  local -n folder=$1
  folder=$(mktemp -d "${2:-/tmp/tolvane-ci.XXXXXX}")
  temporary+=("$folder")
}

# Stops a process and every process under it (a background job's builds).
stop_tree() {  # pid
  local child
  for child in $(pgrep -P "$1"); do stop_tree "$child"; done
  kill -TERM "$1" 2>/dev/null || true
}

# A stage that changes the system itself stops, unless run as root.
needs_root() {  # why
  [ "$(id -u)" = 0 ] || { echo ".ci/run: this stage needs root: it $1" >&2; exit 1; }
}

# The command named $1 in the README or in CONTRIBUTING.md, as written,
# found by its marker.
readme_command() {
  "$root/tools/doc-command.sh" "$root/README.md" "$1" 2>/dev/null ||
    "$root/tools/doc-command.sh" "$root/CONTRIBUTING.md" "$1"
}
# On a bare root (bare-debian.sh), the commands of the root's block have
# run in this clone before its stages, as a user runs them: a stage there
# takes those named in TOLVANE_CI_RAN as run, and goes on to check what they
# made.
readme() {  # name: runs that command here
  local command
  command=$(readme_command "$1")
  if [[ " ${TOLVANE_CI_RAN:-} " == *" $1 "* ]]; then
    echo "+ (run on this root before its stages) $command"
    return 0
  fi
  echo "+ $command"
  eval "$command"
}

# Builds the tool alone, optimised as a user builds it, in a folder of the
# calling stage's own; prints its path.
host_tool() {  # folder
  cmake -S . -B "$1" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$1" -j2 --target tolvane >/dev/null
  echo "$1/tolvane"
}

# Fails unless hardening-check finds Debian's five hardening features.
hardened() { tools/check-hardened.sh "$@"; }

# The binaries a release packs for a CPU are the ones its suite tested: the
# release's configuration of the programs, built here in a folder of its own,
# gives the tested binaries byte for byte once both are stripped.
released_as_tested() {  # tested-build-folder folder strip-prefix [cmake arguments...]
  local tested=$1 folder=$2 prefix=$3 program
  shift 3
  cmake -S . -B "$folder" -DBUILD_TESTING=OFF -DTOLVANE_STATIC=ON "$@" >/dev/null
  cmake --build "$folder" -j2 --target tolvane tolvane-scan >/dev/null
  for program in tolvane tolvane-scan; do
    "${prefix}strip" --strip-unneeded --remove-section=.comment -o "$folder/tested" "$tested/$program"
    "${prefix}strip" --strip-unneeded --remove-section=.comment -o "$folder/released" "$folder/$program"
    cmp "$folder/tested" "$folder/released"
    echo "$tested/$program: the release's build of it is the same binary"
  done
}
