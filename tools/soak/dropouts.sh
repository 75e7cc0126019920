#!/usr/bin/env bash
# Dropout measurement of the DirectSound path: the Windows program under wine64 plays kick hits
# from its pad at each Buffer Size given (default 128, 256 and 2048 frames) into Wine's ALSA
# device, a named pipe read at the pace of the clock (tools/soak/CaptureCheck.cpp), and the
# figures of each run are printed: dropouts (runs of 32 or more frames of exact zeros inside a
# sounding note) and sample-to-sample jumps above 0.1. Needs the native and the win64 builds:
#   bash tools/soak/dropouts.sh [frames ...]
# VANDRA_DROPOUT_HITS sets the number of hits (default 6); VANDRA_DROPOUT_KEEP=DIR keeps each
# run's sound there as raw 32-bit float stereo at 48000 Hz. Exit status 1 when any run had a
# dropout or did not play every hit as a sound of its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
B=${VANDRA_BUILD:-$top/build}
driver=$B/win64/app/VandraSoak.exe
checker=$B/native/tools/soak/capture-check
for f in "$driver" "$checker"; do
  [ -f "$f" ] || { echo "dropouts: $f is missing; build native and win64 first"; exit 1; }
done
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(128 256 2048)
hits=${VANDRA_DROPOUT_HITS:-6}

root=$(mktemp -d /tmp/vandra-dropouts.XXXXXX)
fifo=$root/audio.fifo
mkfifo "$fifo"
checker_pid=
cleanup() {
  [ -n "$checker_pid" ] && kill "$checker_pid" 2>/dev/null || true
  WINEPREFIX=$root/prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT

status=0
for frames in "${sizes[@]}"; do
  copy=()
  if [ -n "${VANDRA_DROPOUT_KEEP:-}" ]; then mkdir -p "$VANDRA_DROPOUT_KEEP"; copy=("$VANDRA_DROPOUT_KEEP/kicks-$frames.raw"); fi
  "$checker" "$fifo" "${copy[@]}" > "$root/capture.txt" 2>&1 &
  checker_pid=$!
  run=0
  VANDRA_WINE_ROOT=$root VANDRA_AUDIO_OUT=$fifo bash "$top/tools/wine-run.sh" "$driver" --kicks "$frames" "$hits" \
    > "$root/driver.txt" 2>&1 || run=1
  kill -TERM "$checker_pid" 2>/dev/null || true
  wait "$checker_pid" 2>/dev/null || true
  checker_pid=
  grep '^SOAK' "$root/driver.txt" || true
  sed 's/^capture:/  capture:/' "$root/capture.txt"
  read -r dropouts longest jumps sounds < <(sed -n 's/^capture: \([0-9]*\) dropouts.* longest \([0-9]*\) frames; \([0-9]*\) sample.*; \([0-9]*\) sounds.*/\1 \2 \3 \4/p' "$root/capture.txt")
  read -r nonzero < <(sed -n 's/.* \([0-9]*\) non-zero samples.*/\1/p' "$root/capture.txt")
  if [ "$run" != 0 ] || [ -z "${dropouts:-}" ] || [ "${nonzero:-0}" -eq 0 ]; then
    echo "dropouts: Buffer Size $frames: FAIL the run did not play (see above)"; status=1; continue
  fi
  echo "dropouts: Buffer Size $frames frames: $dropouts dropouts (longest $longest frames), $jumps jumps above 0.1, $sounds of $hits kick hits heard apart"
  [ "$dropouts" -eq 0 ] || { echo "dropouts: Buffer Size $frames: FAIL dropouts inside sounding notes"; status=1; }
  [ "$sounds" -eq "$hits" ] || { echo "dropouts: Buffer Size $frames: FAIL the hits were not heard one by one"; status=1; }
done
exit "$status"
