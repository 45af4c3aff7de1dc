#!/usr/bin/env bash
# cpack -G DEB: the package holds the prefixed commands (stripped), their man
# pages (compressed), the README, the licence and the changelog under /usr,
# its dependencies are computed (libc6 and the C++ runtime among them), its
# maintainer is the one the build was configured with, and the packaged
# zrvsetup makes a game from piped keys. (deb_lintian.sh holds the package to
# Debian's policy.)
#   install_deb.sh SOURCE_DIR BUILD_DIR
# Exits 77 (skipped) when cpack or dpkg-dev's tools are missing.
set -euo pipefail
build=$2
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
source "$(dirname "$0")/deb_build.sh"

listing=$(dpkg-deb -c "$deb")
for command in zrvsetup zrvscan zrvreroll zrvtermcfg zrvansiview zrvdata; do
  grep -q -- "-rwxr-xr-x .* ./usr/bin/$command\$" <<<"$listing" || fail "usr/bin/$command missing:
$listing"
  grep -q -- " ./usr/share/man/man1/$command.1.gz\$" <<<"$listing" || fail "man page of $command missing:
$listing"
done
for doc in README.md copyright changelog.Debian.gz; do
  grep -q -- " ./usr/share/doc/zorvane-kit/$doc\$" <<<"$listing" || fail "$doc missing"
done
grep -q -- "-rwxr-xr-x .* ./usr/bin/zorvane-maintenance\$" <<<"$listing" || fail "usr/bin/zorvane-maintenance missing"
for unit in zorvane-maintenance@.service zorvane-maintenance@.timer; do
  grep -q -- "-rw-r--r-- .* ./usr/lib/systemd/system/$unit\$" <<<"$listing" || fail "$unit missing:
$listing"
done
# The description names every command.
description=$(dpkg-deb -f "$deb" Description)
for command in zrvsetup zrvscan zrvreroll zrvtermcfg zrvansiview zrvdata zorvane-maintenance; do
  grep -qw -- "$command" <<<"$description" || fail "the description does not name $command"
done
[ "$(dpkg-deb -f "$deb" Package)" = zorvane-kit ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section: $(dpkg-deb -f "$deb" Section)"
configured=$(sed -n 's/^ZORVANE_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ -n "$configured" ] && [ "$(dpkg-deb -f "$deb" Maintainer)" = "$configured" ] ||
  fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer), configured: $configured"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *"libc6 (>="* && $depends == *"libstdc++6 (>="* ]] || fail "Depends: $depends"

# The packaged programs run from any folder.
dpkg-deb -x "$deb" "$work/root"
for command in zrvsetup zrvscan zrvreroll zrvtermcfg zrvansiview zrvdata; do
  sections=$(readelf -S "$work/root/usr/bin/$command") || fail "$command is not an ELF file"
  if grep -q -e '\.symtab' -e '\.debug_' <<<"$sections"; then fail "$command is not stripped"; fi
  zcat "$work/root/usr/share/man/man1/$command.1.gz" | cmp -s - "$1/man/$command.1" ||
    fail "the packaged man page of $command is not man/$command.1"
done
grep -qx 'ExecStart=/usr/bin/zorvane-maintenance .*' "$work/root/usr/lib/systemd/system/zorvane-maintenance@.service" ||
  fail "the packaged service does not run /usr/bin/zorvane-maintenance"
mkdir "$work/game"
cd "$work/game"
out=$(echo y | env -u ZORVANE_DRIVES "$work/root/usr/bin/zrvsetup") || fail "zrvsetup exited $?: $out"
[[ $out == *"Zorvane should run once configured."* ]] || fail "zrvsetup said: $out"
echo "$(basename "$deb"): Depends: $depends"
