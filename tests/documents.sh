#!/usr/bin/env bash
# Runs what the README and the manual tell a user to run, as written, and
# checks what each prints: the recipes for images as they are published, the
# folder loop and its parallel form, the manual's outcomes script and the
# Makefile rule for a homebrew build.
#
#   tests/documents.sh TOOL SOURCE_DIR
#
# The commands run as an ordinary user on read-only copies of images, as a
# collector's downloads often are: as root, as the user nobody (setpriv); as
# anyone else, as that user. The shell commands run in dash, bash, busybox sh
# and zsh, each also as the sh they start; a shell that is not installed is
# skipped with a message, unless TOLVANE_ALL_SHELLS=1 asks for all four.
# KEEP=1 keeps the work folder, to look at after a failure.
set -euo pipefail
[ $# = 2 ] || { echo "usage: $0 TOOL SOURCE_DIR" >&2; exit 2; }
tool=$(realpath "$1")
source_dir=$(realpath "$2")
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
# From the demo image: cut right after its last file (short of a whole second
# side), and each of the ways published images differ.
patch_byte() {  # file offset octal-byte: one byte replaced in place
  printf "\\$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
images=$work/images
mkdir "$images"
cut=$(od -An -v -tu1 -w1 "$demo" | awk '$1 != 0 {last = NR} END {print last}')
head -c "$cut" "$demo" >"$images/cut.fds"
{ printf 'FDS\032\002'; head -c 11 /dev/zero; cat "$images/cut.fds"; } >"$images/headered.fds"
{ printf 'FDS\032\001'; head -c 11 /dev/zero; head -c 40000 "$demo"; } >"$images/short-headered.fds"
{ cat "$demo"; printf 'appended by a dumping tool, 41 bytes long'; } >"$images/appended.fds"
cp "$demo" "$images/whole.fds"
cp "$demo" "$images/damaged.fds"
patch_byte "$images/damaged.fds" 0 000
# Side A announces 3 of its 4 files: the fourth is hidden, and the disk lists.
cp "$demo" "$images/hides.fds"
patch_byte "$images/hides.fds" 57 003
# Side B announces one file more than it holds (the licence-screen trick).
cp "$demo" "$images/licence.fds"
patch_byte "$images/licence.fds" 65557 004
# The same, with the rest of side B filled with 0xFF instead of zeros.
{ head -c "$cut" "$demo"; head -c $((131000 - cut)) /dev/zero | tr '\000' '\377'; } >"$images/ff-filled.fds"
patch_byte "$images/ff-filled.fds" 65557 004
: >"$images/empty.fds"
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

# --- The folder loop and its parallel form -------------------------------------
# Each image that needs attention, named with its status and each diagnostic
# line, by the tool in the folder the shell under test runs from.
expected_loop() {
  local program=$work/bin-$1/tolvane
  printf '%s\n' \
    "./GAME.FDS: status 0: $program: $((cut - 65500)) excessive bytes" \
    "./appended.fds: status 0: $program: 41 excessive bytes" \
    "./cut.fds: status 0: $program: $((cut - 65500)) excessive bytes" \
    "./damaged.fds: status 4: $program: Invalid disk header" \
    "./empty.fds: status 0: nothing listed" \
    "./ff-filled.fds: status 6: $program: Invalid file header \$FF" \
    "./fifo.fds: status 2: $program: Can't open disk image './fifo.fds'" \
    "./folder.fds: status 2: $program: Can't open disk image './folder.fds'" \
    "./headered.fds: status 4: $program: $((cut - 65500 + 16)) excessive bytes" \
    "./headered.fds: status 4: $program: Invalid disk header" \
    "./licence.fds: status 6: $program: Invalid file header \$00" \
    "./short-headered.fds: status 0: $program: 40016 excessive bytes" \
    "./$long: cannot write $reader_home/fds-listings/$long.txt" | LC_ALL=C sort
}
for form in folder-loop parallel-loop; do
  loop=$(command_of "$source_dir/README.md" "$form")
  for shell in "${shells[@]}"; do
    rm -rf "$reader_home/fds-listings"
    said=$(as_reader "$shell" "$images" "$loop" 2>"$work/loop.err") ||
      fail "$form in $shell: exit status $?" "$(cat "$work/loop.err")"
    [ ! -s "$work/loop.err" ] || fail "$form in $shell wrote to standard error:" "$(cat "$work/loop.err")"
    # Lines, sorted: the order of find, and of the parallel runs, is the file system's.
    [ "$(LC_ALL=C sort <<<"$said")" = "$(expected_loop "$shell")" ] ||
      fail "$form in $shell named the wrong images:" "$said"
    # Every image, the sound ones too, has its listing there; the too long one not.
    listings=$reader_home/fds-listings
    written=$(find "$listings" -type f -printf . | wc -c)
    [ "$written" = $((${#odd_names[@]} + 13)) ] || fail "$form in $shell wrote $written listings"
    "$tool" "$demo" | cmp -s - "$listings/whole.fds.txt" || fail "$form in $shell: whole.fds.txt is not its listing"
    "$tool" "$demo" | cmp -s - "$listings/"$'\xff\xfe not utf-8.fds.txt' ||
      fail "$form in $shell: the listing of a name that is not UTF-8 is wrong"
    unchanged "$form in $shell"
  done
  # In a folder with no image it does nothing at all.
  mkdir "$work/none"
  for shell in "${shells[@]}"; do
    rm -rf "$reader_home/fds-listings"
    said=$(as_reader "$shell" "$work/none" "$loop" 2>&1)
    [ -z "$said" ] || fail "$form in $shell, in a folder with no image, said:" "$said"
    [ -z "$(ls "$reader_home/fds-listings")" ] || fail "$form in $shell wrote a listing of no image"
  done
  rmdir "$work/none"
  echo "$form: in ${shells[*]}, names exactly the images needing attention; writes nothing beside them"
done

# --- The manual's outcomes script --------------------------------------------
outcomes=$(command_of "$source_dir/doc/tolvane.1" outcomes)
expected_outcomes=$(printf '%s\n' \
  "./ spaced out.fds: every side listed" \
  "./-leading dash.fds: every side listed" \
  "./GAME.FDS: not whole sides: a side cut short is not listed" \
  "./appended.fds: bytes appended after the last side: every side listed" \
  "./back\\slash.fds: every side listed" \
  "./cut.fds: not whole sides: a side cut short is not listed" \
  "./damaged.fds: a side header is damaged" \
  "./empty.fds: an empty file: no side" \
  "./ff-filled.fds: a file announced but not there, or damage" \
  "./fifo.fds: not a readable image file" \
  "./folder.fds: not a readable image file" \
  "./headered.fds: not a bare image: a header in front" \
  "./hides.fds: every side listed" \
  "./it's \"quoted\".fds: every side listed" \
  "./licence.fds: a file announced but not there, or damage" \
  "./short-headered.fds: not a bare image: a header in front" \
  "./star*.fds: every side listed" \
  "./whole.fds: every side listed" \
  "./$long: every side listed" \
  "./new" "line.fds: every side listed" \
  "./"$'\xff\xfe not utf-8.fds: every side listed' | LC_ALL=C sort)
for shell in "${shells[@]}"; do
  said=$(as_reader "$shell" "$images" "$outcomes" 2>"$work/outcomes.err") ||
    fail "the manual's outcomes script in $shell: exit status $?" "$(cat "$work/outcomes.err")"
  [ ! -s "$work/outcomes.err" ] ||
    fail "the manual's outcomes script in $shell wrote to standard error:" "$(cat "$work/outcomes.err")"
  # Lines, sorted: the name with a line feed in it is said on two.
  said=$(LC_ALL=C sort <<<"$said")
  [ "$said" = "$expected_outcomes" ] || fail "the manual's outcomes script in $shell says:" "$said"
  unchanged "the manual's outcomes script in $shell"
done
echo "the manual's outcomes script: in ${shells[*]}, each image its own words, nothing on standard error"

# --- The loop's sample in the README -------------------------------------------
# Three images of the folder above, listed by the tool installed under
# /usr/local, as the README shows them (sorted: the order is find's).
sample=$work/sample
mkdir "$sample"
cp -p "$images/cut.fds" "$images/headered.fds" "$images/empty.fds" "$sample/"
rm -rf "$reader_home/fds-listings"
said=$(as_reader dash "$sample" "$(command_of "$source_dir/README.md" folder-loop)" |
  sed "s|$work/bin-dash/tolvane|/usr/local/bin/tolvane|" | LC_ALL=C sort)
[ "$said" = "$(command_of "$source_dir/README.md" folder-loop-output | LC_ALL=C sort)" ] ||
  fail "the README's sample of the folder loop is not what it says:" "$said"
echo "the README's sample of the folder loop is what the loop says"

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
# demo's listing as the one expected: the demo passes; cut short, or with one
# block code flipped, it fails; a disk with the licence-screen trick passes
# with the two lines for it, and the sound demo fails with them.
if ! command -v make >/dev/null; then
  echo "skipped: make is not installed, so the Makefile rule is not run"
  exit 0
fi
build=$work/build
mkdir "$build"
command_of "$source_dir/README.md" makefile >"$build/Makefile"
chmod 777 "$build"
"$tool" "$demo" >"$build/game.lst"
make_check() {  # image [make arguments]: the rule's exit status on that image as game.fds
  cp "$1" "$build/game.fds"
  chmod 666 "$build/game.fds"
  shift
  local quoted=
  [ $# = 0 ] || quoted=$(printf "'%s' " "$@")
  as_reader dash "$build" "make -s check-disk $quoted" >"$work/make.out" 2>&1
}
make_check "$demo" || fail "the Makefile rule fails the sound demo:" "$(cat "$work/make.out")"
! make_check "$images/cut.fds" || fail "the Makefile rule passes the demo cut short"
grep -qF "$((cut - 65500)) excessive bytes" "$work/make.out" || fail "the Makefile rule does not show the warning"
cp "$demo" "$work/flipped.fds"
patch_byte "$work/flipped.fds" 65556 003
! make_check "$work/flipped.fds" || fail "the Makefile rule passes a flipped block code"
# The licence-screen trick: its listing is the demo's with side B announcing
# four files and no closing separator.
trick=(STATUS=6 'DIAGNOSTIC=Invalid file header $$00')
"$tool" "$demo" | sed 's/Side B  Files 3/Side B  Files 4/; $d' >"$build/game.lst"
make_check "$images/licence.fds" "${trick[@]}" ||
  fail "the Makefile rule fails the licence-screen trick:" "$(cat "$work/make.out")"
! make_check "$images/ff-filled.fds" "${trick[@]}" || fail "the Makefile rule passes \$FF for \$00"
! make_check "$demo" "${trick[@]}" || fail "the Makefile rule, set for the trick, passes the demo"
! make_check "$images/licence.fds" || fail "the Makefile rule passes the licence-screen trick unasked"
# The shell line does the same as the rule.
line=$(command_of "$source_dir/README.md" homebrew-check)
"$tool" "$demo" >"$build/game.lst"
cp "$demo" "$build/game.fds"
as_reader dash "$build" "$line" >/dev/null || fail "the shell line fails the sound demo"
cp "$images/cut.fds" "$build/game.fds"
! as_reader dash "$build" "$line" >/dev/null 2>&1 || fail "the shell line passes the demo cut short"
echo "the Makefile rule and its shell line: the demo passes, a cut or a flipped block fails, the licence-screen trick passes only when asked"
