#!/usr/bin/env bash
# zorvane-maintenance, installed, run directly (as from cron) under env -i:
# its statuses and what it says when a night is not a good one. (The
# service's own command line is nightly_unit.sh's.)
#   maintenance_script.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
script=$work/prefix/bin/zorvane-maintenance

# Runs the script from / with a short PATH (the kit's programs are found
# beside it); sets $status, $out and $err.
run() {
  status=0
  (cd / && env -i PATH=/usr/bin:/bin "$script" "$@") </dev/null >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# Usage errors: status 2, said on standard error, nothing run.
mkdir "$work/empty"
for arguments in "--keep 0 $work/empty" "--keep x $work/empty" "--keep" "$work/empty $work/empty" "--force"; do
  read -r -a argv <<<"$arguments"
  run "${argv[@]}"
  [ "$status" = 2 ] && [ -z "$out" ] && [[ $err == *"--help"* ]] || fail "$arguments: status $status, said: $out$err"
done

# A folder that is no game: a failure (3), named.
run "$work/empty"
[ "$status" = 3 ] && [ -z "$out" ] && [[ $err == *"$work/empty: no ZORVANE.CFG"* ]] ||
  fail "no game: status $status, said: $out$err"

# A game with a damaged file: zrvdata check's findings, status 1, and the
# backup made all the same.
game=$work/GAME
mkdir "$game"
(cd "$game" && echo y | env -u ZORVANE_DRIVES "$work/prefix/bin/zrvsetup" >/dev/null) || fail "zrvsetup failed"
run "$game"
[ "$status" = 0 ] && [ -z "$out$err" ] || fail "a good night: status $status, said: $out$err"
[ "$(find "$game/Backups" -name manifest.json | wc -l)" = 1 ] || fail "a good night's backup: $(ls -R "$game/Backups")"
rm -r "$game/Backups"  # (two backups in one second would want two names)
printf 'damaged' >"$game/Data/CORPS.DAT"
run "$game"
[ "$status" = 1 ] || fail "a damaged file: status $status, said: $out$err"
[[ -z $out && $err == *"$game: zrvdata check found something"*"$game: the backup was made"* &&
   ${err,,} == *'data\corps.dat'* ]] || fail "a damaged file, said: $out$err"
[ "$(find "$game/Backups" -name manifest.json | wc -l)" = 1 ] || fail "no backup after a finding: $(ls -R "$game/Backups")"
echo "zorvane-maintenance: usage errors, no game, a finding"
