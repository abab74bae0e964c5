#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks that the menu entry, its
# launcher and its icons are where a desktop looks for them.
# Usage: install_check.sh <build folder> [1 when the build makes manual pages]
set -euo pipefail
build=$1
man_pages=${2:-0}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
need() {
  if [ ! -e "$prefix/$1" ]; then echo "missing: $1"; fail=1; fi
}
need_exec() {
  if [ ! -x "$prefix/$1" ]; then echo "missing or not executable: $1"; fail=1; fi
}
need_exec bin/sensor-assistant
need_exec bin/sensor-sim
need_exec bin/sensor-cli
need_exec bin/sensor-assistant-launch
entry=share/applications/sensor-assistant.desktop
need "$entry"
for size in 16 32 48 256; do need "share/icons/hicolor/${size}x${size}/apps/sensor-assistant.png"; done
need share/icons/hicolor/scalable/apps/sensor-assistant.svg
need share/doc/sensor-assistant/copyright
if [ "$man_pages" = 1 ]; then
  for program in sensor-assistant sensor-cli sensor-sim; do
    need "share/man/man1/$program.1.gz"
    zcat "$prefix/share/man/man1/$program.1.gz" | grep -q "^\.TH ${program^^} " || { echo "$program.1.gz is no manual page of $program"; fail=1; }
  done
  zcat "$prefix/share/man/man1/sensor-cli.1.gz" | grep -q 'Exit codes' || { echo "sensor-cli.1 lacks its help"; fail=1; }
  for section in '"EXIT STATUS"' FILES ENVIRONMENT EXAMPLES '"SEE ALSO"'; do
    zcat "$prefix/share/man/man1/sensor-cli.1.gz" | grep -qx "\.SH $section" || { echo "sensor-cli.1 lacks $section"; fail=1; }
  done
  # A page for every command that sensor-cli --help lists, with that command's options.
  for command in $("$prefix/bin/sensor-cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]*\) .*/\1/p'); do
    page=$prefix/share/man/man1/sensor-cli-$command.1.gz
    if [ ! -e "$page" ]; then echo "missing: the page of sensor-cli $command"; fail=1; continue; fi
    zcat "$page" | grep -q "^\.TH SENSOR-CLI-${command^^} " || { echo "sensor-cli-$command.1.gz is no page of its own"; fail=1; }
    summary=$("$prefix/bin/sensor-cli" "$command" --help | sed -n 2p | cut -d' ' -f1-3)
    zcat "$page" | grep -qF "$summary" || { echo "sensor-cli-$command.1.gz lacks the command's help ($summary)"; fail=1; }
  done
  zcat "$prefix/share/man/man1/sensor-assistant-launch.1.gz" | grep -q '^\.TH SENSOR\\-ASSISTANT\\-LAUNCH 1' ||
    { echo "sensor-assistant-launch.1.gz is no manual page of the launcher"; fail=1; }
fi
[ "$fail" -eq 0 ] || exit 1

# The command line runs from the installed place and links no widget library.
"$prefix/bin/sensor-cli" --help | grep -q '^Usage: sensor-cli' || { echo "sensor-cli --help failed"; exit 1; }
if ldd "$prefix/bin/sensor-cli" | grep -q 'libQt5Widgets'; then echo "sensor-cli links Qt Widgets"; exit 1; fi

# The entry names what was installed.
grep -qx 'Exec=sensor-assistant-launch' "$prefix/$entry" || { echo "Exec is not the launcher"; exit 1; }
grep -qx 'Icon=sensor-assistant' "$prefix/$entry" || { echo "Icon is not sensor-assistant"; exit 1; }

# The launcher enters the data folder (under XDG_DATA_HOME) before starting the program.
stage=$(mktemp -d -p "$prefix")
cp "$prefix/bin/sensor-assistant-launch" "$stage/"
printf '#!/bin/sh\npwd > "%s/started-in"\n' "$stage" > "$stage/sensor-assistant"
chmod +x "$stage/sensor-assistant"
(cd / && XDG_DATA_HOME="$stage/data" "$stage/sensor-assistant-launch")
[ "$(cat "$stage/started-in")" = "$stage/data/sensor-assistant" ] || { echo "launcher did not enter the data folder"; exit 1; }

if ! command -v desktop-file-validate >/dev/null; then
  echo "SKIP: desktop-file-validate is missing (package desktop-file-utils); the entry was not validated"
  exit 0
fi
desktop-file-validate "$prefix/$entry"
echo "installed layout and desktop entry are valid"
