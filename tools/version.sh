#!/bin/sh
# Prints the project's version: the VERSION of project() in CMakeLists.txt,
# the one place it is written. For the scripts that name files by it.
# Usage: tools/version.sh
set -eu
version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' "$(dirname "$0")/../CMakeLists.txt")
[ -n "$version" ] || { echo "version.sh: no VERSION in CMakeLists.txt's project()" >&2; exit 1; }
echo "$version"
