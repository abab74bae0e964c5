#!/usr/bin/env bash
# Compiles the sources of the two shipped programs (sensor-assistant, sensor-cli) for
# Windows with MinGW-w64, syntax only, against this machine's Qt headers: a system call
# or a header that only POSIX has fails here. The platform files take their *_win.cpp
# side. Needs a configured and built tree for the generated form headers (ui_*.h).
# Usage: tools/windows_check.sh [build dir, default build] [sources, default all of them]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || { echo "windows check: $cxx missing (g++-mingw-w64-x86-64-posix)"; exit 1; }
qt=$(qmake -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt5)
qwt=$(dirname "$(find /usr/include -name qwt_plot.h -print -quit)")
forms="$build/sensor_gui_autogen/include"
[ -d "$forms" ] || { echo "windows check: no generated form headers in $forms (build first)"; exit 1; }

out="$build/windows_check"
mkdir -p "$out"
# Qt's and Qwt's own headers as system headers: their warnings are not ours.
flags=(-std=c++17 -Wall -Wextra -DSA_VERSION=\"0\" -DUNICODE -D_UNICODE
       -I"$root" -I"$forms" -isystem "$qt" -isystem "$qwt")
for module in QtCore QtGui QtWidgets QtSerialPort QtNetwork; do flags+=(-isystem "$qt/$module"); done

cd "$root"
if (($# > 1)); then
  sources=("${@:2}")
else
  mapfile -t sources < <(find app link protocols upgrade wave terminal settings ui cli platform -name '*.cpp' \
                           ! -name '*_posix.cpp' | sort)
fi
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -I{} sh -c '"$0" "$@" {} 2>&1 || true' \
        "$cxx" "${flags[@]}" -fsyntax-only >"$out/log.txt"
if grep -q "error" "$out/log.txt"; then
  grep -E "error|warning" "$out/log.txt" | head -40
  echo "windows check: $(grep -c 'error' "$out/log.txt") errors in ${#sources[@]} sources (log: $out/log.txt)"
  exit 1
fi
if [ -s "$out/log.txt" ]; then
  head -40 "$out/log.txt"
  echo "windows check: warnings in ${#sources[@]} sources (log: $out/log.txt)"
  exit 1
fi
echo "windows check: ${#sources[@]} sources compile for Windows (${SECONDS} s)"
