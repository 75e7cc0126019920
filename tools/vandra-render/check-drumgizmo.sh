#!/usr/bin/env bash
# Exports the factory kit as a DrumGizmo kit (4 velocity layers) and plays the comparison pattern
# through it with DrumGizmo's command line (MIDI file in, WAV files out): DrumGizmo must load the
# kit and its MIDI map, and every hit must sound like vandra-render's of the same pattern: energy
# and spectral centroid at soft, middle and loud velocities, and a closed hat cutting the open one
# (hitcompare prints every figure). DrumGizmo's humanisers stay off (they are off unless asked
# for) and its sample selection is set to the closest power alone, with no randomness and no
# preference for samples not played lately, so the hits it picks follow from the velocity only.
# Two things of DrumGizmo's command line, measured, are allowed for: it plays a MIDI file at half
# the file's tempo (speed=2 restores it), and it places each note up to about 12 ms either side
# of its time, so onsets are held to 1024 frames instead of 1 ms.
# usage: check-drumgizmo.sh vandra-render hitcompare
set -euo pipefail
render=$1
compare=$2
command -v drumgizmo >/dev/null || { echo "FAIL: drumgizmo is not installed (tools/install-deps.sh)"; exit 1; }
command -v sox >/dev/null || { echo "FAIL: sox is not installed (tools/install-deps.sh)"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$compare" midi "$out/hits.mid"
"$render" --export drumgizmo --layers 4 --round-robins 1 --output "$out/kit" > /dev/null
for f in drumgizmo-kit.xml drumgizmo-midimap.xml; do
  [ -f "$out/kit/$f" ] || { echo "FAIL: no $f written"; exit 1; }
done
echo "DrumGizmo kit: $(ls "$out/kit/instruments" | wc -l) instrument files, $(grep -c '<map ' "$out/kit/drumgizmo-midimap.xml") notes in the MIDI map, $(grep -c '<choke ' "$out/kit/drumgizmo-kit.xml") choke rules"
(cd "$out" && timeout 300 drumgizmo -i midifile -I "file=hits.mid,midimap=kit/drumgizmo-midimap.xml,speed=2" \
  -o wavfile -O "file=$out/dg,srate=44100" -p close=1,diverse=0,random=0 kit/drumgizmo-kit.xml) > "$out/log" 2>&1 ||
  { echo "FAIL: drumgizmo: $(cat "$out/log")"; exit 1; }
if grep -iE 'error|warning|fail|could not|missing' "$out/log"; then echo "FAIL: drumgizmo said the above"; exit 1; fi
grep -q '^done' "$out/log" || { echo "FAIL: drumgizmo did not finish loading the kit: $(cat "$out/log")"; exit 1; }
left=$(ls "$out"/dgLeft-*.wav 2>/dev/null | head -n 1) right=$(ls "$out"/dgRight-*.wav 2>/dev/null | head -n 1)
[ -n "$left" ] && [ -n "$right" ] || { echo "FAIL: drumgizmo wrote no Left and Right files: $(ls "$out")"; exit 1; }
# The two channels' files as one stereo file, as vandra-render writes it.
sox -M "$left" "$right" -e floating-point "$out/drumgizmo.wav" 2>&1 | grep -v 'WARN' || true
"$render" --midi "$out/hits.mid" --seed 1 --output "$out/vandra.wav"
"$compare" compare "$out/vandra.wav" "$out/drumgizmo.wav" 1 1024 ||
  { echo "FAIL: the kit in DrumGizmo does not sound like vandra-render"; exit 1; }
echo "vandra-render: the DrumGizmo kit plays in DrumGizmo's command line hit by hit like vandra-render"
