#!/usr/bin/env bash
# Builds and prints the performance figures of the program, each against its target.
# Usage: ./bench.sh [seconds of the 100 Hz stream run, default 60]
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
sa_build
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false' SENSOR_ASSISTANT_QUIET=1
./build/bench/bench_link
# A figure over its budget makes bench_stream exit non-zero; the other figures still print.
stream_status=0
./build/bench/bench_stream "${1:-60}" || stream_status=$?
./build/bench/bench_startup
./build/bench/bench_wave
./build/bench/bench_flash
./build/bench/bench_cli_flash
exit "$stream_status"
