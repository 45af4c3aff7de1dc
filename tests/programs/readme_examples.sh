#!/usr/bin/env bash
# Runs the README's examples as written: every block fenced as "```sh example"
# in order, in one shell (so a "cd" carries over, as for a reader typing
# them), in a scratch home folder, with the built programs on PATH under
# their installed names. Any failing command fails the test.
#   readme_examples.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin" "$work/home"
for pair in setup/setup:zrvsetup scan/ZrvScan:zrvscan reroll/reroll:zrvreroll \
            termcfg/termcfg:zrvtermcfg ansiview/ansiview:zrvansiview; do
  ln -s "$build/${pair%%:*}" "$work/bin/${pair##*:}"
done

examples=$(awk '/^```sh example$/ { inside = 1; blocks++; next }
                inside && /^```$/ { inside = 0; next }
                inside { print }
                END { if (blocks == 0) exit 1 }' "$source_dir/README.md") ||
  { echo "FAIL: no \`\`\`sh example block in README.md"; exit 1; }

cd "$work/home"
env -u ZORVANE_DRIVES HOME="$work/home" PATH="$work/bin:$PATH" \
  bash -euo pipefail -v -c "$examples" </dev/null
echo "every README example ran"
