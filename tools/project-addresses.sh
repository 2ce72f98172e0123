#!/usr/bin/env bash
# Writes the project's name, home and addresses from project.conf into the
# files that say them: the README and SECURITY.md, debian/control (the
# maintainer, the home page), debian/copyright (the upstream contact and
# source), debian/watch (where releases are listed), debian/upstream/metadata
# and the latest entry of debian/changelog (its maintainer). cmake's
# packaging reads project.conf itself. With --check it changes nothing and
# fails when a file says otherwise, showing how.
# Usage: tools/project-addresses.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
check=
[ "${1:-}" != --check ] || check=1
value() { sed -n "s/^$1=//p" project.conf; }
maintainer=$(value maintainer) contact=$(value contact) home=$(value home)
repository=$(value repository)
for name in maintainer contact home repository; do
  [ -n "${!name}" ] || { echo "project-addresses.sh: project.conf gives no $name" >&2; exit 1; }
done
# sed's replacement text: its own specials escaped.
quoted() { printf '%s' "$1" | sed 's/[&|\\]/\\&/g'; }
m=$(quoted "$maintainer") c=$(quoted "$contact") h=$(quoted "$home") r=$(quoted "$repository")
edits=(
  "README.md|s|^(The project's home is <)[^>]*(>)|\\1$h\\2|"
  "SECURITY.md|s|^(Write to the maintainers at )[^ ]*( not in a public issue)|\\1$c,\\2|"
  "debian/control|s|^Maintainer: .*|Maintainer: $m <$c>|; s|^Homepage: .*|Homepage: $h|"
  "debian/copyright|s|^Upstream-Contact: .*|Upstream-Contact: $m <$c>|; s|^Source: .*|Source: $h|"
  "debian/watch|s|^  [^ ]*releases/ |  ${h}releases/ |"
  "debian/upstream/metadata|s|^Contact: .*|Contact: $m <$c>|; s|^Bug-Submit: .*|Bug-Submit: mailto:$c|; s|^Security-Contact: .*|Security-Contact: mailto:$c|; s|^Repository: .*|Repository: $r|"
  # The latest entry's trailer, the first line that begins " -- ".
  "debian/changelog|0,/^ -- /s|^ -- [^<]*<[^>]*>|\\ -- $m <$c>|"
)
# What each file must then say, each whole.
wants=(
  "README.md|The project's home is <$home>"
  "SECURITY.md|Write to the maintainers at $contact,"
  "debian/control|Maintainer: $maintainer <$contact>" "debian/control|Homepage: $home"
  "debian/copyright|Upstream-Contact: $maintainer <$contact>" "debian/copyright|Source: $home"
  "debian/watch|${home}releases/"
  "debian/upstream/metadata|Contact: $maintainer <$contact>"
  "debian/upstream/metadata|Bug-Submit: mailto:$contact"
  "debian/upstream/metadata|Security-Contact: mailto:$contact"
  "debian/upstream/metadata|Repository: $repository"
)
failed=0
for edit in "${edits[@]}"; do
  file=${edit%%|*} script=${edit#*|}
  if [ -n "$check" ]; then
    if ! sed -E "$script" "$file" | cmp -s - "$file"; then
      echo "project-addresses.sh: $file does not say project.conf's name and addresses:" >&2
      sed -E "$script" "$file" | diff "$file" - >&2 || true
      failed=1
    fi
  else
    sed -i -E "$script" "$file"
  fi
done
for want in "${wants[@]}"; do
  file=${want%%|*} text=${want#*|}
  grep -qF -- "$text" "$file" || { echo "project-addresses.sh: $file does not say: $text" >&2; failed=1; }
done
# No other file names the project's host or address by hand.
host=${home#*://}
host=${host%%/*}
others=$(git grep -l -F -e "$contact" -e "$host" -- . ':!project.conf' ':!tools/project-addresses.sh' |
  grep -vxF -e README.md -e SECURITY.md -e debian/control -e debian/copyright -e debian/watch \
    -e debian/upstream/metadata -e debian/changelog || true)
[ -z "$others" ] || { echo "project-addresses.sh: these name the project's host or address by hand:" $others >&2; failed=1; }
exit "$failed"
