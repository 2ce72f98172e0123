#!/usr/bin/env bash
# The stage release: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
zig_cache  # the web page's programs are built with zig
readme release
# Reproducible: the same commit released again from another clone, in
# another folder, gives the same sums. No SOURCE_DATE_EPOCH: the build
# takes its time from the changelog. Nor ccache: each object compiled anew,
# so that a path or a time that finds its way into one shows. It is made
# while the first release is checked. (On a bare root too, where the first
# was the root's own run of the command: this one is the stage's.)
scratch again /tmp/tolvane-again.XXXXXX
git clone -q "$root" "$again/tolvane"
(cd "$again/tolvane" &&
  unset SOURCE_DATE_EPOCH CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER TOLVANE_CI_RAN &&
  readme release >"$again/release.log" 2>&1) &
again_made=$!
tools/check-release.sh "$(host_tool build-release-host)" || { stop_tree "$again_made"; wait; exit 1; }
wait "$again_made" || { tail -n 40 "$again/release.log"; exit 1; }
diff dist/SHA256SUMS "$again/tolvane/dist/SHA256SUMS" ||
  { echo "the release differs between two clones of one commit" >&2; exit 1; }
cat dist/SHA256SUMS
echo "the release is the same from another clone"
