#!/usr/bin/env bash
# Builds everything and starts Vandra.exe under wine64.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/install-deps.sh
B=${VANDRA_BUILD:-$top/build}
cmake -S . -B "$B/win64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
cmake --build "$B/win64" -j "$(nproc)"
exe="$B/win64/app/Vandra.exe"
if [ ! -f "$exe" ]; then
  echo "run: $exe was not built" >&2
  exit 1
fi
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=${WINEDEBUG:--all}
prefix=${WINEPREFIX:-$HOME/.wine}
if [ ! -f "$prefix/system.reg" ]; then
  WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver -w || true
fi
# First run: a settings file that sends the sound to Wine's default ALSA device. The program's
# Device dialog (or this file) can choose another one later.
settings="$prefix/drive_c/users/$(whoami)/AppData/Local/Vandra/Vandra.ini"
if [ ! -f "$settings" ]; then
  mkdir -p "$(dirname "$settings")"
  printf '[Audio]\r\nMode=0\r\nOutput=Out: default\r\nBufferCount=128\r\n' > "$settings"
fi
# A virtual desktop large enough for the main window, with Windows' own title bars.
desktop="explorer /desktop=vandra,1280x800"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env WINEPREFIX="$prefix" wine $desktop "$exe"
fi
exec env WINEPREFIX="$prefix" wine $desktop "$exe"
