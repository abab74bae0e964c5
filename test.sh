#!/usr/bin/env bash
# Sets up a fresh machine, checks the sources' format, builds, and runs every test
# offscreen through ctest; then builds and runs the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails the run. Last,
# the Windows build (tools/windows_build.sh) and its tests under Wine
# (tools/windows_test.sh), when the cross-built Qt is cached or the machine has the cores to
# build it in minutes (8 or more; cold it takes about 70 CPU-minutes); otherwise the two
# programs' sources are only compiled for Windows (tools/windows_check.sh, syntax only),
# beside the tests.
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

# Qt SerialPort's upstream source for the Windows build, where the machine keeps it.
if [ -z "${SA_QTSERIALPORT_SOURCE:-}" ] && [ -f ../shared/third_party/qtserialport-everywhere-src-5.15.8.tar.xz ]; then
  SA_QTSERIALPORT_SOURCE=$(cd ../shared/third_party && pwd)/qtserialport-everywhere-src-5.15.8.tar.xz
  export SA_QTSERIALPORT_SOURCE
fi
windows_build=0
if tools/windows_build.sh --warm; then
  windows_build=1
  windows_why="the cross-built Qt is cached"
elif (($(nproc) >= 8)); then
  windows_build=1
  windows_why="$(nproc) cores build the cross Qt in minutes"
fi

# The house format first: it takes a few seconds.
tools/format_check.sh
sa_build
if [ "$windows_build" = 0 ]; then
  # The two programs' sources compile for Windows (MinGW-w64, syntax only), beside the tests.
  nice -n 10 tools/windows_check.sh build >build/windows_check.txt 2>&1 &
  windows_check=$!
fi
(cd build && ctest --output-on-failure -j 2 "$@")
if [ "$windows_build" = 0 ]; then
  windows_ok=0
  wait "$windows_check" || windows_ok=$?
  cat build/windows_check.txt
  if [ "$windows_ok" != 0 ]; then exit 1; fi
fi

if [ "$fast" = 1 ]; then
  echo "sanitizer run skipped (--fast)"
else
  sa_build_sanitized
  (
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    cd build-asan && ctest --output-on-failure -j 2 "$@"
  )
fi

if [ "$windows_build" = 1 ]; then
  echo "windows build and tests under Wine ($windows_why)"
  tools/windows_build.sh
  tools/windows_test.sh
else
  echo "windows build and tests under Wine skipped: the cross-built Qt is not cached and $(nproc) cores would take about $((70 / $(nproc))) minutes to build it (tools/windows_build.sh)"
fi
