#!/usr/bin/env bash
# Makes a release in dist/: static Linux binaries of tolvane and tolvane-scan
# for x86-64, i686, aarch64, armhf (32-bit ARM, as a Raspberry Pi Zero or 2
# runs) and riscv64, each pair in a .tar.gz with their manual pages, the
# README, the licence and the notices of the libraries built in; the Debian
# package for this machine and its .tar.gz, and the packages for arm64 and
# armhf, cross-built with the same flags; the Windows zip; the web page
# (tools/build-web.sh); the source tarball (tools/source-tarball.sh); and
# SHA256SUMS over them all. Every file is dated by the changelog's latest entry (or
# SOURCE_DATE_EPOCH when set), so two clones of one commit, built in any
# folders, give the same bytes. Each static binary is checked for its
# hardening before it is packed. Builds in build-release/, anew each time;
# installs nothing.
# Needs: apt-get install --no-install-recommends cmake make g++ dpkg-dev file git
#   groff-base g++-i686-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabihf
#   g++-riscv64-linux-gnu g++-mingw-w64-x86-64-posix npm
# Usage: tools/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(tools/version.sh)
epoch=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l debian/changelog -STimestamp)}
builds=build-release
# From scratch: no cache of an earlier configuration finds its way in.
rm -rf dist "$builds"
mkdir -p dist "$builds/stage"

configure() {  # directory cmake-arguments...
  local directory=$1
  shift
  cmake -S . -B "$directory" -DBUILD_TESTING=OFF "$@" >/dev/null
}

# A folder as a .tar.gz that depends on nothing but its contents: sorted
# names, one owner, fixed modes, the release's date, and gzip without a name
# or time of its own.
pack() {  # folder archive
  chmod -R u=rwX,go=rX "$1"
  tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --format=gnu \
    -C "$(dirname "$1")" -cf - "$(basename "$1")" | gzip -9n >"$2"
}

# The notices of the libraries a static tolvane-scan carries inside it.
notices=$builds/THIRD-PARTY-LICENCES.txt
tools/third-party-notices.sh "$notices" libarchive13 libnettle8 libexpat1 liblzma5 libzstd1 \
  libbz2-1.0 zlib1g
for arch in x86_64 i686 aarch64 armhf riscv64; do
  case $arch in
    x86_64) triple= ;;
    armhf) triple=arm-linux-gnueabihf ;;
    *) triple=$arch-linux-gnu ;;
  esac
  toolchain=() prefix=
  [ -z "$triple" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="cmake/$triple.cmake") prefix=$triple-
  build=$builds/static-$arch
  configure "$build" -DTOLVANE_STATIC=ON "${toolchain[@]}"
  cmake --build "$build" -j2 --target tolvane tolvane-scan >/dev/null
  folder=$builds/stage/tolvane-$version-linux-$arch
  mkdir -p "$folder"
  for program in tolvane tolvane-scan; do
    tools/check-static.sh "$build/$program" "$prefix"
    "${prefix}strip" --strip-unneeded --remove-section=.comment -o "$folder/$program" "$build/$program"
  done
  cp doc/tolvane.1 doc/tolvane-scan.1 README.md LICENSE "$notices" "$folder/"
  pack "$folder" "dist/tolvane-$version-linux-$arch.tar.gz"
done

# The Debian package and its .tar.gz, as the README builds them; then the
# packages for 64-bit and 32-bit ARM, with the same flags.
configure "$builds/deb" -DCMAKE_INSTALL_PREFIX=/usr -DTOLVANE_DEBIAN_LAYOUT=ON
cmake --build "$builds/deb" -j2 >/dev/null
(cd "$builds/deb" && cpack >/dev/null)
cp "$builds"/deb/tolvane_*.deb "$builds"/deb/tolvane-*.tar.gz dist/
for triple in aarch64-linux-gnu arm-linux-gnueabihf; do
  configure "$builds/deb-$triple" -DCMAKE_INSTALL_PREFIX=/usr -DTOLVANE_DEBIAN_LAYOUT=ON \
    -DCMAKE_TOOLCHAIN_FILE="cmake/$triple.cmake"
  cmake --build "$builds/deb-$triple" -j2 >/dev/null
  (cd "$builds/deb-$triple" && cpack -G DEB >/dev/null)
  cp "$builds/deb-$triple"/tolvane_*.deb dist/
done

# The Windows zip.
configure "$builds/win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build "$builds/win" -j2 >/dev/null
(cd "$builds/win" && cpack -G ZIP >/dev/null)
cp "$builds"/win/tolvane-*-win64.zip dist/

# The source, as git holds the commit: what a distribution builds from.
tools/source-tarball.sh dist >/dev/null

# The web page: the programs for WebAssembly in one HTML file.
tools/build-web.sh "$builds/web" >/dev/null
cp "$builds/web/tolvane-$version-web.html" dist/

(cd dist && sha256sum -- * >SHA256SUMS)
cat dist/SHA256SUMS
