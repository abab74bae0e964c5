#!/usr/bin/env bash
# The Wine side of the Windows build, sourced by tools/windows_test.sh and used as the
# emulator through which ctest runs the cross-built tests (tools/windows_build.sh sets it):
#   tools/windows_env.sh PROGRAM.exe [arguments]    runs PROGRAM under Wine
# A private Wine prefix in the cache, never the user's; the DLLs come from the build's
# deploy folder, the plugins (offscreen among them) and fonts from the cross Qt's prefix
# and this machine's Debian fonts.
sa_win_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sa_win_out=${SA_WINDOWS_BUILD:-$sa_win_root/build-windows}
sa_win_cache=${XDG_CACHE_HOME:-$HOME/.cache}/sensor-assistant
# Written by windows_build.sh: the cross Qt's and Qwt's prefixes, the version.
# shellcheck source=/dev/null
source "$sa_win_out/windows-build.env"

export WINEPREFIX=$sa_win_cache/wine
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# A path of this machine as Windows programs under Wine name it (Wine's Z: is /).
sa_winpath() { local p=$1; echo "Z:${p//\//\\}"; }

# Wine hands no QT_* variable to a Windows program: WINEQT_X=v arrives as QT_X=v.
sa_wine_forward_qt() {
  local name
  for name in $(compgen -e); do
    case $name in QT_*) export "WINE$name=${!name}" ;; esac
  done
}

# Fonts for the offscreen platform, which on Windows finds none of its own.
sa_wine_fonts() {
  local fonts=$sa_win_cache/wine-fonts
  if [ ! -d "$fonts" ]; then
    mkdir -p "$fonts.new"
    find /usr/share/fonts/truetype/dejavu /usr/share/fonts/opentype/noto -name 'DejaVuSans*.ttf' -o \
      -name 'NotoSansCJK-Regular.ttc' -o -name 'NotoSansCJK-Bold.ttc' 2>/dev/null | while read -r f; do
      ln -sf "$f" "$fonts.new/"
    done
    mv "$fonts.new" "$fonts"
  fi
  QT_QPA_FONTDIR=$(sa_winpath "$fonts")
  export QT_QPA_FONTDIR
}

# Makes the prefix once (about half a minute), then starts in a second.
sa_wine_prefix() {
  if [ ! -f "$WINEPREFIX/.made" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.made"
  fi
  # Wine's own fonts (fonts-wine) are found only in the prefix's Fonts folder; without
  # Tahoma, Wine's default font for Windows' "MS Shell Dlg" is whatever fontconfig offers
  # (here a math font whose lines are 46 px tall at 8 pt), and every window looks broken.
  if [ ! -e "$WINEPREFIX/drive_c/windows/Fonts/tahoma.ttf" ] && [ -f /usr/share/wine/fonts/tahoma.ttf ]; then
    ln -sf /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  sa_wine_prefix
  sa_wine_fonts
  # QtTest writes to the debugger, not to the console, unless told.
  export QT_FORCE_STDERR_LOGGING=1
  WINEPATH="$(sa_winpath "$sa_win_out/deploy");$(sa_winpath "$SA_QT_PREFIX/bin");$(sa_winpath "$SA_QWT_PREFIX/lib")"
  export WINEPATH
  # The cross Qt's plugins: the offscreen platform is not in the deploy folder.
  QT_PLUGIN_PATH=$(sa_winpath "$SA_QT_PREFIX/plugins")
  export QT_PLUGIN_PATH
  sa_wine_forward_qt
  exec wine "$@"
fi
