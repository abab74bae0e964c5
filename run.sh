#!/usr/bin/env bash
# Sets up a fresh machine, builds, and starts the program together with the virtual
# sensor, whose pseudo-terminal appears in the port list as ./build/virtual-sensor.
# Extra arguments go to the virtual sensor (see build/sim/sensor-sim --help).
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
sa_build

link="$PWD/build/virtual-sensor"
./build/sim/sensor-sim --link "$link" "$@" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done

export SENSOR_ASSISTANT_EXTRA_PORTS="$link${SENSOR_ASSISTANT_EXTRA_PORTS:+:$SENSOR_ASSISTANT_EXTRA_PORTS}"
./build/sensor-assistant
