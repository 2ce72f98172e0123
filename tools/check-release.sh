#!/usr/bin/env bash
# Checks a release that tools/release.sh made in dist/: exactly its files,
# their sums; each static archive's files, its programs listing the demo as
# HOST_TOOL does (under qemu-user for other CPUs); the Debian packages for
# ARM (architecture, lintian, hardening, both programs under qemu); the
# README's download commands on the release as a user downloads it; the
# x86-64 programs alone in an empty root; and the web page's version.
# Needs: apt-get install qemu-user lintian devscripts file (and what the
#   release needs: the cross C libraries for the packages' programs)
# Usage: tools/check-release.sh HOST_TOOL   (from the project's root)
set -euo pipefail
cd "$(dirname "$0")/.."
host=$(realpath "${1:?usage: tools/check-release.sh HOST_TOOL}")
version=$(tools/version.sh)
released=$(mktemp -d)
trap 'rm -rf "$released"' EXIT
[ "$(cd dist && ls | sort)" = "$(printf '%s\n' SHA256SUMS "tolvane-$version-linux-aarch64.tar.gz" \
  "tolvane-$version-linux-i686.tar.gz" "tolvane-$version-linux-x86_64.tar.gz" \
  "tolvane-$version-linux-armhf.tar.gz" "tolvane-$version-linux-riscv64.tar.gz" \
  "tolvane-$version-win64.zip" "tolvane-$version-web.html" "tolvane-$version-Linux.tar.gz" \
  "tolvane_$version-1_$(dpkg --print-architecture).deb" "tolvane_$version-1_arm64.deb" \
  "tolvane_$version-1_armhf.deb" "tolvane-$version.tar.gz" | sort)" ] ||
  { ls dist; echo "dist/ does not hold exactly the ten archives and packages, the web page, the source and SHA256SUMS" >&2; exit 1; }
# The source: this commit's tree but debian/, under tolvane-VERSION/.
diff <(tar -tzf "dist/tolvane-$version.tar.gz" | grep -v '/$' | sed "s|^tolvane-$version/||" | sort) \
  <(git ls-files | grep -v '^debian/' | sort) ||
  { echo "tolvane-$version.tar.gz is not this commit's tree without debian/" >&2; exit 1; }
(cd dist && sha256sum -c --quiet SHA256SUMS)
for arch in x86_64 i686 aarch64 armhf riscv64; do
  folder=tolvane-$version-linux-$arch
  tar -xzf "dist/$folder.tar.gz" -C "$released"
  [ "$(cd "$released" && find "$folder" | sort)" = "$(printf '%s\n' "$folder" "$folder/LICENSE" \
    "$folder/README.md" "$folder/tolvane" "$folder/tolvane.1" "$folder/tolvane-scan" \
    "$folder/tolvane-scan.1" "$folder/THIRD-PARTY-LICENCES.txt" | sort)" ] ||
    { echo "$folder.tar.gz does not hold exactly the programs, their manuals, the README, the licence and the libraries' notices" >&2; exit 1; }
  grep -q "^nettle .* (Debian's package libnettle8)$" "$released/$folder/THIRD-PARTY-LICENCES.txt" ||
    { echo "$folder.tar.gz: its libraries' notices leave out nettle" >&2; exit 1; }
  # Static: it runs with no library prefix for the emulator, none at all.
  case $arch in
    x86_64) run=() ;;
    i686) run=(qemu-i386) ;;
    armhf) run=(qemu-arm) ;;
    *) run=("qemu-$arch") ;;
  esac
  "${run[@]}" "$released/$folder/tolvane" examples/demo.fds | cmp - <("$host" examples/demo.fds)
  "${run[@]}" "$released/$folder/tolvane-scan" -v examples/demo.fds | cmp - <(echo "examples/demo.fds: OK")
  echo "$folder: lists the demo as the tool does; $(file -b "$released/$folder/tolvane" | grep -o 'for GNU/Linux [0-9.]*')"
done
# The packages for ARM: their architecture, lintian clean, hardened as the
# host's is, and their tool, run under qemu with the target's C library,
# listing the demo as the tool does.
for deb in arm64:aarch64-linux-gnu:aarch64 armhf:arm-linux-gnueabihf:arm; do
  IFS=: read -r arch triple run <<<"$deb"
  deb=dist/tolvane_$version-1_$arch.deb
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
    { echo "$deb: its Architecture is $(dpkg-deb -f "$deb" Architecture)" >&2; exit 1; }
  # The libraries it needs, as dpkg-shlibdeps says them for this machine's.
  host_deb=dist/tolvane_$version-1_$(dpkg --print-architecture).deb
  [ "$(dpkg-deb -f "$deb" Depends)" = "$(dpkg-deb -f "$host_deb" Depends)" ] ||
    { echo "$deb: it depends on $(dpkg-deb -f "$deb" Depends), this machine's on $(dpkg-deb -f "$host_deb" Depends)" >&2; exit 1; }
  lintian --fail-on error,warning --info "$deb"
  unpacked=$released/deb-$arch
  dpkg-deb -x "$deb" "$unpacked"
  tools/check-hardened.sh "$unpacked/usr/bin/tolvane" "$unpacked/usr/bin/tolvane-scan" 2>/dev/null
  "qemu-$run" -L "/usr/$triple" "$unpacked/usr/bin/tolvane" examples/demo.fds |
    cmp - <("$host" examples/demo.fds)
  "qemu-$run" -L "/usr/$triple" "$unpacked/usr/bin/tolvane-scan" -v examples/demo.fds |
    cmp - <(echo "examples/demo.fds: OK")
  echo "$deb: $arch, $(dpkg-deb -f "$deb" Depends), lintian clean, hardened, both programs check the demo"
done
# The README's download commands, on the release as a user downloads it:
# the sums checked, the archive unpacked, its tool listing an image.
downloaded=$released/downloaded
mkdir "$downloaded"
cp dist/* "$downloaded/"
cp examples/demo.fds "$downloaded/game.fds"
command=$(tools/doc-command.sh README.md download)
said=$(cd "$downloaded" && eval "$command")
grep -v ': OK$' <<<"$said" | cmp - <("$host" examples/demo.fds)
[ "$(grep -c ': OK$' <<<"$said")" = "$(wc -l <dist/SHA256SUMS)" ]
echo "the README's download commands check every file of the release and list an image"
# Alone in an empty root: no C library, no loader, no /proc; only the null
# device, where tolvane-scan sends the listings it does not keep, bound in
# a mount namespace of the run's own.
empty=$released/empty
mkdir "$empty"
cp "$released/tolvane-$version-linux-x86_64/tolvane" \
  "$released/tolvane-$version-linux-x86_64/tolvane-scan" examples/demo.fds "$empty/"
mkdir "$empty/dev"
touch "$empty/dev/null"
# An ordinary user enters the empty root in namespaces of their own.
enter=(unshare --mount)
[ "$(id -u)" = 0 ] || enter=(unshare --mount --map-root-user)
alone='mount --bind /dev/null "$1/dev/null" && chroot "$1" /tolvane /demo.fds &&
  chroot "$1" /tolvane-scan -v /demo.fds'
"${enter[@]}" sh -c "$alone" - "$empty" | cmp - <("$host" examples/demo.fds; echo "/demo.fds: OK")
grep -qF "<title>tolvane $version:" "dist/tolvane-$version-web.html" ||
  { echo "the web page is not version $version's" >&2; exit 1; }
echo "dist/: ten archives and packages, the web page and SHA256SUMS; the static binaries check the demo as the tool does, and run alone"
