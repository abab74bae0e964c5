#!/usr/bin/env bash
# Sets up a fresh machine, builds the programs and makes the Debian package in build/.
# Install it with: sudo apt-get install ./build/sensor-assistant_*.deb
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the package holds; installing does not build the rest.
targets=(sensor-assistant sensor-sim)
if grep -q '^sensor-cli:' <(cmake --build build --target help); then targets+=(sensor-cli); fi
cmake --build build -j "$(nproc)" --target "${targets[@]}"
(cd build && cpack -G DEB >/dev/null)
ls -1 "$PWD"/build/sensor-assistant_*.deb
