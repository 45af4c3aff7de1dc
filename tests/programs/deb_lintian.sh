#!/usr/bin/env bash
# The .deb that cpack builds passes lintian, Debian's package checker, with no
# error and no warning, and its programs carry Debian's hardening (lintian
# tells a missing "bindnow" or fortified functions only as information).
#   deb_lintian.sh SOURCE_DIR BUILD_DIR
# Exits 77 (skipped) when cpack, dpkg-dev's tools or lintian are missing.
set -euo pipefail
build=$2
for tool in cpack dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
source "$(dirname "$0")/deb_build.sh"

# (As root lintian also says it would rather not run as root: no finding.)
status=0
report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
findings=$(grep -E '^(E|W): |^I: .* hardening-' <<<"$report" || true)
[ "$status" = 0 ] && [ -z "$findings" ] || fail "lintian (status $status):
$report"
echo "lintian: $(basename "$deb") has no error, no warning and its hardening"
