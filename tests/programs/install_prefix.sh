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
commands=(zrvsetup zrvscan zrvreroll zrvtermcfg zrvansiview zrvdata)
for command in "${commands[@]}"; do
  [ -x "$work/prefix/bin/$command" ] || fail "bin/$command missing"
  [ -s "$work/prefix/share/man/man1/$command.1.gz" ] || fail "man page of $command missing"
  version=$("$work/prefix/bin/$command" --version)
  [[ $version == "$command (Zorvane maintenance kit) "* ]] || fail "$command --version said: $version"
done
for doc in README.md copyright changelog.Debian.gz; do
  [ -s "$work/prefix/share/doc/zorvane-kit/$doc" ] || fail "$doc missing"
done
# Nothing else: the build tree's names and the test programs stay behind.
extra=$(cd "$work/prefix" && find . -type f | grep -v -e '^./bin/zrv' -e '^./share/man/man1/zrv.*\.1\.gz$' \
        -e '^./share/doc/zorvane-kit/\(README.md\|copyright\|changelog.Debian.gz\)$' \
        -e '^./share/lintian/overrides/zorvane-kit$' || true)
[ -z "$extra" ] || fail "unexpected files installed: $extra"

mkdir "$work/game"
cd "$work/game"
out=$(echo y | env -u ZORVANE_DRIVES "$work/prefix/bin/zrvsetup") || fail "zrvsetup exited $?: $out"
[[ $out == *"Zorvane should run once configured."* ]] || fail "zrvsetup said: $out"
[ "$(stat -c %s ZORVANE.CFG)" = 8424 ] || fail "ZORVANE.CFG is not 8424 bytes"
out=$(env -u ZORVANE_DRIVES "$work/prefix/bin/zrvscan") || fail "zrvscan exited $?: $out"
[[ $out == *"Diagnostic Scan Complete."* && $out != *Creating* ]] || fail "zrvscan said: $out"
echo "installed under a prefix: ${commands[*]}"
