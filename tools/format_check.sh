#!/usr/bin/env bash
# Checks that every C++ source follows .clang-format. The formatter's version is pinned:
# another version formats some constructs differently and would report drift that is not there.
# Usage: tools/format_check.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
pinned=14
formatter=clang-format
if ! "$formatter" --version 2>/dev/null | grep -q "version $pinned\."; then
  if command -v "clang-format-$pinned" >/dev/null; then
    formatter="clang-format-$pinned"
  else
    echo "format check: clang-format $pinned is needed (found: $("$formatter" --version 2>/dev/null || echo none))" >&2
    exit 1
  fi
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i "${sources[@]}"
  exit 0
fi
if ! "$formatter" --dry-run --Werror "${sources[@]}" 2>/tmp/format_check.$$; then
  grep -o '^[^:]*:' /tmp/format_check.$$ | sort -u | sed 's/:$//; s/^/not formatted: /' >&2
  rm -f /tmp/format_check.$$
  echo "format check: run tools/format_check.sh --fix" >&2
  exit 1
fi
rm -f /tmp/format_check.$$
echo "format check: ${#sources[@]} files follow .clang-format"
