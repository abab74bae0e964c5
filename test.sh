#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs every test offscreen through ctest.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
sa_build
cd build
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j 2 "$@"
