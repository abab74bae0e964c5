#!/usr/bin/env bash
# Sets up a fresh machine, checks the sources' format, builds, and runs every test
# offscreen through ctest (and, beside it, compiles the two programs' sources for Windows: tools/windows_check.sh); then
# builds and runs the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the run.
# Usage: ./test.sh [--fast] [ctest arguments]   (--fast skips the sanitizer run)
set -euo pipefail
cd "$(dirname "$0")"
fast=0
if [ "${1:-}" = "--fast" ]; then
  fast=1
  shift
fi
source tools/setup.sh
export QT_QPA_PLATFORM=offscreen

# The house format first: it takes a few seconds.
tools/format_check.sh
sa_build
# The two programs' sources compile for Windows (MinGW-w64, syntax only), beside the tests.
nice -n 10 tools/windows_check.sh build >build/windows_check.txt 2>&1 &
windows_check=$!
(cd build && ctest --output-on-failure -j 2 "$@")
windows_ok=0
wait "$windows_check" || windows_ok=$?
cat build/windows_check.txt
if [ "$windows_ok" != 0 ]; then exit 1; fi

if [ "$fast" = 1 ]; then
  echo "sanitizer run skipped (--fast)"
  exit 0
fi
sa_build_sanitized
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
(cd build-asan && ctest --output-on-failure -j 2 "$@")
