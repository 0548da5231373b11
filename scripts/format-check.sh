#!/usr/bin/env bash
# Checks every tracked C++ source against .clang-format; prints the files that differ and
# fails when there is one. `scripts/format-check.sh --fix` formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format)
if [ "${1:-}" = "--fix" ]; then
  git ls-files -z '*.h' '*.cpp' | xargs -0 -r -n 50 -P "$(nproc)" "$format" -i
  exit 0
fi
offenders=$(git ls-files -z '*.h' '*.cpp' |
  xargs -0 -r -n 50 -P "$(nproc)" "$format" --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$offenders" ]; then
  echo "Not formatted as .clang-format says (scripts/format-check.sh --fix mends them):"
  echo "$offenders"
  exit 1
fi
echo "format check: every source as .clang-format says"
