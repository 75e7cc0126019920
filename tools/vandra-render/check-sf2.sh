#!/usr/bin/env bash
# Exports the factory kit as a SoundFont and plays a short drum pattern through it with
# FluidSynth: the bank must load without a warning about it and sound. (A drum bank has no
# preset on the melodic channels; FluidSynth's "No preset found on channel" lines about those
# channels are not about the file.) The same pattern through vandra-render is printed beside it.
# usage: check-sf2.sh vandra-render
set -euo pipefail
render=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
command -v fluidsynth >/dev/null || { echo "FAIL: fluidsynth is not installed (tools/install-deps.sh)"; exit 1; }
# Format 0, 96 ticks a quarter at 120 bpm, channel 10: kick, soft snare, open hat, the closed hat
# 125 ms later (it chokes the open one), a middle crash; then one second of nothing.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\31\0\231\43\144\140\231\46\50\140\231\56\177\30\231\52\177\110\231\61\100\203\0\377\57\0' > "$out/hits.mid"
"$render" --export sf2 --layers 4 --round-robins 1 --output "$out/kit" > /dev/null
[ -f "$out/kit/default.sf2" ] || { echo "FAIL: no SoundFont written"; exit 1; }
(cd "$out" && fluidsynth -ni -R 0 -C 0 -F "$out/fluid.wav" "$out/kit/default.sf2" "$out/hits.mid") > "$out/log" 2>&1 ||
  { echo "FAIL: fluidsynth: $(cat "$out/log")"; exit 1; }
if grep -iE 'warning|error' "$out/log" | grep -vq 'No preset found on channel [0-8]\b\|No preset found on channel 1[0-5]\b'; then
  echo "FAIL: fluidsynth said: $(grep -iE 'warning|error' "$out/log" | grep -v 'No preset found on channel')"; exit 1
fi
"$render" --midi "$out/hits.mid" --seed 1 --output "$out/vandra.wav"
rms() { sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
fluid=$(rms "$out/fluid.wav") vandra=$(rms "$out/vandra.wav")
awk -v r="$fluid" 'BEGIN { exit !(r > 0.0005) }' || { echo "FAIL: FluidSynth played silence (RMS $fluid)"; exit 1; }
# FluidSynth plays at its default gain of 0.2: at that, the hits must be as loud as Vandra's.
db=$(awk -v f="$fluid" -v v="$vandra" 'BEGIN { printf "%.2f", 20 * log(f / (0.2 * v)) / log(10) }')
awk -v d="$db" 'BEGIN { exit !(d > -1.5 && d < 1.5) }' || { echo "FAIL: FluidSynth $db dB from Vandra's level"; exit 1; }
echo "vandra-render: the SoundFont plays in FluidSynth without a warning about it, $db dB from Vandra's level; RMS $fluid there (gain 0.2), $vandra from vandra-render"
