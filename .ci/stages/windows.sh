#!/usr/bin/env bash
# The stage windows: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
readme windows
readme windows-zip
folder=tolvane-$version-win64
zip=build-win/$folder.zip
tools/check-windows-zip.sh "$zip" build-win
scratch unpacked
unzip -q "$zip" -d "$unpacked"
# Exactly the Linux listing, with CR LF line ends.
host=$(host_tool build-windows-host)
WINEDEBUG=-all WINEPREFIX="$root/build-win/wineprefix" wine "$unpacked/$folder/tolvane.exe" examples/demo.fds |
  cmp - <("$host" examples/demo.fds | sed 's/$/\r/')
# Names in any script: the same listing, the exact UTF-8 name of a missing
# image, and a folder named in Japanese in the usage line.
wine_unpacked() { (cd "$unpacked" && WINEDEBUG=-all WINEPREFIX="$root/build-win/wineprefix" wine "$@"); }
for name in ディスク.fds плёнка.fds disk-🎮.fds "ゼルダの伝説 (Japan).fds"; do
  cp examples/demo.fds "$unpacked/$name"
  wine_unpacked "$folder/tolvane.exe" "$name" | cmp - <("$host" examples/demo.fds | sed 's/$/\r/')
done
# The zip's tolvane-scan.exe over that folder: every image sound, in the
# order of their names' bytes.
wine_unpacked "$folder/tolvane-scan.exe" -v | cmp - <(printf '.\\%s: OK\r\n' disk-🎮.fds плёнка.fds \
  "ゼルダの伝説 (Japan).fds" ディスク.fds)
status=0
wine_unpacked "$folder/tolvane.exe" ゲーム.fds >/dev/null 2>build-win/missing.txt || status=$?
# Each check on its own line: set -e does not stop on the left side of &&.
[ "$status" = 2 ]
grep -qF "tolvane.exe: Can't open disk image 'ゲーム.fds'" build-win/missing.txt
mkdir "$unpacked/ツール" && cp "$unpacked/$folder/tolvane.exe" "$unpacked/ツール/"
status=0
wine_unpacked ツール/tolvane.exe >/dev/null 2>build-win/usage.txt || status=$?
[ "$status" = 1 ]
grep -qF '\ツール\tolvane.exe file.fds' build-win/usage.txt
# The README's Windows command, in wine's cmd, from the unpacked zip, on a
# folder D:\games of a sound image and one cut short.
mkdir -p "$unpacked/drive-d/games"
cp examples/demo.fds "$unpacked/drive-d/games/game.fds"
head -c 100000 examples/demo.fds >"$unpacked/drive-d/games/cut.fds"
ln -sfn "$unpacked/drive-d" "$root/build-win/wineprefix/dosdevices/d:"
command=$(readme_command windows-scan)
status=0
(cd "$unpacked/$folder" && WINEDEBUG=-all WINEPREFIX="$root/build-win/wineprefix" \
  wine cmd /c "$command") >build-win/scan.txt 2>/dev/null || status=$?
[ "$status" = 1 ] || { cat build-win/scan.txt; echo "the README's Windows command: status $status" >&2; exit 1; }
grep -qF 'D:\games\cut.fds: status 0: 34500 excessive bytes' build-win/scan.txt ||
  { cat build-win/scan.txt; echo "the README's Windows command does not name the cut image" >&2; exit 1; }
"$host" examples/demo.fds | sed 's/$/\r/' | cmp - "$unpacked/$folder/fds-listings/game.fds.txt"
echo "the README's Windows command checks D:\games, and keeps its listings"
# The zip built alone, with no tests, holds the same files.
readme windows-zip-only
tools/check-windows-zip.sh "build-win-zip/$folder.zip" build-win-zip
WINEPREFIX="$root/build-win/wineprefix" wineserver -k || true
echo "$zip: the programs, README, licence and manuals; lists the demo image as on Linux, under names in any script"
