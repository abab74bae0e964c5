#!/usr/bin/env bash
# Sets up a fresh machine, builds the programs and makes the Debian package in build/.
# Install it with: sudo apt-get install ./build/sensor-assistant_*.deb
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the package holds; installing does not build the rest.
targets=(sensor-assistant sensor-sim)
help=$(cmake --build build --target help)
for target in sensor-cli man_pages package_changelog; do
  if grep -qE "(^|/)$target: phony" <<<"$help"; then targets+=("$target"); fi
done
cmake --build build -j "$(nproc)" --target "${targets[@]}"
(cd build && cpack -G DEB >/dev/null)
# Debian's package checker: errors fail the packaging.
if command -v lintian >/dev/null; then lintian --fail-on error build/sensor-assistant_*.deb; fi
ls -1 "$PWD"/build/sensor-assistant_*.deb
