#!/usr/bin/env bash
# Writes the source tarball of a release, FOLDER/tolvane-VERSION.tar.gz: the
# tree of this clone's commit (HEAD, the tag's when a release is made) as
# git archive gives it, under tolvane-VERSION/, without debian/ (a Debian
# packager adds their own beside it, as the format 3.0 (quilt) wants), and
# gzip without a name or a time of its own, so that two clones of one commit
# give the same bytes. Changes in the working tree are not in it: commit
# them first. Prints the tarball's path.
# Usage: tools/source-tarball.sh FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:?usage: tools/source-tarball.sh FOLDER}
version=$(tools/version.sh)
mkdir -p "$folder"
tarball=$folder/tolvane-$version.tar.gz
git archive --format=tar --prefix="tolvane-$version/" HEAD -- . ':(exclude)debian' |
  gzip -9n >"$tarball"
echo "$tarball"
