#!/bin/sh
# Prints a command that the README or the manual shows, by the name a marker
# gives it, so that the checks run exactly what a reader copies.
#
#   tools/doc-command.sh README.md folder-loop
#   tools/doc-command.sh doc/tolvane.1 outcomes
#
# A marker, which a reader does not see, names the commands of the code block
# right after it, in order: "<!-- commands: NAME… -->" in Markdown, a comment
# line '.\" commands: NAME…' in the manual. Each command is the run of lines
# under one comment line of the block ("# …"), or the whole block when it has
# none; "file:" instead of "commands:" names the block as a whole, comment
# lines included (a Makefile). Only the markers are read, never the prose, so
# any sentence or comment may be reworded. The manual's escapes are undone.
set -eu
[ $# = 2 ] || { echo "usage: $0 FILE NAME" >&2; exit 2; }
file=$1
name=$2

extract() {
  awk -v name="$name" '
    function marker(text,   colon, n, i, names) {
      colon = index(text, ":")
      kind = substr(text, 1, colon - 1)
      n = split(substr(text, colon + 2), names, " ")
      want = 0
      for (i = 1; i <= n; i++) if (names[i] == name) want = i
      state = want ? "before" : ""
    }
    /^<!-- (commands|file): .* -->$/ { text = substr($0, 6); sub(/ -->$/, "", text); marker(text); next }
    /^\.\\" (commands|file): / { marker(substr($0, 5)); next }
    state == "before" && /^(```|\.EX$)/ { state = "in"; segment = 0; new_segment = 1; next }
    state == "in" && /^(```|\.EE)$/ { found = 1; exit }
    state == "in" && kind == "file" { print; next }
    state == "in" && /^# / { new_segment = 1; next }
    state == "in" {
      if (new_segment) { segment++; new_segment = 0 }
      if (segment == want) { print; printed = 1 }
    }
    END {
      if (!found || (kind != "file" && !printed)) {
        printf "%s: no command named %s\n", FILENAME, name > "/dev/stderr"
        exit 1
      }
    }' "$file"
}

case $file in
  *.1) text=$(extract) && printf '%s\n' "$text" | sed 's/\\-/-/g; s/\\(aq/'"'"'/g; s/\\e/\\/g' ;;
  *) extract ;;
esac
