#!/usr/bin/env bash
# The manual pages through the checkers of the manual's own tools:
#   tests/packaging/man-lint.sh PAGE...
# mandoc -T lint with every message, of which only the style note on input lines longer than 80
# bytes is let pass (the pages keep one sentence a line), so a page without its date fails too;
# and the check that lintian runs, man with groff's warnings on, which must say nothing. Pages
# may be gzipped. Needs mandoc and man.
set -uo pipefail

fail() {
  echo "man-lint: FAILED: $*" >&2
  exit 1
}

[ $# -gt 0 ] || { echo "usage: $0 PAGE..." >&2; exit 2; }
command -v mandoc >/dev/null || fail "mandoc is missing"
command -v man >/dev/null || fail "man is missing"

problems=0
for page in "$@"; do
  [ -f "$page" ] || fail "no page $page"
  notes=$(mandoc -T lint -W all "$page" 2>&1 | grep -v ': STYLE: input text line longer than 80 bytes')
  if [ -n "$notes" ]; then
    echo "$notes" >&2
    problems=$((problems + 1))
  fi
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    problems=$((problems + 1))
  fi
done
[ "$problems" = 0 ] || fail "$problems findings in $*"
echo "man-lint: $# pages: nothing beyond notes on line length"
