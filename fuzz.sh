#!/usr/bin/env bash
# Builds the fuzz targets with clang and sanitizers and runs each for a while.
# Usage: ./fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
if ! command -v clang++ >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then sudo apt-get install -y -qq clang libclang-rt-14-dev; else apt-get install -y -qq clang libclang-rt-14-dev; fi
fi
cmake -S . -B build-fuzz -G Ninja -DSA_FUZZ=ON -DSA_WERROR=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzz_parsers -j "$(nproc)"
mkdir -p build-fuzz/corpus
./build-fuzz/fuzz/fuzz_parsers -max_total_time="${1:-60}" -max_len=512 build-fuzz/corpus
