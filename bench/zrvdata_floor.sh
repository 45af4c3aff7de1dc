#!/usr/bin/env bash
# zrvdata check, backup and restore beside the floor: the same work done by
# plain tools on the same files. The floor of check is cat of the game's
# files; of backup, cp into a new folder, sha256sum and an fsync of every
# copy; of restore, sha256sum of the backup, cp back over the game and an
# fsync of every file and of every folder written.
#
# Builds two games with the built setup: a big one (every player, fort, item
# and time-log slot and every message base in use, MESSAGES messages in each
# of the 20 Area files: about 95 MB at 2000) and a small one (a new game).
# Then, RUNS times, ours and the floor in turn (A B A B ...), each command
# repeated REPS times in one timed shell so that GNU time's 10 ms steps
# stay small beside the figure. Prints, per game and command, the median CPU
# time (user + system) of one repetition of ours and of the floor, the
# median of the ratios pair by pair, and ours' peak memory (the "Maximum
# resident set size" of /usr/bin/time -v, one run alone).
#
#   bench/zrvdata_floor.sh [BUILD_DIR [RUNS [MESSAGES]]]
#
# BUILD_DIR defaults to build/release (cmake --preset release && cmake
# --build build/release --target zrvdata setup). Needs GNU time
# (/usr/bin/time), coreutils and perl. Works in a temporary folder that it
# removes at the end.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build/release}" && pwd)
runs=${2:-5}
messages=${3:-2000}
zrvdata=$build/zrvdata/zrvdata
setup=$build/setup/setup
for program in "$zrvdata" "$setup"; do
  [ -x "$program" ] || { echo "$program is not built" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time (GNU time) is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fills a new game: every slot in use, MESSAGES messages in each Area file.
fill_game() {
  perl - "$1" "$2" <<'PERL'
use strict; use warnings;
my ($game, $messages) = @ARGV;
sub patch {
  my ($path, $offset, $bytes) = @_;
  open(my $f, '+<:raw', $path) or die "$path: $!";
  seek($f, $offset, 0); print $f $bytes; close($f);
}
# A text field: its length byte, the text, zeros to the end of the field.
sub text { my ($max, $s) = @_; return chr(length $s) . $s . ("\0" x ($max - length $s)); }
my $in_use = pack('v', 18744);
my ($d, $m) = ("$game/Data", "$game/Messages");
for my $slot (1..100) {
  patch("$d/USERS.DAT", $slot * 601 + 53, text(40, "Real Name $slot"));
  patch("$d/USERS.DAT", $slot * 601 + 115, text(40, "Player $slot"));
  patch("$d/FORTS.DAT", $slot * 1779 + 844, text(40, "Player $slot"));
  patch("$d/FORTS.DAT", $slot * 1779 + 885, $in_use);
}
for my $slot (1..200) {
  patch("$d/ITEMS.DAT", $slot * 75 + 4, text(40, "Item $slot"));
  patch("$d/ITEMS.DAT", $slot * 75 + 73, $in_use);
}
my $log_slots = int((-s "$d/TIME.LOG") / 83) - 1;
patch("$d/TIME.LOG", $_ * 83, $in_use . text(80, "Player $_ timed out")) for 1..$log_slots;
my $message = pack('v3', 1, 2, 3);
$message .= text(80, "Header $_ of a message") for 1..4;
$message .= text(81, "A line of the message, as a caller typed it.") for 1..25;
die "message record is " . length($message) unless length($message) == 2380;
for my $base (1..20) {
  patch("$d/MSGBASES.DAT", $base * 164, text(80, "Base $base") . text(80, "C:\\") . $in_use);
  open(my $f, '>:raw', "$m/AREA$base.MES") or die;
  print $f ("\0" x 2380); print $f ($message x $messages); close($f);
}
PERL
}

make_game() {  # DIR [fill]
  mkdir -p "$1"
  (cd "$1" && echo y | "$setup" >/dev/null)
  if [ "${2:-}" = fill ]; then fill_game "$1" "$messages"; fi
  [ "$(cd "$1" && "$zrvdata" check)" = "No findings: every file of the game is in order." ] ||
    { echo "the game in $1 has findings" >&2; exit 1; }
}

# CPU seconds (user + system) of one timed shell command.
cpu_of() {
  /usr/bin/time -f '%U %S' -o "$work/time" sh -c "$1" >/dev/null 2>"$work/stderr" ||
    { echo "failed: $1" >&2; cat "$work/stderr" >&2; exit 1; }
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

peak_kib() {  # the largest resident set among the processes of one shell command
  /usr/bin/time -v -o "$work/peak" sh -c "$1" >/dev/null 2>&1
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/peak"
}

# Runs ours (A) and the floor (B) in turn; prints one line of figures.
# A and B are shell commands using $i, the repetition (1 to REPS).
compare() {  # GAME LABEL REPS A B [CLEAN]
  local game=$1 label=$2 reps=$3 a=$4 b=$5 clean=${6:-true}
  local loop_a="cd '$game' && for i in \$(seq $reps); do $a; done"
  local loop_b="cd '$game' && for i in \$(seq $reps); do $b; done"
  : >"$work/a"; : >"$work/b"; : >"$work/ratio"
  for _ in $(seq "$runs"); do
    local ta tb
    ta=$(cpu_of "$loop_a"); (cd "$game" && eval "$clean")
    tb=$(cpu_of "$loop_b"); (cd "$game" && eval "$clean")
    echo "$ta" >>"$work/a"; echo "$tb" >>"$work/b"
    awk -v a="$ta" -v b="$tb" 'BEGIN { if (b > 0) printf "%.3f\n", a / b }' >>"$work/ratio"
  done
  local peak
  peak=$(peak_kib "cd '$game' && i=peak && $a")
  (cd "$game" && eval "$clean")
  printf '%-6s %-8s %10.4f %10.4f %8.2f %10.1f\n' "$(basename "$game")" "$label" \
    "$(median <"$work/a" | awk -v r="$reps" '{ print $1 / r }')" \
    "$(median <"$work/b" | awk -v r="$reps" '{ print $1 / r }')" \
    "$(median <"$work/ratio")" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
}

bench_game() {  # GAME CHECK_REPS COPY_REPS
  local game=$1 check_reps=$2 copy_reps=$3
  local files="ZORVANE.CFG Data/* Messages/*"
  # The backup that restore puts back, and the digests its floor checks.
  (cd "$game" && "$zrvdata" backup "$work/kept" >/dev/null)
  (cd "$work/kept" && sha256sum ZORVANE.CFG Data/* Messages/* >"$work/kept.sums")
  compare "$game" check "$check_reps" "'$zrvdata' check" "cat $files"
  compare "$game" backup "$copy_reps" "'$zrvdata' backup '$work/bk.'\$i" \
    "mkdir -p '$work/bk.'\$i/Data '$work/bk.'\$i/Messages && cp ZORVANE.CFG '$work/bk.'\$i/ && cp Data/* '$work/bk.'\$i/Data/ && cp Messages/* '$work/bk.'\$i/Messages/ && sha256sum $files >'$work/bk.'\$i/SHA256SUMS && sync '$work/bk.'\$i/* '$work/bk.'\$i/Data/* '$work/bk.'\$i/Messages/*" \
    "rm -rf '$work'/bk.*"
  compare "$game" restore "$copy_reps" "'$zrvdata' restore '$work/kept'" \
    "(cd '$work/kept' && sha256sum --quiet -c '$work/kept.sums') && cp '$work/kept/ZORVANE.CFG' . && cp '$work'/kept/Data/* Data/ && cp '$work'/kept/Messages/* Messages/ && sync $files . Data Messages"
  rm -rf "$work/kept" "$work/kept.sums"
}

make_game "$work/big" fill
make_game "$work/small"
echo "big: $(du -sh "$work/big" | cut -f1), small: $(du -sh "$work/small" | cut -f1); $runs runs each, ours and the floor in turn"
printf '%-6s %-8s %10s %10s %8s %10s\n' game command "ours cpu s" "floor s" "ratio" "peak MiB"
bench_game "$work/big" 10 2
bench_game "$work/small" 100 20
