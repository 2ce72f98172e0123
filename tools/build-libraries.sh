#!/usr/bin/env bash
# Builds the libraries tolvane-scan links, for a target Debian 12 has no
# binary packages of them for (Windows with mingw-w64, macOS and WebAssembly
# with zig, riscv64 and s390x with Debian's cross compilers): libarchive,
# which reads zip and 7z, and the zlib and liblzma its readers unpack deflate
# and LZMA with (zlib's CRC32 hashes images too); nettle's MD5 and SHA-1
# alone; expat, which reads XML catalogues. Each from Debian 12's own source
# package, as static libraries and their headers in PREFIX. Nothing else is
# built in: no network, other crypto or other compression library (the
# builds' options below), and the programs take from the libraries only the
# readers they call; the test program also takes libarchive's writers, to
# make its archives.
#
# The sources come by apt-get source, from a list of Debian's deb-src lines
# of its own (the machine's apt set-up is not changed): apt checks the
# archive's signature on the index, and the index's checksums of the .dsc
# and its tarballs; dpkg-source applies Debian's patches, its security
# fixes among them. The versions are pinned here, and only here. When Debian
# publishes a newer one, the older leaves deb.debian.org: this script then
# fails to fetch it, and the pin is to be raised to the version it names.
#
# Usage: tools/build-libraries.sh TOOLCHAIN_FILE PREFIX [CMAKE_ARGUMENT...]
#   The arguments after PREFIX go to each library's configuration (zig's
#   toolchain files take -DTOLVANE_ZIG=... and the like). The sources are
#   kept in TOLVANE_LIBRARY_SOURCES (default: PREFIX/sources), and fetched
#   only when missing. PREFIX is built once for these versions.
# Needs: apt-get install cmake make dpkg-dev (dpkg-source) xz-utils bzip2,
# flock (util-linux), and the target's compiler.
set -euo pipefail
cd "$(dirname "$0")/.."

libarchive_version=3.6.2-1+deb12u5
zlib_version=1:1.2.13.dfsg-1+deb12u1
xz_version=5.4.1-1+deb12u2
nettle_version=3.8.1-2
expat_version=2.5.0-1+deb12u6

toolchain=${1:?usage: tools/build-libraries.sh TOOLCHAIN_FILE PREFIX [CMAKE_ARGUMENT...]}
prefix=${2:?usage: tools/build-libraries.sh TOOLCHAIN_FILE PREFIX [CMAKE_ARGUMENT...]}
shift 2
toolchain=$(cd "$(dirname "$toolchain")" && pwd)/$(basename "$toolchain")
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
# One build at a time into PREFIX (builds of one CI run may share it): the
# others wait, then find it built.
exec 8>"$prefix/.lock"
flock 8
stamp="$prefix/built $libarchive_version $zlib_version $xz_version $nettle_version $expat_version"
stamp=${stamp//:/_}
if [ -e "$stamp" ]; then
  echo "build-libraries.sh: $prefix holds libarchive $libarchive_version and the others"
  exit 0
fi
sources=${TOLVANE_LIBRARY_SOURCES:-$prefix/sources}
mkdir -p "$sources"
sources=$(cd "$sources" && pwd)
# And one fetch at a time into the sources.
exec 9>"$sources/.lock"
flock 9

# The source packages, each unpacked with Debian's patches applied.
upstream() { local version=${1#*:}; echo "${version%-*}"; }
libarchive_source=$sources/libarchive-$(upstream "$libarchive_version")
zlib_source=$sources/zlib-$(upstream "$zlib_version")
xz_source=$sources/xz-utils-$(upstream "$xz_version")
nettle_source=$sources/nettle-$(upstream "$nettle_version")
expat_source=$sources/expat-$(upstream "$expat_version")
if [ ! -d "$libarchive_source" ] || [ ! -d "$zlib_source" ] || [ ! -d "$xz_source" ] ||
  [ ! -d "$nettle_source" ] || [ ! -d "$expat_source" ]; then
  apt_state=$sources/apt
  mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat >"$apt_state/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
  apt_options=(-o "Dir::Etc::SourceList=$apt_state/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache"
    -o APT::Sandbox::User=root)
  apt-get "${apt_options[@]}" -q update >/dev/null
  (cd "$sources" && apt-get "${apt_options[@]}" -q source "libarchive=$libarchive_version" \
    "zlib=$zlib_version" "xz-utils=$xz_version" "nettle=$nettle_version" \
    "expat=$expat_version" >/dev/null)
fi

# Fetched: the others may fetch or read them meanwhile.
flock -u 9
work=$prefix/work
rm -rf "$work"
mkdir -p "$work" "$prefix/lib" "$prefix/include"
configure() {
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >/dev/null
}

# zlib: its own files, compiled by a list of ours (its CMake build also
# makes a shared library and examples).
configure tools/third-party/zlib "$work/zlib" -DZLIB_SOURCE="$zlib_source" "$@"
cmake --build "$work/zlib" -j2 >/dev/null
cp "$work/zlib/libz.a" "$prefix/lib/"
cp "$zlib_source/zlib.h" "$zlib_source/zconf.h" "$prefix/include/"

# liblzma alone, with xz's own build; for a target with no threads (WASI),
# which that build needs, its single-threaded files by a list of ours.
case $(basename "$toolchain") in
  *wasi*)
    configure tools/third-party/liblzma "$work/xz" -DXZ_SOURCE="$xz_source" "$@"
    cmake --build "$work/xz" -j2 >/dev/null ;;
  *)
    configure "$xz_source" "$work/xz" "$@"
    cmake --build "$work/xz" -j2 --target liblzma >/dev/null ;;
esac
cp "$work/xz/liblzma.a" "$prefix/lib/"
cp -r "$xz_source/src/liblzma/api/lzma.h" "$xz_source/src/liblzma/api/lzma" "$prefix/include/"

# libarchive with zlib and liblzma alone: no other library, no programs, no
# tests. Its one test that runs a program (whether zlib takes Windows'
# calling convention, which the zlib built here does not) runs it through
# the toolchain's emulator, wine; where there is none, CMake 3.25 crashes on
# that try_run of a cross build, so `false` stands in and answers no.
off=()
for option in MBEDTLS NETTLE OPENSSL LIBB2 LZ4 LZO ZSTD BZip2 LIBXML2 EXPAT PCREPOSIX PCRE2POSIX \
  LIBGCC CNG TAR CPIO CAT XATTR ACL ICONV TEST INSTALL; do
  off+=("-DENABLE_$option=OFF")
done
configure "$libarchive_source" "$work/libarchive" "${off[@]}" -DENABLE_ZLIB=ON -DENABLE_LZMA=ON \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" -DLIBLZMA_INCLUDE_DIR="$prefix/include" \
  -DPOSIX_REGEX_LIB=NONE -DCMAKE_CROSSCOMPILING_EMULATOR=false -DLIBLZMA_HAS_AUTO_DECODER=ON -DLIBLZMA_HAS_EASY_ENCODER=ON -DLIBLZMA_HAS_LZMA_PRESET=ON "$@"
case $(basename "$toolchain") in
  *wasi*)
    # Its readers alone, by a list of ours, with the config.h its
    # configuration wrote: the rest does not compile for WASI.
    configure tools/third-party/libarchive "$work/archive" -DLIBARCHIVE_SOURCE="$libarchive_source" \
      -DLIBARCHIVE_CONFIG="$work/libarchive" -DCMAKE_C_FLAGS="-I$prefix/include" "$@"
    cmake --build "$work/archive" -j2 >/dev/null
    cp "$work/archive/libarchive.a" "$prefix/lib/" ;;
  *)
    cmake --build "$work/libarchive" -j2 --target archive_static >/dev/null
    cp "$(find "$work/libarchive" -name 'libarchive*.a' | head -n 1)" "$prefix/lib/libarchive.a" ;;
esac
cp "$libarchive_source/libarchive/archive.h" "$libarchive_source/libarchive/archive_entry.h" \
  "$prefix/include/"

# nettle's MD5 and SHA-1, in C, by a list of ours (its own build is
# autoconf's, with the assembly and every other algorithm).
configure tools/third-party/nettle "$work/nettle" -DNETTLE_SOURCE="$nettle_source" "$@"
cmake --build "$work/nettle" -j2 >/dev/null
cp "$work/nettle/libnettle.a" "$prefix/lib/"
mkdir -p "$prefix/include/nettle"
cp "$nettle_source/md5.h" "$nettle_source/sha1.h" "$nettle_source/nettle-types.h" \
  "$prefix/include/nettle/"

# expat, the library alone, with its own build.
configure "$expat_source/expat" "$work/expat" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_DOCS=OFF \
  -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_ENABLE_INSTALL=OFF "$@"
# Debian's security fixes test `#if XML_DTD == 1`, as its own autoconf build
# defines it; expat's CMake build defines it empty.
sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$work/expat/expat_config.h"
cmake --build "$work/expat" -j2 >/dev/null
cp "$(find "$work/expat" -name 'libexpat*.a' | head -n 1)" "$prefix/lib/libexpat.a"
cp "$expat_source/expat/lib/expat.h" "$expat_source/expat/lib/expat_external.h" "$prefix/include/"
rm -rf "$work"
touch "$stamp"
echo "build-libraries.sh: libarchive $libarchive_version, zlib $zlib_version, liblzma $xz_version, nettle $nettle_version and expat $expat_version in $prefix"
