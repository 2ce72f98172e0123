#!/usr/bin/env bash
# The stage source-package: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
version=$(tools/version.sh)
arch=$(dpkg --print-architecture)
# Debian's tools write the packages beside the source, as they always do:
# the source tarball beside the clone, unpacked there with debian/.
readme source-tarball
readme source-package
deb=../tolvane_$version-1_$arch.deb
# The source package holds the release's tarball, byte for byte.
cmp "../tolvane-$version.tar.gz" "../tolvane_$version.orig.tar.gz"
grep -q "tolvane_$version.orig.tar.gz" "../tolvane_$version-1.dsc"
lintian --fail-on error,warning --info --pedantic "../tolvane_$version-1_${arch}.changes"
scratch unpacked
dpkg-deb -x "$deb" "$unpacked"
hardened "$unpacked/usr/bin/tolvane"
hardened "$unpacked/usr/bin/tolvane-scan"
# The package's own test, as autopkgtest runs it: the package installed,
# its programs by their installed paths on the demo, from the source tree;
# then the package removed again, the machine as it was.
[ "$(id -u)" = 0 ] || { echo "source-package: its autopkgtest installs the package: run it as root" >&2; exit 1; }
scratch tested
dpkg -i "$deb" >/dev/null
status=0
(cd "../tolvane-$version" && AUTOPKGTEST_TMP=$tested debian/tests/demo) || status=$?
dpkg -r tolvane >/dev/null
[ "$status" = 0 ]
# The same files as the package a release holds, made by cpack as the
# README makes it: the same paths and modes, the same manual pages,
# copyright, changelog and lintian overrides, and programs that list the
# demo alike.
cmake -S . -B build-source-package -DCMAKE_INSTALL_PREFIX=/usr -DTOLVANE_DEBIAN_LAYOUT=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build build-source-package -j2 >/dev/null
(cd build-source-package && cpack -G DEB >/dev/null)
released_deb=$(ls build-source-package/tolvane_*.deb)
# (dpkg-deb names the root folder, ./, where cpack's package has no entry.)
files() { dpkg-deb -c "$1" | awk '$6 != "./" {print $1, $6}'; }
diff <(files "$deb") <(files "$released_deb")
scratch released
dpkg-deb -x "$released_deb" "$released"
for page in usr/share/man/man1/tolvane.1.gz usr/share/man/man1/tolvane-scan.1.gz \
  usr/share/doc/tolvane/changelog.Debian.gz; do
  cmp <(zcat "$unpacked/$page") <(zcat "$released/$page")
done
cmp "$unpacked/usr/share/doc/tolvane/copyright" "$released/usr/share/doc/tolvane/copyright"
cmp "$unpacked/usr/share/lintian/overrides/tolvane" "$released/usr/share/lintian/overrides/tolvane"
for program in tolvane tolvane-scan; do
  cmp <("$unpacked/usr/bin/$program" examples/demo.fds) <("$released/usr/bin/$program" examples/demo.fds)
done
echo "source package: built with its tests, lintian clean, hardened, its autopkgtest passed, the release's package's files"
