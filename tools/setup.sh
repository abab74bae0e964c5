#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when missing.
# Sourced by run.sh, test.sh and bench.sh.
set -euo pipefail

sa_packages=(
  cmake ninja-build g++ pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev libqwt-qt5-dev
  libmodbus-dev socat
  xvfb x11-utils imagemagick fonts-noto-cjk
  dpkg-dev desktop-file-utils help2man lintian
  util-linux g++-mingw-w64-x86-64-posix clang-format
)
# The Windows build and its tests under Wine (tools/windows_build.sh, tools/windows_test.sh).
if [ "${SA_WINDOWS:-0}" = 1 ]; then
  sa_packages+=(
    mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix make perl xz-utils
    wine wine64 fonts-wine nsis zip unzip fonts-dejavu-core fonts-noto-cjk xvfb
  )
fi

sa_missing=()
for pkg in "${sa_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    sa_missing+=("$pkg")
  fi
done

if ((${#sa_missing[@]})); then
  echo "Installing: ${sa_missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${sa_missing[@]}"
fi

sa_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Configures and builds into build/ (Release with debug info).
sa_build() {
  cmake -S "$sa_root" -B "$sa_root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$sa_root/build" -j "$(nproc)"
}

# The same with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/.
sa_build_sanitized() {
  cmake -S "$sa_root" -B "$sa_root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DSA_SANITIZE=ON >/dev/null
  cmake --build "$sa_root/build-asan" -j "$(nproc)"
}
