#!/usr/bin/env bash
# The stage faults: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
tool=$(host_tool build-faults)
cmake --build build-faults --target tolvane-scan tolvane_make_shapes >/dev/null
scratch shapes
build-faults/tools/tolvane_make_shapes "$shapes"
# A tree deeper than the folders the walk holds open, an image at its
# bottom and one after it at its top: the walk comes back up through "..".
mkdir -p "$shapes/deep/l/l/l/l/l/l/l/l/l/l/l/l"
cp "$shapes/published/headered.fds" "$shapes/deep/l/l/l/l/l/l/l/l/l/l/l/l/x.fds"
cp "$shapes/published/cut.fds" "$shapes/deep/z.fds"
# Archives, each of its kind: a deflated zip, a stored one with a folder
# inside, a 7z of two images; the library's reads of them fail one at a time.
mkdir "$shapes/some-archives"
cp "$shapes/archives/cut.fds.zip" "$shapes/archives/stored.zip" "$shapes/archives/two.7z" \
  "$shapes/some-archives/"
mkdir "$shapes/hashed"
cp "$shapes/published/whole.fds" "$shapes/published/headered.fds" "$shapes/archives/cut.fds.zip" \
  "$shapes/hashed/"
for _ in 1 2 3 4 5; do cat "$shapes/published/whole.fds"; done >"$shapes/hashed/long.fds"
# (Status 1: two of them need attention.)
build-faults/tolvane-scan --hashes "$shapes/hashed" >"$shapes/hashed.lines" 2>/dev/null || [ $? = 1 ]
# A game an image, of its disk's hashes (the first of a line's).
awk '/: disk size / { delete value; for (i = 1; i <= NF; ++i) if (!($i in value)) value[$i] = $(i + 1)
         name = $1; sub(/:$/, "", name); sub(/.*\//, "", name)
         printf "game ( name \"%s\" rom ( name \"%s\" size %s crc %s sha1 %s ) )\n", name, name,
           value["size"], value["crc32"], value["sha1"] }' "$shapes/hashed.lines" >"$shapes/hashed.dat"
# Every call on the game and the ways a run can start; the reads and the
# writes alone on the images of many entries, each entry a read of its own,
# whose listings fill several of stdio's buffers.
{
  tools/inject-faults.sh "$tool" examples/demo.fds "$shapes/appended.fds" \
    "$shapes/second-side.fds" --no-argument "$shapes/missing.fds" &&
    tools/inject-faults.sh --only pread64,write "$tool" "$shapes/many-empty.fds" "$shapes/many-small.fds" &&
    tools/inject-faults.sh --scan build-faults/tolvane-scan "$shapes/published" "$shapes/deep" \
      "$shapes/some-archives" &&
    # A file system with no rename that refuses to replace: a link stands
    # in; and one that takes no links either (FAT): a copy made new.
    tools/inject-faults.sh --always renameat2:error=EINVAL --scan build-faults/tolvane-scan \
      "$shapes/published" &&
    tools/inject-faults.sh --always renameat2:error=EINVAL --always linkat:error=EPERM \
      --scan build-faults/tolvane-scan "$shapes/published" &&
    # Hashed and identified in a catalogue of them: an image, one with a
    # header, one longer than the scan's window, an archive's entry; every
    # read of theirs and of the catalogue's failed in turn.
    TOLVANE_FAULTS_SCAN_OPTIONS="--hashes --dat $shapes/hashed.dat" tools/inject-faults.sh \
      --scan build-faults/tolvane-scan "$shapes/hashed"
} >build-faults/faults.log || { cat build-faults/faults.log; exit 1; }
cat build-faults/faults.log
