#!/usr/bin/env bash
# The manual page renders without a warning, as man shows it. Exits 77 (skipped) without man.
#
#   manual.sh PAGE
set -euo pipefail
page=$1
if ! command -v man >/dev/null || ! command -v groff >/dev/null; then
  echo "skipped: man and groff are not installed (scripts/install-deps installs them)"
  exit 77
fi
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings"
  echo "the manual page renders with the warnings above"
  exit 1
fi
lines=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | wc -l)
echo "the manual page renders without a warning: $lines lines"
[ "$lines" -gt 50 ]
