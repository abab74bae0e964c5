#!/usr/bin/env bash
# Builds and prints the performance figures of the program, each against its target.
# Usage: ./bench.sh [seconds of the 100 Hz stream run, default 60]
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
sa_build
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false' SENSOR_ASSISTANT_QUIET=1
# Every bench runs; each exits non-zero when one of its figures misses its target, and
# the script then names them and fails.
missed=()
run_bench() {
  "./build/bench/$1" "${@:2}" || missed+=("$1")
}
run_bench bench_link
run_bench bench_stream "${1:-60}"
run_bench bench_startup
run_bench bench_wave
run_bench bench_flash
run_bench bench_cli_flash
if ((${#missed[@]})); then
  echo "targets missed in: ${missed[*]}"
  exit 1
fi
echo "every target met"
