#!/usr/bin/env bash
# Builds and prints the performance figures of the program, each against its target.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
sa_build
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false' ./build/bench/bench_link
