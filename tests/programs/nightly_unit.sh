#!/usr/bin/env bash
# The nightly service as systemd would run it: its command line and
# environment taken from the installed zorvane-maintenance@.service (the
# instance being a game set up with a drive map), run under env -i (no TERM,
# no ZORVANE_DRIVES, a short PATH) in its working directory.
#   - a good night writes nothing at all, ends with 0 and leaves a backup
#     whose manifest covers the game's files and verifies;
#   - a night on which ZrvScan recreated a file says so and ends with 1, and
#     removes no older backup, while the next clean night prunes to N;
#   - run as root on a game owned by another user, the files it makes
#     belong to that user.
# Before that, systemd-analyze (where it is installed) verifies the units.
#   nightly_unit.sh SOURCE_DIR BUILD_DIR
# Exits 77 (skipped) while zrvdata backup has no --keep option.
set -euo pipefail
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
bin=$work/prefix/bin
unit=$work/prefix/lib/systemd/system/zorvane-maintenance@.service
[ -f "$unit" ] || fail "no zorvane-maintenance@.service installed"
# systemd's own reading of the installed units, as this instance: any word
# it says (an unknown key, a bad value, a missing program or man page) fails.
if command -v systemd-analyze >/dev/null; then
  verified=$(cd "${unit%/*}" && MANPATH=$work/prefix/share/man:/usr/share/man \
             systemd-analyze verify zorvane-maintenance@srv-dos-c-GAME.service \
                                    zorvane-maintenance@srv-dos-c-GAME.timer 2>&1) ||
    fail "systemd-analyze verify: $verified"
  [ -z "$verified" ] || fail "systemd-analyze verify: $verified"
fi
"$bin/zrvdata" backup --help | grep -q -e '--keep' ||
  { echo "skipped: zrvdata backup has no --keep option, which the unit's command line uses"; exit 77; }

# The game, with its drive map kept beside it by zrvsetup.
game=$work/dos/c/GAME
mkdir -p "$game"
(cd "$game" && echo y | ZORVANE_DRIVES="C=$work/dos/c" "$bin/zrvsetup" >/dev/null) || fail "zrvsetup failed"
[ -s "$game/.zorvane-drives" ] || fail "zrvsetup kept no .zorvane-drives"

# The unit's command, environment and working directory, with the instance's
# %f (the unescaped game folder) and its ${VARIABLES} put in as systemd does.
mapfile -t exec_lines < <(sed -n 's/^ExecStart=//p' "$unit")
[ ${#exec_lines[@]} = 1 ] || fail "not one ExecStart= line: ${exec_lines[*]}"
mapfile -t unit_env < <(sed -n 's/^Environment=//p' "$unit")
directory=$(sed -n 's/^WorkingDirectory=//p' "$unit")
[ "$directory" = %f ] || fail "WorkingDirectory=$directory, not the game folder"
command_line=${exec_lines[0]//%f/$game}
[[ $command_line != *[\"\'\\]* ]] || fail "a quoted ExecStart= is not split by this test: $command_line"

# Runs one night with the unit's environment (and the given overrides, as a
# drop-in would add); sets $status, $out and $err.
night() {
  local line=$command_line assignment
  # The overrides first: the first value put in for a variable is the one
  # that counts, as a drop-in's Environment= wins over the unit's.
  for assignment in "$@" "${unit_env[@]}"; do
    line=${line//"\${${assignment%%=*}}"/${assignment#*=}}
  done
  [[ $line != *'${'* ]] || fail "an unset variable in: $line"
  local -a argv
  read -r -a argv <<<"$line"
  status=0
  (cd "$game" && env -i PATH="$bin:/usr/bin:/bin" "${unit_env[@]}" "$@" "${argv[@]}") \
    </dev/null >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
backups() { find "$game/Backups" -mindepth 1 -maxdepth 1 -type d | sort; }

# A backup is whole: its manifest names every file in it and each digest
# matches, and it holds every file of the game (but the kit's own dot files
# and the backups), as the game has it now. (A backup names a file by its
# place, Log/TIME.LOG for the time log wherever it lies: compared by content.)
check_backup() {
  local backup=$1
  [ -f "$backup/manifest.json" ] || fail "no manifest in $backup"
  # Each file's object: its "name" and "sha256", as sha256sum's check list.
  awk '/^[[:space:]]*[{][[:space:]]*$/ { name = ""; sum = "" }
       match($0, /"name": "[^"]*"/) { name = substr($0, RSTART + 9, RLENGTH - 10) }
       match($0, /"sha256": "[0-9a-f]+"/) { sum = substr($0, RSTART + 11, RLENGTH - 12) }
       /^[[:space:]]*[}],?[[:space:]]*$/ { if (name != "" && sum != "") print sum "  " name; name = ""; sum = "" }' \
    "$backup/manifest.json" >"$work/sums"
  [ "$(wc -l <"$work/sums")" = "$(find "$backup" -type f ! -name manifest.json | wc -l)" ] ||
    fail "the manifest does not name every file of $backup"
  (cd "$backup" && sha256sum --check --quiet "$work/sums") || fail "$backup does not verify"
  diff <(cut -c1-64 "$work/sums" | sort) \
       <(find "$game" -path "$game/Backups" -prune -o -type f ! -name '.*' -exec sha256sum {} + | cut -c1-64 | sort) ||
    fail "$backup does not hold the game as it is"
}

night
[ "$status" = 0 ] && [ -z "$out$err" ] || fail "a good night: status $status, said: $out$err"
mapfile -t made < <(backups)
[ ${#made[@]} = 1 ] || fail "a good night made ${#made[@]} backups"
check_backup "${made[0]}"

rm "$game/Data/ITEMS.DAT"
night ZORVANE_KEEP_BACKUPS=1
[ "$status" = 1 ] || fail "a night with a repair ended with $status: $out$err"
[[ $err == *"Created the missing Items File"*"$game/Data/ITEMS.DAT"* ]] || fail "the repair was not told: $out$err"
[ -f "$game/Data/ITEMS.DAT" ] || fail "ITEMS.DAT was not created again"
mapfile -t made < <(backups)
[ ${#made[@]} = 2 ] || fail "after a night with a repair and --keep 1: ${#made[@]} backups"
check_backup "${made[1]}"

night ZORVANE_KEEP_BACKUPS=1
[ "$status" = 0 ] && [ -z "$out$err" ] || fail "the next good night: status $status, said: $out$err"
mapfile -t made < <(backups)
[ ${#made[@]} = 1 ] || fail "a good night with --keep 1 left ${#made[@]} backups"
check_backup "${made[0]}"

# Root runs the game's programs as the owner of the game folder.
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  chmod 755 "$work" "$work/dos" "$work/dos/c"
  chown -R nobody "$game"
  rm "$game/Data/ITEMS.DAT"
  night
  [ "$status" = 1 ] || fail "a repair under root: status $status: $out$err"
  [ "$(stat -c %U "$game/Data/ITEMS.DAT")" = nobody ] || fail "ITEMS.DAT made as $(stat -c %U "$game/Data/ITEMS.DAT")"
  newest=$(backups | tail -n 1)
  [ "$(stat -c %U "$newest")" = nobody ] || fail "the backup made as $(stat -c %U "$newest")"
fi
echo "the unit's command under env -i: quiet on a good night, a repair told with status 1"
