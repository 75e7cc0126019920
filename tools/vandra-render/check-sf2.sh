#!/usr/bin/env bash
# Exports the factory kit as a SoundFont (4 velocity layers) and plays a drum pattern through it
# with FluidSynth: the bank must load without a warning about it, and every hit must sound like
# vandra-render's of the same pattern: onset, energy and spectral centroid, and a closed hat
# cutting the open one (hitcompare prints every figure). (A drum bank has no preset on the
# melodic channels; FluidSynth's "No preset found on channel" lines about those channels are not
# about the file.)
# usage: check-sf2.sh vandra-render hitcompare
set -euo pipefail
render=$1
compare=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
command -v fluidsynth >/dev/null || { echo "FAIL: fluidsynth is not installed (tools/install-deps.sh)"; exit 1; }
"$compare" midi "$out/hits.mid"
"$render" --export sf2 --layers 4 --round-robins 1 --output "$out/kit" > /dev/null
[ -f "$out/kit/default.sf2" ] || { echo "FAIL: no SoundFont written"; exit 1; }
(cd "$out" && fluidsynth -ni -R 0 -C 0 -F "$out/fluid.wav" "$out/kit/default.sf2" "$out/hits.mid") > "$out/log" 2>&1 ||
  { echo "FAIL: fluidsynth: $(cat "$out/log")"; exit 1; }
if grep -iE 'warning|error' "$out/log" | grep -vq 'No preset found on channel [0-8]\b\|No preset found on channel 1[0-5]\b'; then
  echo "FAIL: fluidsynth said: $(grep -iE 'warning|error' "$out/log" | grep -v 'No preset found on channel')"; exit 1
fi
"$render" --midi "$out/hits.mid" --seed 1 --output "$out/vandra.wav"
# FluidSynth plays at its default gain of 0.2: taken out, the hits must be as loud as Vandra's.
"$compare" compare "$out/vandra.wav" "$out/fluid.wav" 0.2 ||
  { echo "FAIL: the SoundFont in FluidSynth does not sound like vandra-render"; exit 1; }
echo "vandra-render: the SoundFont plays in FluidSynth without a warning about it, hit by hit like vandra-render"
