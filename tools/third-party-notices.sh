#!/usr/bin/env bash
# Writes OUTPUT, the notices of the libraries a release's binaries carry
# inside them (a static tolvane-scan, the Windows one, the web page's): for
# each Debian binary package named, the library's name, the version of its
# Debian source package, and Debian's copyright file of it, which holds its
# copyright notices and licence terms; then the texts of the LGPL 3 and the
# GPL 3, under which nettle's MD5 and SHA-1 are carried (nettle may be
# taken under either the LGPL 3 or later or the GPL 2 or later; the
# release's source tarball is what the LGPL asks to be offered beside it).
# The binaries built from Debian's source packages (tools/build-libraries.sh)
# are of the same versions as Debian's packages of this machine.
# Usage: tools/third-party-notices.sh OUTPUT PACKAGE...
set -euo pipefail
output=${1:?usage: tools/third-party-notices.sh OUTPUT PACKAGE...}
shift
{
  echo "The libraries built into these programs, and their licences"
  echo "============================================================"
  echo
  echo "tolvane and tolvane-scan are under the MIT licence (LICENSE). tolvane-scan"
  echo "carries the libraries below inside it, each under its own licence: Debian's"
  echo "copyright file of each follows, then the texts of the GNU LGPL 3 and GPL 3."
  for package in "$@"; do
    copyright=/usr/share/doc/$package/copyright
    [ -f "$copyright" ] || { echo "third-party-notices.sh: no $copyright (install $package)" >&2; exit 1; }
    source=$(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$package:$(dpkg --print-architecture)")
    echo
    echo
    echo "$source (Debian's package $package)"
    echo "------------------------------------------------------------"
    cat "$copyright"
  done
  for licence in LGPL-3 GPL-3; do
    echo
    echo
    echo "$licence"
    echo "------------------------------------------------------------"
    cat "/usr/share/common-licenses/$licence"
  done
} >"$output"
