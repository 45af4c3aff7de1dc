#!/usr/bin/env bash
# cmake --install into a temporary prefix: the prefixed commands, their man
# pages, the README, the licence and the changelog land where they belong,
# and the installed zrvsetup makes a game in a fresh folder from piped keys.
#   install_prefix.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
commands=(zrvsetup zrvscan zrvreroll zrvtermcfg zrvansiview zrvdata zorvane-maintenance)
for command in "${commands[@]}"; do
  [ -x "$work/prefix/bin/$command" ] || fail "bin/$command missing"
  [ -s "$work/prefix/share/man/man1/$command.1.gz" ] || fail "man page of $command missing"
  version=$("$work/prefix/bin/$command" --version)
  [[ $version == "$command (Zorvane maintenance kit) "* ]] || fail "$command --version said: $version"
done
for doc in README.md copyright changelog.Debian.gz; do
  [ -s "$work/prefix/share/doc/zorvane-kit/$doc" ] || fail "$doc missing"
done
for unit in zorvane-maintenance@.service zorvane-maintenance@.timer; do
  [ -s "$work/prefix/lib/systemd/system/$unit" ] || fail "$unit missing"
done
grep -qx "ExecStart=$work/prefix/bin/zorvane-maintenance .*" "$work/prefix/lib/systemd/system/zorvane-maintenance@.service" ||
  fail "the service does not run the installed script: $(grep ExecStart "$work/prefix/lib/systemd/system/zorvane-maintenance@.service")"
# Nothing else: the build tree's names and the test programs stay behind.
extra=$(cd "$work/prefix" && find . -type f | grep -v -e '^./bin/zrv' -e '^./share/man/man1/zrv.*\.1\.gz$' \
        -e '^./bin/zorvane-maintenance$' -e '^./share/man/man1/zorvane-maintenance\.1\.gz$' \
        -e '^./lib/systemd/system/zorvane-maintenance@\.\(service\|timer\)$' \
        -e '^./share/doc/zorvane-kit/\(README.md\|copyright\|changelog.Debian.gz\)$' \
        -e '^./share/lintian/overrides/zorvane-kit$' || true)
[ -z "$extra" ] || fail "unexpected files installed: $extra"

# The man pages: each one's SEE ALSO names every other page of the kit, and
# every page of the kit a page names is installed.
man1=$work/prefix/share/man/man1
for command in "${commands[@]}"; do
  see_also=$(zcat "$man1/$command.1.gz" | sed -n '/^\.SH SEE ALSO/,/^\.SH/p' | sed 's/\\-/-/g')
  for other in "${commands[@]}"; do
    [ "$other" = "$command" ] || grep -q "^\.BR $other (1)" <<<"$see_also" || fail "$command(1): SEE ALSO lacks $other(1)"
  done
done
for page in "$man1"/*.1.gz; do
  while read -r named; do
    [ -s "$man1/$named.1.gz" ] || fail "$(basename "$page" .1.gz)(1) names $named(1), which is not installed"
  done < <(zcat "$page" | sed 's/\\-/-/g' | grep -o '\b\(zrv[a-z]*\|zorvane-[a-z]*\) \?(1)' | sed 's/ \?(1)$//' | sort -u)
done

# The installed README is the users' part: installed commands only, no
# source tree, no build tree.
readme=$work/prefix/share/doc/zorvane-kit/README.md
grep -q 'zorvane-maintenance@' "$readme" || fail "the installed README has no nightly recipe"
if grep -n -e 'scripts/' -e 'build/' -e 'cmake' -e 'ctest' -e 'tests/' "$readme"; then
  fail "the installed README speaks of the source or build tree (lines above)"
fi

mkdir "$work/game"
cd "$work/game"
out=$(echo y | env -u ZORVANE_DRIVES "$work/prefix/bin/zrvsetup") || fail "zrvsetup exited $?: $out"
[[ $out == *"Zorvane should run once configured."* ]] || fail "zrvsetup said: $out"
[ "$(stat -c %s ZORVANE.CFG)" = 8424 ] || fail "ZORVANE.CFG is not 8424 bytes"
out=$(env -u ZORVANE_DRIVES "$work/prefix/bin/zrvscan") || fail "zrvscan exited $?: $out"
[[ $out == *"Diagnostic Scan Complete."* && $out != *Creating* ]] || fail "zrvscan said: $out"
echo "installed under a prefix: ${commands[*]}"
