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
  echo "run: Vandra.exe is not part of this build yet; the engine and its tests are built." >&2
  exit 0
fi
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=${WINEDEBUG:--all}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" wine explorer /desktop=vandra,1024x768 "$exe"
fi
exec wine explorer /desktop=vandra,1024x768 "$exe"
