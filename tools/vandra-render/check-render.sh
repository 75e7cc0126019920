#!/usr/bin/env bash
# Renders slot 1 of the built-in kit and checks the file as another program would read it:
# 44100 Hz, 16-bit, two channels, and sound in it, written beside an old file and then put in
# its place. Then a missing kit and a target that cannot be replaced must fail loudly.
set -euo pipefail
render=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf 'old file' > "$out/slot1.wav"
"$render" --slot 1 --output "$out/slot1.wav"
[ ! -e "$out/slot1.wav.tmp" ] || { echo "FAIL: temporary file left behind"; exit 1; }
[ "$(sox --i -r "$out/slot1.wav")" = 44100 ] || { echo "FAIL: sample rate"; exit 1; }
[ "$(sox --i -c "$out/slot1.wav")" = 2 ] || { echo "FAIL: channels"; exit 1; }
[ "$(sox --i -b "$out/slot1.wav")" = 16 ] || { echo "FAIL: bits"; exit 1; }
rms=$(sox "$out/slot1.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="$rms" 'BEGIN { exit !(r > 0.001) }' || { echo "FAIL: silent (RMS $rms)"; exit 1; }
if "$render" --kit "$out/missing.allprm" --slot 1 --output "$out/x.wav" 2>"$out/err"; then
  echo "FAIL: a missing kit file was accepted"; exit 1
fi
[ -s "$out/err" ] || { echo "FAIL: no error text for a missing kit"; exit 1; }
mkdir "$out/taken.wav"
if "$render" --slot 1 --output "$out/taken.wav" 2>"$out/err"; then
  echo "FAIL: a folder was accepted as the WAV file"; exit 1
fi
[ -d "$out/taken.wav" ] && [ ! -e "$out/taken.wav.tmp" ] || { echo "FAIL: target or temporary file changed"; exit 1; }
echo "vandra-render: slot 1 rendered, RMS $rms; missing kit refused"
