#!/usr/bin/env bash
# Runs what tools/windows_build.sh built under Wine: every cross-built test through ctest
# (offscreen), then sensor-cli.exe from the deploy folder end to end against the Linux
# virtual sensor, whose pseudo-terminal is mapped to a COM port: read, flash (the image
# the sensor received compared with the file) and version, directly and behind a USB
# adapter that batches every 16 ms.
# Needs the Linux build's virtual sensor (build/sim/sensor-sim; ./test.sh builds it).
# Usage: tools/windows_test.sh [ctest arguments]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$root/build-windows
sim=$root/build/sim/sensor-sim
SA_WINDOWS=1 source "$root/tools/setup.sh"
[ -f "$out/windows-build.env" ] || { echo "windows test: nothing built in $out (tools/windows_build.sh)"; exit 1; }
[ -x "$sim" ] || { echo "windows test: no virtual sensor at $sim (build the Linux tree first)"; exit 1; }
source "$root/tools/windows_env.sh"
sa_wine_prefix
sa_wine_fonts
started=$SECONDS
fail=0

# --- The cross-built tests --------------------------------------------------------------
# Tests that fail under Wine for a fault of the program not mended yet, each with its cause.
# They still run: one that passes is said, so that it leaves this list.
declare -A known=(
  [gui.tst_model_editor]="QSettings writes model files with CRLF line ends on Windows"
  [gui.tst_log_boxes]="the test reads a capture file back as local 8-bit, not UTF-8"
  [gui.tst_text_fits]="Wine's font metrics: the trend's range box is narrower than \"10 min\" needs"
  [gui.tst_text_fits_dpi120]="Wine's font metrics at 120 DPI: label_24's longest texts and the trend's range box"
)
echo "windows test: the cross-built tests under Wine"
known_regex=$(printf '%s|' "${!known[@]}")
known_regex="^(${known_regex%|})\$"
(cd "$out" && ctest --output-on-failure -j "${SA_JOBS:-4}" --timeout 300 -E "$known_regex" "$@") || fail=1
for name in $(printf '%s\n' "${!known[@]}" | sort); do
  if (cd "$out" && ctest -R "^$name\$" --timeout 300 >/dev/null 2>&1); then
    echo "  $name passes now: take it off the list of known failures"
    fail=1
  else
    echo "  known failure: $name (${known[$name]})"
  fi
done

# --- The installer: silent install, what it put where, the installed programs, silent removal
echo "windows test: the installer"
installer=$(ls "$out"/SensorAssistant-*-setup.exe)
programs="$WINEPREFIX/drive_c/Program Files/Sensor Assistant"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Sensor Assistant"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\SensorAssistant'
check_installed() {
  wine "$installer" /S || return 1
  local f
  for f in sensor-assistant.exe sensor-cli.exe uninstall.exe Qt5Core.dll platforms/qwindows.dll; do
    [ -f "$programs/$f" ] || { echo "not installed: $f"; return 1; }
  done
  [ -f "$menu/Sensor Assistant.lnk" ] || { echo "no Start-menu entry"; return 1; }
  wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | grep -q "$SA_WINDOWS_VERSION" ||
    { echo "no entry in the list of programs"; return 1; }
  [ "$(wine "$programs/sensor-cli.exe" --version 2>&1 | tr -d '\r')" = "sensor-cli $SA_WINDOWS_VERSION" ] ||
    { echo "the installed sensor-cli.exe does not run"; return 1; }
}
check_removed() {
  wine "$programs/uninstall.exe" /S || return 1
  # The uninstaller runs from a copy of itself and returns at once.
  wineserver -w
  [ ! -e "$programs" ] || { echo "left behind: $(ls "$programs")"; return 1; }
  [ ! -e "$menu" ] || { echo "the Start-menu entry is left"; return 1; }
  ! wine reg query "$uninstall_key" >/dev/null 2>&1 || { echo "the list of programs still names it"; return 1; }
}

# --- End to end: sensor-cli.exe against the virtual sensor on COM5 ----------------------
work=$(mktemp -d)
sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}
trap 'stop_sim; rm -rf "$work"' EXIT
port=COM5
cli() { wine "$out/deploy/sensor-cli.exe" "$@"; }

# Starts the virtual sensor with the given options and maps its pseudo-terminal to COM5.
start_sim() {
  stop_sim
  : >"$work/sim.out"
  "$sim" "$@" >"$work/sim.out" 2>"$work/sim.err" </dev/null &
  sim_pid=$!
  local device= tries=0
  # Its first line names the device.
  while [ -z "$device" ] && ((tries++ < 100)); do
    sleep 0.1
    device=$(head -1 "$work/sim.out")
  done
  [ -n "$device" ] || { cat "$work/sim.err"; echo "windows test: the virtual sensor did not start"; exit 1; }
  wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$device" /f >/dev/null 2>&1
  # Wine makes its dosdevices links from the registry when it starts.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

e2e_case() {
  local name=$1
  shift
  if "$@"; then
    echo "  ok    $name"
  else
    echo "  FAIL  $name"
    fail=1
  fi
}

e2e_case "silent install (/S)" check_installed
e2e_case "silent removal (/S)" check_removed

# Ten readings with a header, each a time and a distance within the moving target's range.
check_read() {
  cli read -p "$port" --count 10 >"$work/read.csv" 2>"$work/read.err" || { cat "$work/read.err"; return 1; }
  tr -d '\r' <"$work/read.csv" | awk -F, 'NR == 1 { ok = ($0 == "time_s,channel1"); next }
    { n++; if ($2 < 500 || $2 > 1500) ok = 0 } END { exit !(ok && n == 10) }' ||
    { cat "$work/read.csv"; return 1; }
}

check_version() {
  [ "$(cli version -p "$port" 2>&1 | tr -d '\r')" = "BOOT V1.04" ]
}

# A 20 000-byte image (not a whole number of packets) arrives as it was sent.
check_flash() {
  head -c 20000 /dev/urandom >"$work/image.bin"
  cli flash "$(sa_winpath "$work/image.bin")" -p "$port" >"$work/flash.out" 2>&1 || { cat "$work/flash.out"; return 1; }
  cmp -s "$work/image.bin" "$work/received.bin" || { echo "image received differs"; cat "$work/flash.out"; return 1; }
}

# Qt SerialPort waits for a port's bytes with WaitCommEvent and a completion routine; a Wine
# that completes the wait without running the routine lets no Qt program read a byte.
probe=$out/wine_serial_probe.exe
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -o "$probe" "$root/tools/wine_serial_probe.c"
start_sim
e2e=1
if ! probe_result=$(wine "$probe" "$port" 2>&1); then
  e2e=0
  echo "windows test: end to end SKIPPED: $(wine --version) cannot deliver serial events to Qt SerialPort"
  echo "  (${probe_result//$'\r'/}; tools/wine_serial_probe.c): no Qt program reads a COM port under it"
fi

for batch in "" 16; do
  ((e2e)) || break
  options=(--image-out "$work/received.bin")
  label="direct"
  if [ -n "$batch" ]; then
    options+=(--usb-batch "$batch")
    label="behind --usb-batch $batch"
  fi
  echo "windows test: sensor-cli.exe on $port, $label"
  rm -f "$work/received.bin"
  start_sim "${options[@]}"
  e2e_case "read ($label)" check_read
  e2e_case "version ($label)" check_version
  e2e_case "flash ($label)" check_flash
done
stop_sim

echo "windows test: $((SECONDS - started)) s"
[ "$fail" = 0 ] || { echo "windows test: failed"; exit 1; }
echo "windows test: passed"
