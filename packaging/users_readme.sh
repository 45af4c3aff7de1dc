#!/bin/sh
# The README a package installs: the users' part of README.md, which speaks
# only of installed commands. It ends before the line "<!-- developers -->",
# and the lines from "<!-- not installed -->" to "<!-- /not installed -->"
# (installing from the source tree) are left out, marks included.
#   users_readme.sh README.md OUTPUT
set -eu
grep -qx '<!-- developers -->' "$1" || { echo "$1: no <!-- developers --> line" >&2; exit 1; }
sed -e '/^<!-- developers -->$/,$d' -e '/^<!-- not installed -->$/,/^<!-- \/not installed -->$/d' "$1" |
  cat -s | sed '${/^$/d;}' >"$2"
