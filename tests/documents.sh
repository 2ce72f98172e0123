#!/usr/bin/env bash
# Runs what the README and the manual tell a user to run, as written, and
# checks what each prints: tolvane-scan on a folder, the recipes for images as
# they are published and the Makefile rule for a homebrew build.
#
#   tests/documents.sh TOOL SCAN MAKE_SHAPES SOURCE_DIR
#
# MAKE_SHAPES is tools/make_shapes.cpp built: it writes the images.
#
# The commands run as an ordinary user on read-only copies of images, as a
# collector's downloads often are: as root, as the user nobody (setpriv); as
# anyone else, as that user. The shell commands run in dash, bash, busybox sh
# and zsh, each also as the sh they start; a shell that is not installed is
# skipped with a message, unless TOLVANE_ALL_SHELLS=1 asks for all four.
# KEEP=1 keeps the work folder, to look at after a failure.
set -euo pipefail
[ $# = 4 ] || { echo "usage: $0 TOOL SCAN MAKE_SHAPES SOURCE_DIR" >&2; exit 2; }
tool=$(realpath "$1")
scan_tool=$(realpath "$2")
make_shapes=$(realpath "$3")
source_dir=$(realpath "$4")
demo=$source_dir/examples/demo.fds
command_of() { "$source_dir/tools/doc-command.sh" "$@"; }
fail() { printf '%s\n' "$@" >&2; exit 1; }

work=$(mktemp -d /tmp/tolvane-documents.XXXXXX)
trap '[ -n "${KEEP:-}" ] || { chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"; }' EXIT
chmod 755 "$work"

# The shells to try. Each runs as the user's shell and as sh: a folder of its
# own on PATH holds the tool and a link named sh to the shell.
shells=()
for shell in dash bash busybox zsh; do
  if command -v "$shell" >/dev/null; then
    shells+=("$shell")
  elif [ "${TOLVANE_ALL_SHELLS:-}" = 1 ]; then
    fail "$shell is not installed"
  else
    echo "skipped: $shell is not installed, so nothing runs in it"
  fi
done
for shell in "${shells[@]}"; do
  mkdir -p "$work/bin-$shell"
  cp "$tool" "$work/bin-$shell/tolvane"
  cp "$scan_tool" "$work/bin-$shell/tolvane-scan"
  ln -s "$(command -v "$shell")" "$work/bin-$shell/sh"
done
shell_words() { if [ "$1" = busybox ]; then echo "busybox sh"; else echo "$1"; fi; }

# Runs a command as an ordinary user in a folder, in one shell, with a home
# of its own: as_reader SHELL FOLDER COMMAND.
if [ "$(id -u)" = 0 ]; then
  echo "running the commands as the user nobody"
  become=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  reader_home=$work/home
  mkdir "$reader_home"
  chown nobody "$reader_home"
else
  echo "running the commands as $(id -un): not root, so not as another user"
  become=()
  reader_home=$work/home
  mkdir "$reader_home"
fi
as_reader() {
  local shell=$1 folder=$2 command=$3
  # shellcheck disable=SC2046  # "busybox sh" is two words
  (cd "$folder" && "${become[@]}" env -i HOME="$reader_home" LC_ALL=C.UTF-8 \
    PATH="$work/bin-$shell:/usr/bin:/bin" $(shell_words "$shell") -c "$command")
}

# --- The images --------------------------------------------------------------
# The game of the demo image in every shape published images take, and their
# near misses, as the fixture builder writes them (tools/make_shapes.cpp).
shapes=$work/shapes
mkdir "$shapes"
"$make_shapes" "$shapes"
images=$work/images
mkdir "$images"
cp "$shapes"/published/*.fds "$images/"
cmp -s "$images/whole.fds" "$demo" || fail "the fixture builder's game is not the demo image"
mkdir "$images/folder.fds"
mkfifo "$images/fifo.fds"
cp "$images/cut.fds" "$images/GAME.FDS"
# Sound images under names a shell could trip on, and one whose listing's
# name is one byte too long for the file system.
odd_names=(" spaced out.fds" "-leading dash.fds" "it's \"quoted\".fds" $'new\nline.fds'
  $'\xff\xfe not utf-8.fds' 'star*.fds' 'back\slash.fds')
for name in "${odd_names[@]}"; do cp "$demo" "$images/$name"; done
long=$(printf 'x%.0s' $(seq 251)).fds
cp "$demo" "$images/$long"
cp "$images/cut.fds" "$images/not an image.txt"

chmod 444 "$images"/*.fds "$images"/*.FDS "$images"/*.txt
chmod 555 "$images" "$images/folder.fds"
(cd "$images" && stat -c "%Y %h" . && LC_ALL=C ls -lA) >"$work/images.before"
(cd "$images" && find . -type f -exec sha256sum {} +) >"$work/images.sha256"
unchanged() {  # what: fails if anything in the images' folder changed
  (cd "$images" && stat -c "%Y %h" . && LC_ALL=C ls -lA) | cmp -s - "$work/images.before" ||
    fail "$1 changed the images' folder"
  (cd "$images" && sha256sum --quiet -c "$work/images.sha256") || fail "$1 changed an image"
}

# --- tolvane-scan, as the README gives it --------------------------------------
# For each image of the folder, in the order of names byte by byte, the lines
# tolvane's own status and diagnostics give when it needs attention (a status
# other than 0, a diagnostic, or nothing listed). The notes that follow them
# are the test suite's to check, and the README's sample below.
attention=0 checked=0
expected_scan() {
  local path status err line
  while IFS= read -r -d '' path; do
    checked=$((checked + 1))
    status=0
    err=$(cd "$images" && "$tool" "$path" 2>&1 >"$work/listing") || status=$?
    [ "$status" != 0 ] || [ -n "$err" ] || [ ! -s "$work/listing" ] || continue
    attention=$((attention + 1))
    [ -n "$err" ] || continue
    while IFS= read -r line; do
      printf '%s: status %s: %s\n' "$path" "$status" "${line#"$tool: "}"
    done <<<"$err"
  done < <(cd "$images" && find . -maxdepth 1 -iname '*.fds' ! -type d -print0 | LC_ALL=C sort -z)
}
expected_scan >"$work/scan.expected"
scan=$(command_of "$source_dir/README.md" scan)
keeping=$(command_of "$source_dir/README.md" scan-listings)
listings=$reader_home/fds-listings
for shell in "${shells[@]}"; do
  status=0
  as_reader "$shell" "$images" "$scan" >"$work/scan.out" 2>"$work/scan.err" || status=$?
  [ "$status" = 1 ] || fail "tolvane-scan in $shell: exit status $status" "$(cat "$work/scan.err")"
  grep -v ': note: ' "$work/scan.out" | cmp -s - "$work/scan.expected" ||
    fail "tolvane-scan in $shell does not give tolvane's statuses and diagnostics:" "$(cat "$work/scan.out")"
  # The count of each case is the test suite's to check.
  case $(cat "$work/scan.err") in
    "tolvane-scan: $attention of $checked images need attention: "*) ;;
    *) fail "tolvane-scan in $shell ends with:" "$(cat "$work/scan.err")" ;;
  esac
  unchanged "tolvane-scan in $shell"
  # Keeping the listings: one per image, tolvane's own, but for the name too
  # long for one more .txt, which is the scan's own trouble.
  rm -rf "$listings"
  status=0
  as_reader "$shell" "$images" "$keeping" >"$work/keep.out" 2>"$work/keep.err" || status=$?
  [ "$status" = 2 ] || fail "tolvane-scan -o in $shell: exit status $status" "$(cat "$work/keep.err")"
  cmp -s "$work/keep.out" "$work/scan.out" || fail "tolvane-scan -o in $shell says other things"
  [ "$(head -n 1 "$work/keep.err")" = "tolvane-scan: cannot write listing '$listings/$long.txt': File name too long" ] &&
    tail -n +2 "$work/keep.err" | cmp -s - "$work/scan.err" ||
    fail "tolvane-scan -o in $shell reports:" "$(cat "$work/keep.err")"
  written=$(find "$listings" -type f -printf . | wc -c)
  [ "$written" = $((checked - 1)) ] || fail "tolvane-scan -o in $shell wrote $written listings"
  "$tool" "$demo" | cmp -s - "$listings/whole.fds.txt" || fail "tolvane-scan -o in $shell: whole.fds.txt is not its listing"
  "$tool" "$demo" | cmp -s - "$listings/"$'\xff\xfe not utf-8.fds.txt' ||
    fail "tolvane-scan -o in $shell: the listing of a name that is not UTF-8 is wrong"
  unchanged "tolvane-scan -o in $shell"
done
# A folder it cannot read is its own trouble, and so is an archive it
# cannot open; it goes on with the rest.
mkdir -p "$work/locked/secret"
cp "$demo" "$work/locked/whole.fds"
chmod 000 "$work/locked/secret"
if [ -e "$shapes/archives/stored.zip" ]; then
  cp "$shapes/archives/stored.zip" "$work/locked/secret.zip"
  chmod 000 "$work/locked/secret.zip"
  expected_err=$(printf '%s\n' "tolvane-scan: cannot read folder './secret': Permission denied" \
    "tolvane-scan: cannot read archive './secret.zip': Permission denied")
else
  expected_err="tolvane-scan: cannot read folder './secret': Permission denied"
fi
status=0
said=$(as_reader dash "$work/locked" "$scan -v" 2>"$work/locked.err") || status=$?
chmod 755 "$work/locked/secret"
rm -f "$work/locked/secret.zip"
[ "$status" = 2 ] && [ "$said" = "./whole.fds: OK" ] &&
  [ "$(cat "$work/locked.err")" = "$expected_err" ] ||
  fail "tolvane-scan on an unreadable folder and archive: status $status, said" "$said" "$(cat "$work/locked.err")"
# In a folder with no image it says so, writes nothing and exits 1.
mkdir "$work/none"
rm -rf "$listings"
for command in "$scan" "$keeping"; do
  status=0
  said=$(as_reader dash "$work/none" "$command" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "$command, in a folder with no image: exit status $status"
  [ "$said" = "tolvane-scan: no image found in '.': an image is a file whose name ends in .fds, in a folder or in a .zip or .7z archive" ] ||
    fail "$command, in a folder with no image, said:" "$said"
done
[ ! -e "$listings" ] || fail "tolvane-scan -o made a folder for no listing"
rmdir "$work/none"
echo "tolvane-scan: in ${shells[*]}, names exactly the images needing attention with tolvane's words; -o writes each listing, nothing beside the images"

# --- The demo listing in the manual ----------------------------------------------
[ "$(command_of "$source_dir/doc/tolvane.1" demo-listing)" = "$("$tool" "$demo")" ] ||
  fail "the manual's listing of the demo image is not what the tool lists"
echo "the manual's listing of the demo image is the tool's"

# --- The scan's sample in the README ---------------------------------------------
sample=$work/sample
mkdir "$sample"
cp -p "$images/whole.fds" "$images/cut.fds" "$images/headered.fds" "$images/licence.fds" \
  "$images/empty.fds" "$sample/"
said=$(as_reader dash "$sample" "$scan" 2>"$work/sample.err") && fail "tolvane-scan passes the sample folder"
[ "$said" = "$(command_of "$source_dir/README.md" scan-output)" ] ||
  fail "the README's sample of tolvane-scan is not what it says:" "$said"
[ "$(cat "$work/sample.err")" = "$(command_of "$source_dir/README.md" scan-count)" ] ||
  fail "tolvane-scan ends the README's sample with:" "$(cat "$work/sample.err")"
# With -H and --fixed: the headered image listed past its header, and a copy
# of each image with a header or a side cut short, the same as one made by
# hand, listing whole; the sample itself unchanged.
fixing=$(command_of "$source_dir/README.md" scan-fixed)
(cd "$sample" && find . -type f -exec sha256sum {} +) >"$work/sample.sha256"
said=$(as_reader dash "$sample" "$fixing" 2>"$work/fixed.err") && fail "tolvane-scan -H --fixed passes the sample folder"
[ "$said" = "$(command_of "$source_dir/README.md" scan-fixed-output)" ] ||
  fail "the README's sample of tolvane-scan -H --fixed is not what it says:" "$said" "$(cat "$work/fixed.err")"
fixed=$reader_home/fds-fixed
[ "$(cd "$fixed" && LC_ALL=C ls)" = "$(printf '%s\n' cut.fds headered.fds)" ] ||
  fail "tolvane-scan --fixed made:" "$(ls -A "$fixed")"
{ cat "$sample/cut.fds"; head -c $((131000 - $(wc -c <"$sample/cut.fds"))) /dev/zero; } >"$work/cut-by-hand.fds"
cmp -s "$fixed/cut.fds" "$work/cut-by-hand.fds" || fail "the fixed copy of cut.fds is not the image padded"
tail -c +17 "$sample/headered.fds" >"$work/headered-by-hand.fds"
head -c $((131000 - $(wc -c <"$work/headered-by-hand.fds"))) /dev/zero >>"$work/headered-by-hand.fds"
cmp -s "$fixed/headered.fds" "$work/headered-by-hand.fds" ||
  fail "the fixed copy of headered.fds is not the image without its header, padded"
for copy in "$fixed"/*.fds; do
  "$tool" "$copy" 2>"$work/copy.err" | cmp -s - <("$tool" "$demo") && [ ! -s "$work/copy.err" ] ||
    fail "$copy does not list as the demo does"
done
(cd "$sample" && sha256sum --quiet -c "$work/sample.sha256") || fail "tolvane-scan --fixed changed an image"
echo "the README's samples of tolvane-scan are what it says, and its fixed copies are the images made whole"

# --- The recipes for images as they are published ------------------------------
# The demo cut short, with and without a header, and with bytes appended: each
# recipe, run by a reader on the read-only originals, must leave them as they
# were; the header test tells the headered one, the cut test tells the cut one
# from the appended one, and padding and stripping give back the demo. The
# manual gives the same commands.
recipes=$work/recipes
mkdir "$recipes"
cp -p "$images/cut.fds" "$recipes/image.fds"
cp -p "$images/headered.fds" "$images/appended.fds" "$recipes/"
chmod 777 "$recipes"
manual_text=$(sed 's/\\-/-/g; s/\\(aq/'"'"'/g; s/\\e/\\/g' "$source_dir/doc/tolvane.1")
recipe() {  # name [image]: runs that recipe as dash runs it, on image.fds or the one named
  local command
  command=$(command_of "$source_dir/README.md" "$1")
  grep -qF -- "$command" <<<"$manual_text" || fail "the manual does not give the recipe: $command"
  as_reader dash "$recipes" "${command//image.fds/${2:-image.fds}}"
}
[ "$(recipe tell-header headered.fds | head -n 1)" = "0000000   F   D   S 032" ] ||
  fail "the header test does not tell a headered image"
[ "$(recipe tell-header | head -n 1)" = "0000000 001   *   N   I" ] ||
  fail "the header test takes a bare image for a headered one"
[ "$(recipe tell-cut)" = "$(printf '%s\n' '0000000 001   *   N   I   N   T   E   N   D   O   -   H   V   C   *' '0000017')" ] ||
  fail "the cut test does not tell a side cut short"
! recipe tell-cut appended.fds | grep -q '001   \*   N   I' || fail "the cut test takes appended bytes for a cut side"
recipe pad
recipe strip
cmp "$recipes/padded.fds" "$demo" || fail "padding a cut image does not give the whole image"
cmp "$recipes/bare.fds" "$demo" || fail "stripping a headered image does not give the bare image"
unchanged "the recipes"
(cd "$recipes" && cmp image.fds "$images/cut.fds" && cmp headered.fds "$images/headered.fds") ||
  fail "a recipe changed its input"
echo "the recipes: run by a reader on read-only originals, they tell a header, a cut and appended bytes apart and give back the demo"

# --- The Makefile rule of a homebrew build ---------------------------------------
# The rule as the README gives it, in a build folder of its own, with the
# demo's listing as the one expected: the demo passes; cut 5 bytes short, it
# fails and says which checks failed and that 5 bytes are missing; with one
# block code flipped, it fails with the diagnostic; a disk with the
# licence-screen trick passes with the two lines for it, and the sound demo
# fails with them. make clean removes the rule's files.
if ! command -v make >/dev/null; then
  echo "skipped: make is not installed, so the Makefile rule is not run"
  exit 0
fi
build=$work/build
mkdir "$build"
command_of "$source_dir/README.md" makefile >"$build/Makefile"
chmod 777 "$build"
"$tool" "$demo" >"$build/game.expected"
make_check() {  # image [make arguments]: the rule's exit status on that image as game.fds
  cp "$1" "$build/game.fds"
  chmod 666 "$build/game.fds"
  shift
  local quoted=
  [ $# = 0 ] || quoted=$(printf "'%s' " "$@")
  as_reader dash "$build" "make -s check-disk $quoted" >"$work/make.out" 2>&1
}
said() { grep -qxF -- "$1" "$work/make.out" || fail "the Makefile rule does not say: $1" "$(cat "$work/make.out")"; }
make_check "$demo" || fail "the Makefile rule fails the sound demo:" "$(cat "$work/make.out")"
[ ! -s "$work/make.out" ] || fail "the Makefile rule says something of the sound demo:" "$(cat "$work/make.out")"
head -c $((131000 - 5)) "$demo" >"$work/five-short.fds"
! make_check "$work/five-short.fds" || fail "the Makefile rule passes the demo 5 bytes short"
said "game.fds: diagnostics, where none was expected:"
said "game.fds: 65495 excessive bytes"
said "game.fds: the listing is not game.expected:"
said "game.fds: the last side is cut short, 5 bytes missing, none of them a file's: --fixed makes a copy padded with zeros to whole sides"
grep -q 'status' "$work/make.out" && fail "the Makefile rule blames the status of a cut disk:" "$(cat "$work/make.out")"
! make_check "$shapes/second-side.fds" || fail "the Makefile rule passes a flipped block code"
said "game.fds: status 5, expected 0"
said "game.fds: Invalid file number header"
# The licence-screen trick: its listing is the demo's with side B announcing
# four files and no closing separator.
trick=(STATUS=6 'DIAGNOSTIC=Invalid file header $$00')
"$tool" "$demo" | sed 's/Side B  Files 3/Side B  Files 4/; $d' >"$build/game.expected"
make_check "$images/licence.fds" "${trick[@]}" ||
  fail "the Makefile rule fails the licence-screen trick:" "$(cat "$work/make.out")"
! make_check "$images/ff-filled.fds" "${trick[@]}" || fail "the Makefile rule passes \$FF for \$00"
said 'game.fds: diagnostics, where Invalid file header $00 was expected:'
said 'game.fds: Invalid file header $FF'
! make_check "$demo" "${trick[@]}" || fail "the Makefile rule, set for the trick, passes the demo"
! make_check "$images/licence.fds" || fail "the Makefile rule passes the licence-screen trick unasked"
# A disk in a folder of the build's, with two diagnostics: each on a line of
# its own, and the notes named after the disk.
mkdir "$build/out"
chmod 777 "$build/out"
cp "$images/licence-appended.fds" "$build/out/game.fds"
"$tool" "$build/out/game.fds" >"$build/out/game.expected" 2>/dev/null || true
as_reader dash "$build" "make -s check-disk DISK=out/game.fds EXPECTED=out/game.expected STATUS=6" \
  >"$work/make.out" 2>&1 && fail "the Makefile rule passes a disk with two diagnostics for one"
said 'out/game.fds: diagnostics, where none was expected:'
said 'out/game.fds: 41 excessive bytes'
said 'out/game.fds: Invalid file header $00'
said 'out/game.fds: 41 bytes appended after the last side: no side is missing, list it as it is'
as_reader dash "$build" "make -s clean DISK=out/game.fds EXPECTED=out/game.expected" ||
  fail "make clean fails on a disk in a folder"
[ "$(cd "$build/out" && LC_ALL=C ls)" = "$(printf '%s\n' game.expected game.fds)" ] ||
  fail "make clean leaves in the disk's folder:" "$(ls "$build/out")"
rm -r "$build/out"
# make clean takes the rule's files away, and only those.
as_reader dash "$build" "make -s clean" || fail "make clean fails"
[ "$(cd "$build" && LC_ALL=C ls)" = "$(printf '%s\n' Makefile game.expected game.fds)" ] ||
  fail "make clean leaves:" "$(ls "$build")"
# The one-line form: the sound demo passes in silence; cut short, it fails
# and says why.
line=$(command_of "$source_dir/README.md" homebrew-check)
"$tool" "$demo" >"$build/game.expected"
cp "$demo" "$build/game.fds"
said=$(as_reader dash "$build" "$line" 2>&1) || fail "the shell line fails the sound demo:" "$said"
[ -z "$said" ] || fail "the shell line says something of the sound demo:" "$said"
cp "$work/five-short.fds" "$build/game.fds"
said=$(as_reader dash "$build" "$line" 2>&1) && fail "the shell line passes the demo 5 bytes short"
grep -qF "./game.fds: note: the last side is cut short, 5 bytes missing, none of them a file's" <<<"$said" ||
  fail "the shell line does not say why it fails:" "$said"
echo "the Makefile rule and its shell line: the demo passes; a cut or a flipped block fails, saying which check and how many bytes; the licence-screen trick passes only when asked; make clean cleans"
