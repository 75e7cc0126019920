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
# The program chooses DirectSound's first device itself on its first start. A machine without a
# sound card gets a device that writes to a file instead, so the program starts cleanly; the
# file is replaced at every start and grows while the program plays.
run_env=(WINEPREFIX="$prefix")
if ! grep -qs '^ *[0-9]' /proc/asound/cards; then
  state=${XDG_STATE_HOME:-$HOME/.local/state}/vandra
  mkdir -p "$state"
  sound="$state/vandra-sound.wav"
  printf 'pcm.!default { type file; slave.pcm "null"; file "%s"; format "wav" }\n' "$sound" > "$state/.asoundrc"
  run_env+=(HOME="$state")
  echo "run: no sound card here; what Vandra plays goes to $sound"
fi
# A virtual desktop large enough for the main window, with Windows' own title bars.
desktop="explorer /desktop=vandra,1280x800"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env "${run_env[@]}" wine $desktop "$exe"
fi
exec env "${run_env[@]}" wine $desktop "$exe"
