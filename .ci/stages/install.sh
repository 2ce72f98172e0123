#!/usr/bin/env bash
# The stage install: what it checks and needs is its row in .ci/stages.table.
. "$(dirname "$0")/../lib.sh"
needs_root "installs into /usr/local and installs the Debian package"
host=$(host_tool build-install-host)
readme install
test -x /usr/local/bin/tolvane && test -f /usr/local/share/man/man1/tolvane.1
test -x /usr/local/bin/tolvane-scan && test -f /usr/local/share/man/man1/tolvane-scan.1
# The package, built and installed by the README's own command.
readme package
deb=$(ls build-deb/tolvane_*.deb)
lintian --fail-on error,warning --info "$deb"
/usr/bin/tolvane examples/demo.fds | cmp - <("$host" examples/demo.fds)
man -w tolvane
man tolvane 2>/dev/null | grep -q 'EXIT STATUS'
/usr/bin/tolvane-scan -v examples/demo.fds | cmp - <(echo "examples/demo.fds: OK")
man tolvane-scan 2>/dev/null | grep -q 'EXIT STATUS'
hardened build-deb/tolvane
hardened /usr/bin/tolvane
hardened /usr/bin/tolvane-scan
# CONTRIBUTING.md shows what hardening-check prints for the installed tool:
# each of its five lines must be in what it prints here, whatever else a
# later devscripts adds or rewords.
report=$(hardening-check --nocfprotection /usr/bin/tolvane)
while read -r feature; do
  line=$(grep "^ $feature: " CONTRIBUTING.md) ||
    { echo "CONTRIBUTING.md shows no '$feature' line of hardening-check" >&2; exit 1; }
  grep -qxF -- "$line" <<<"$report" ||
    { printf '%s\n' "$report"; echo "hardening-check does not print CONTRIBUTING.md's line: $line" >&2; exit 1; }
done < <(tools/check-hardened.sh --features)
status=0
hardening-check /usr/bin/tolvane >/dev/null || status=$?
[ "$status" = 1 ]
# Every file in the package carries the time of the changelog's latest entry.
stamp=$(date -u -d "@$(dpkg-parsechangelog -l debian/changelog -STimestamp)" '+%Y-%m-%d %H:%M')
dpkg-deb -c "$deb" | awk -v stamp="$stamp" '$4 " " $5 != stamp {print; bad = 1} END {exit bad}'
echo "package: lintian clean, hardened, installed, lists the demo image, manual renders, files dated $stamp"
