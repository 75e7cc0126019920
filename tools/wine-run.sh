#!/usr/bin/env bash
# Runs a Windows program under wine64 with a private prefix and a virtual display.
# VANDRA_WINE_ROOT (set by tools/test-all.sh) holds one prefix shared by the tests of a run;
# without it a fresh one is made here and removed afterwards.
set -euo pipefail
own_root=0
if [ -z "${VANDRA_WINE_ROOT:-}" ]; then
  VANDRA_WINE_ROOT=$(mktemp -d /tmp/vandra-wine.XXXXXX); own_root=1
fi
export HOME=$VANDRA_WINE_ROOT/home WINEPREFIX=$VANDRA_WINE_ROOT/prefix
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME"
# Sound goes to a file: there is no sound card. Tests that check audio read this file.
: "${VANDRA_AUDIO_OUT:=$VANDRA_WINE_ROOT/audio.raw}"
if [ ! -f "$HOME/.asoundrc" ]; then
  printf 'pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n' "$VANDRA_AUDIO_OUT" > "$HOME/.asoundrc"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  # Windows draws Japanese dialog texts through the fonts linked to its dialog font; give Wine's
  # links a Japanese font to find, as an installed Windows has one.
  for face in "MS UI Gothic" "MS Gothic" "MS PGothic"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "IPAPGothic" /f >/dev/null 2>&1 || true
  done
  wineserver -w || true
fi
# Without a window manager on the display, Wine waits two seconds for one to acknowledge every
# shown window it destroys (each editor closed in a test costs that). Windows that Wine places
# itself need no such answer; a virtual desktop (tools/run.sh, the on-screen tests) is not
# affected.
if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  wineserver -w || true
fi
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ "$own_root" = 1 ]; then rm -rf "$VANDRA_WINE_ROOT"; fi
}
trap cleanup EXIT
if [ -n "${DISPLAY:-}" ]; then
  wine "$@"
else
  xvfb-run -a -s "-screen 0 1280x1024x24" wine "$@"
fi
