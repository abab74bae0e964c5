#!/usr/bin/env bash
# Cross-builds both programs and the tests that need no pseudo-terminal for Windows x86-64
# with MinGW-w64 (posix threads), against a Qt, Qt SerialPort and Qwt built here from their
# Debian sources and kept in ${XDG_CACHE_HOME:-~/.cache}/sensor-assistant/ under a key of
# the package versions and the flags (a second run takes minutes). Then it lays out what
# windeployqt would copy in build-windows/deploy/ and packs it twice: an NSIS installer
# build-windows/SensorAssistant-<version>-setup.exe and build-windows/SensorAssistant-<version>-portable.zip.
#
# Sources come through a private apt configuration made from this machine's own deb entries
# (their deb-src twins); the system's apt configuration is left as it is. Qt SerialPort's
# tarball is taken from SA_QTSERIALPORT_SOURCE when that is set (its SHA-256 checked
# against SA_QTSERIALPORT_SHA256), else from apt-get source.
#
# Usage: tools/windows_build.sh            build everything that is missing or changed
#        tools/windows_build.sh --warm     exit 0 when the cross Qt and Qwt are cached (builds nothing, no network)
# SA_JOBS sets the parallel jobs (default: the cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${SA_JOBS:-$(nproc)}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/sensor-assistant
out=$root/build-windows
# The upstream release Debian bookworm ships; its checksum as its publisher gives it.
sp_sha256_known=${SA_QTSERIALPORT_SHA256:-6958041d9f09ec1a03aeb6f1d589025af217883bf5b4f42e2fc8e6eaceb12648}
host=x86_64-w64-mingw32
started=$SECONDS

say() { echo "windows build: $*"; }
fail() { echo "windows build: $*" >&2; exit 1; }

# --- The flags: every one is part of the cache key. ------------------------------------
# Only what the two programs and Qwt use: Core, Gui, Widgets, Network (the password
# digestor), Test, PrintSupport and Concurrent (Qwt), the windows and offscreen platforms.
# Debian's trimmed tarball lacks src/3rdparty/wintab, so no tablet events.
qt_flags=(-xplatform win32-g++ -device-option CROSS_COMPILE=$host- -release -opensource -confirm-license
          -nomake examples -nomake tests -no-dbus -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-freetype
          -qt-harfbuzz -no-icu -no-openssl -no-opengl -no-feature-tabletevent -no-sql-sqlite
          -no-feature-sql -no-feature-xml)
# Qwt: the plot library alone, release only.
qwt_config=(QwtSvg QwtOpenGL QwtDesigner QwtExamples QwtPlayground QwtTests QwtMathML)
# Bumped when the recipe below changes in a way the flags do not show (Qt's, Qwt's).
recipe=1
qwt_recipe=2

# --- The toolchain: MinGW-w64 with posix threads (std::thread, std::mutex). --------------
# Debian's x86_64-w64-mingw32-g++ points at the win32-thread compilers by default, and Qt's
# mkspec calls the unsuffixed names, so a private folder of links comes first on PATH.
toolchain=$cache/toolchain
mkdir -p "$toolchain"
for tool in gcc g++ c++ cpp; do
  [ -x "/usr/bin/$host-$tool-posix" ] || continue
  ln -sfn "/usr/bin/$host-$tool-posix" "$toolchain/$host-$tool"
done
export PATH=$toolchain:$PATH

# --- Private apt configuration ----------------------------------------------------------
apt_dir=$cache/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
apt_private_config() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  rm -f "$apt_dir/sources.list.d/"*
  # One-line entries: each deb line gets its deb-src twin.
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$apt_dir/sources.list"
  fi
  local f
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt_dir/sources.list"
  done
  # deb822 entries: the same stanzas with Types: deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
}
apt_private_update() {
  apt_private_config
  say "refreshing the source package lists (private apt configuration)"
  # Third-party entries may serve no sources: that is said, and what is found is used.
  apt-get "${apt_opts[@]}" update -qq >"$apt_dir/update.log" 2>&1 || say "apt-get update reported errors (see $apt_dir/update.log)"
}
# The .dsc file apt would fetch for a source package, e.g. qwt_6.1.4-2.dsc; empty when none.
source_dsc() {
  apt-get "${apt_opts[@]}" source --print-uris -qq "$1" 2>/dev/null | awk '{print $2}' | grep '\.dsc$' | head -1 || true
}

# --- What the build is made of, and the key it is cached under --------------------------
if [ -n "${SA_QTSERIALPORT_SOURCE:-}" ]; then
  [ -f "$SA_QTSERIALPORT_SOURCE" ] || fail "SA_QTSERIALPORT_SOURCE: no such file: $SA_QTSERIALPORT_SOURCE"
  sp_tarball=$(cd "$(dirname "$SA_QTSERIALPORT_SOURCE")" && pwd)/$(basename "$SA_QTSERIALPORT_SOURCE")
  sp_id=$(basename "$sp_tarball")
else
  sp_tarball=
  sp_id=
fi
resolve_sources() {
  qt_dsc=$(source_dsc qtbase-opensource-src)
  qwt_dsc=$(source_dsc qwt)
  if [ -z "$sp_tarball" ]; then sp_id=$(source_dsc qtserialport-opensource-src); fi
}
[ -d "$apt_dir/lists" ] && resolve_sources || { qt_dsc=; qwt_dsc=; }
compiler_version=$("$host-g++" -dumpfullversion 2>/dev/null || echo none)
key_of() { printf '%s\n' "$@" | sha256sum | cut -c1-12; }
compute_keys() {
  qt_key=$(key_of "$recipe" "$compiler_version" "$qt_dsc" "$sp_id" "${qt_flags[@]}")
  qwt_key=$(key_of "$qt_key" "$qwt_recipe" "$qwt_dsc" "${qwt_config[@]}")
  qt_prefix=$cache/windows-qt-$qt_key
  qwt_prefix=$cache/windows-qwt-$qwt_key
}
warm() { [ -n "$qt_dsc" ] && [ -n "$qwt_dsc" ] && [ -n "$sp_id" ] && [ -f "$qt_prefix/.complete" ] && [ -f "$qwt_prefix/.complete" ]; }
compute_keys
if [ "${1:-}" = "--warm" ]; then
  warm && exit 0
  exit 1
fi

SA_WINDOWS=1 source "$root/tools/setup.sh"
if [ -n "$sp_tarball" ]; then
  actual=$(sha256sum "$sp_tarball" | cut -d' ' -f1)
  [ "$actual" = "$sp_sha256_known" ] || fail "$sp_tarball: SHA-256 $actual, expected $sp_sha256_known"
fi
compute_keys
if ! warm; then
  apt_private_update
  resolve_sources
  [ -n "$qt_dsc" ] || fail "no source of qtbase-opensource-src through the machine's deb entries (see $apt_dir/update.log)"
  [ -n "$qwt_dsc" ] || fail "no source of qwt through the machine's deb entries"
  [ -n "$sp_id" ] || fail "no source of Qt SerialPort: set SA_QTSERIALPORT_SOURCE to its upstream tarball"
  compute_keys
fi
say "Qt ${qt_dsc%.dsc}, Qt SerialPort ${sp_id}, Qwt ${qwt_dsc%.dsc}, $compiler_version; $jobs jobs"

# Unpacks source package $1 (its Debian patches applied) into $2, once.
fetch_source() {
  local package=$1 dir=$2
  [ -f "$dir/.unpacked" ] && return 0
  rm -rf "$dir" "$dir.download"
  mkdir -p "$dir.download"
  say "fetching the source of $package"
  (cd "$dir.download" && apt-get "${apt_opts[@]}" source -qq "$package" >/dev/null)
  local tree
  tree=$(find "$dir.download" -mindepth 1 -maxdepth 1 -type d | head -1)
  [ -n "$tree" ] || fail "apt-get source $package unpacked nothing"
  mv "$tree" "$dir"
  rm -rf "$dir.download"
  touch "$dir/.unpacked"
}

# --- Qt (qtbase) and Qt SerialPort, into one prefix, each stamped when it is in --------
src=$cache/sources
mkdir -p "$src"
if [ ! -f "$qt_prefix/.qtbase" ]; then
  qt_started=$SECONDS
  fetch_source qtbase-opensource-src "$src/${qt_dsc%.dsc}"
  rm -rf "$qt_prefix" "$cache/build-qtbase"
  mkdir -p "$cache/build-qtbase"
  say "configuring qtbase"
  # configure's qmake step runs serially unless MAKEFLAGS says otherwise.
  (cd "$cache/build-qtbase" &&
     MAKEFLAGS=-j$jobs "$src/${qt_dsc%.dsc}/configure" -prefix "$qt_prefix" "${qt_flags[@]}" >configure.log 2>&1) ||
    { tail -30 "$cache/build-qtbase/configure.log"; fail "qtbase configure failed (log: $cache/build-qtbase/configure.log)"; }
  say "building qtbase"
  (cd "$cache/build-qtbase" && make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1) ||
    { grep -m 20 -E 'error:|Error [0-9]|\*\*\*' "$cache/build-qtbase/make.log"; fail "qtbase build failed (log: $cache/build-qtbase/make.log)"; }
  rm -rf "$cache/build-qtbase"
  touch "$qt_prefix/.qtbase"
  say "qtbase built in $((SECONDS - qt_started)) s"
fi
if [ ! -f "$qt_prefix/.complete" ]; then
  sp_started=$SECONDS
  if [ -n "$sp_tarball" ]; then
    sp_src=$src/qtserialport-${sp_sha256_known:0:12}
    if [ ! -f "$sp_src/.unpacked" ]; then
      rm -rf "$sp_src" && mkdir -p "$sp_src"
      tar -xf "$sp_tarball" -C "$sp_src" --strip-components=1
      touch "$sp_src/.unpacked"
    fi
  else
    fetch_source qtserialport-opensource-src "$src/${sp_id%.dsc}"
    sp_src=$src/${sp_id%.dsc}
  fi
  # A source taken from the repository's tag lacks the generated module headers, which
  # qmake makes only in a git checkout.
  if [ ! -d "$sp_src/include/QtSerialPort" ]; then
    perl "$qt_prefix/bin/syncqt.pl" -version "$(sed -n 's/^MODULE_VERSION = //p' "$sp_src/.qmake.conf")" \
      -outdir "$sp_src" "$sp_src" >/dev/null || fail "syncqt failed on $sp_src"
  fi
  say "building Qt SerialPort"
  rm -rf "$cache/build-qtserialport" && mkdir -p "$cache/build-qtserialport"
  (cd "$cache/build-qtserialport" && "$qt_prefix/bin/qmake" "$sp_src" >qmake.log 2>&1 &&
     make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1) ||
    { grep -h -m 20 -E 'error:|Error [0-9]|\*\*\*' "$cache/build-qtserialport/"*.log; fail "Qt SerialPort build failed (logs in $cache/build-qtserialport)"; }
  rm -rf "$cache/build-qtserialport"
  touch "$qt_prefix/.complete"
  say "Qt SerialPort built in $((SECONDS - sp_started)) s"
fi

# --- Qwt --------------------------------------------------------------------------------
if [ ! -f "$qwt_prefix/.complete" ]; then
  qwt_started=$SECONDS
  fetch_source qwt "$src/${qwt_dsc%.dsc}"
  qwt_src=$src/${qwt_dsc%.dsc}
  # Debian's patches are applied by the unpacking; 06_ftbs.patch (the QPainterPath
  # includes) is the one this build cannot do without.
  grep -q 06_ftbs.patch "$qwt_src/debian/patches/series" || fail "qwt source without Debian's 06_ftbs.patch"
  rm -rf "$qwt_prefix" "$cache/build-qwt"
  cp -a "$qwt_src" "$cache/build-qwt"
  config=$cache/build-qwt/qwtconfig.pri
  # Debian's own build flags are for its Linux linker; the paths go to the cache.
  sed -i '/dpkg-buildflags/d; /_FORTIFY_SOURCE/d' "$config"
  {
    echo "QWT_INSTALL_PREFIX = $qwt_prefix"
    for dir in DOCS:doc HEADERS:include LIBS:lib PLUGINS:plugins FEATURES:features; do
      echo "QWT_INSTALL_${dir%%:*} = $qwt_prefix/${dir#*:}"
    done
    for feature in "${qwt_config[@]}"; do echo "QWT_CONFIG -= $feature"; done
  } >>"$config"
  # Release only (its default on Windows is debug and release, both built).
  sed -i 's/debug_and_release/release/; s/build_all//' "$cache/build-qwt/qwtbuild.pri"
  say "building Qwt"
  (cd "$cache/build-qwt" && "$qt_prefix/bin/qmake" qwt.pro >qmake.log 2>&1 &&
     make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1) ||
    { grep -h -m 20 -E 'error:|Error [0-9]|\*\*\*' "$cache/build-qwt/"*.log; fail "Qwt build failed (logs in $cache/build-qwt)"; }
  rm -rf "$cache/build-qwt"
  touch "$qwt_prefix/.complete"
  say "Qwt built in $((SECONDS - qwt_started)) s"
fi

# --- The project ------------------------------------------------------------------------
say "building the programs and tests"
# A build made against another cross Qt keeps that Qt's paths in its CMake cache.
if [ -f "$out/windows-build.env" ] && ! grep -qxF "SA_QT_PREFIX=$(printf '%q' "$qt_prefix")" "$out/windows-build.env"; then
  rm -rf "$out"
fi
mkdir -p "$out"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$qt_prefix;$qwt_prefix" -DQWT_INCLUDE_DIR="$qwt_prefix/include" \
  -DQWT_LIBRARY="$qwt_prefix/lib/libqwt-qt5.a" -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tools/windows_env.sh" \
  >"$out/configure.log" 2>&1 || { tail -30 "$out/configure.log"; fail "cmake configure failed"; }
cmake --build "$out" -j "$jobs" >"$out/build.log" 2>&1 ||
  { grep -m 30 -E 'error:|warning:|FAILED' "$out/build.log"; fail "build failed (log: $out/build.log)"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
# What tools/windows_env.sh (the tests under Wine) needs to know of this build.
printf 'SA_QT_PREFIX=%q\nSA_QWT_PREFIX=%q\nSA_WINDOWS_VERSION=%q\n' "$qt_prefix" "$qwt_prefix" "$version" >"$out/windows-build.env"

# --- The deploy folder: what windeployqt would copy -------------------------------------
# The programs, the plugins a widget program loads (the windows platform, the native style,
# the image formats, the network's bearer), and every DLL they import that is not Windows'
# own, found in the cross Qt, Qwt and the compiler's runtime.
deploy=$out/deploy
rm -rf "$deploy"
mkdir -p "$deploy"/{platforms,styles,imageformats,bearer,licenses}
cp "$out/sensor-assistant.exe" "$out/cli/sensor-cli.exe" "$deploy/"
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$deploy/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$deploy/styles/"
for format in qgif qico qjpeg; do cp "$qt_prefix/plugins/imageformats/$format.dll" "$deploy/imageformats/"; done
cp "$qt_prefix/plugins/bearer/qgenericbearer.dll" "$deploy/bearer/"
dll_dirs=("$qt_prefix/bin" "$qwt_prefix/lib" "$(dirname "$("$host-g++" -print-libgcc-file-name)")" "/usr/$host/lib")
imports() { "$host-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
pending=("$deploy"/*.exe "$deploy"/*/*.dll)
while ((${#pending[@]})); do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  for dll in $(imports "$file"); do
    [ -e "$deploy/$dll" ] && continue
    for dir in "${dll_dirs[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$deploy/"
        pending+=("$deploy/$dll")
        break
      fi
    done
  done
done
"$host-strip" --strip-unneeded "$deploy"/*.exe "$deploy"/*.dll "$deploy"/*/*.dll
cp "$src/${qt_dsc%.dsc}/LICENSE.LGPL3" "$deploy/licenses/Qt-LGPL-3.0.txt"
cp "$src/${qwt_dsc%.dsc}/COPYING" "$deploy/licenses/Qwt-COPYING.txt"
cp "$root/packaging/copyright" "$deploy/licenses/SensorAssistant.txt"
say "deploy folder: $(find "$deploy" -type f | wc -l) files, $(du -sh "$deploy" | cut -f1)"

# --- The installer and the portable folder ----------------------------------------------
installer=$out/SensorAssistant-$version-setup.exe
makensis -V2 -DVERSION="$version" -DDEPLOY="$deploy" -DICON="$root/ui/sensor.ico" -DOUTFILE="$installer" \
  "$root/packaging/sensor-assistant.nsi" >"$out/nsis.log" 2>&1 || { cat "$out/nsis.log"; fail "makensis failed"; }
portable=$out/SensorAssistant-$version-portable.zip
rm -rf "$out/portable" "$portable"
mkdir -p "$out/portable"
cp -a "$deploy" "$out/portable/SensorAssistant-$version"
(cd "$out/portable" && zip -qr9 "$portable" "SensorAssistant-$version")
rm -rf "$out/portable"
say "$(basename "$installer") ($(du -h "$installer" | cut -f1)), $(basename "$portable") ($(du -h "$portable" | cut -f1))"
say "done in $((SECONDS - started)) s"
