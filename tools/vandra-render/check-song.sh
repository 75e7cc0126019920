#!/usr/bin/env bash
# The song mode: a song file of the pattern sequencer renders through the factory kit, and its
# export as a Standard MIDI File rendered by the MIDI-file mode sounds at the same onsets (the
# start of every hit, frame for frame, both renders seeded alike). A damaged song file is refused
# with the line it names, exit status 1 and no output; options that do not go with --song exit 2.
# usage: check-song.sh [EMULATOR] vandra-render
set -euo pipefail
render=("$@")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# tests/groove.vsong: two patterns at 100 BPM, kicks on 1/8 steps 1, 4 (swung 66 %) and 7, then a
# 1/16 triplet pattern of mid toms; the chain plays the first twice, the second once. The hits
# lie far enough apart for each to start after a quiet stretch.
cp "$(cd "$(dirname "$0")" && pwd)/tests/groove.vsong" "$out/groove.vsong"

"${render[@]}" --song "$out/groove.vsong" --seed 5 --output "$out/song.wav"
"${render[@]}" --song "$out/groove.vsong" --export mid --output "$out/groove.mid"
"${render[@]}" --midi "$out/groove.mid" --seed 5 --output "$out/midi.wav"
[ "$(head -c 4 "$out/groove.mid")" = MThd ] || { echo "FAIL: no MIDI file written"; exit 1; }

# The first frame of each stretch of sound (|left| >= 300 of 32767) after 400 quieter frames.
onsets() {
  sox "$1" -t dat - | awk 'NR > 2 { x = $2 * 32768; if (x < 0) x = -x
    if (x >= 300) { if (calm >= 400) printf "%d ", NR - 3; calm = 0 } else calm++ }
    BEGIN { calm = 400 }'
}
song=$(onsets "$out/song.wav")
midi=$(onsets "$out/midi.wav")
count=$(wc -w <<< "$song")
# Two passes of three kicks, and two toms.
[ "$count" = 8 ] || { echo "FAIL: $count onsets in the song's rendering: $song"; exit 1; }
[ "$song" = "$midi" ] || { echo "FAIL: onsets differ: song $song, MIDI file $midi"; exit 1; }

refused() {  # name, line to replace, its new text, the message expected
  local status=0
  sed "$2s|.*|$3|" "$out/groove.vsong" > "$out/$1.vsong"
  "${render[@]}" --song "$out/$1.vsong" --output "$out/$1.wav" 2>"$out/err" || status=$?
  [ "$status" = 1 ] || { echo "FAIL: $1 gave exit status $status"; exit 1; }
  grep -qF "$1.vsong: $4" "$out/err" || { echo "FAIL: $1 said: $(cat "$out/err")"; exit 1; }
  [ ! -e "$out/$1.wav" ] && [ ! -e "$out/$1.wav.tmp" ] || { echo "FAIL: output left for $1"; exit 1; }
}
refused slow 2 "tempo 30" 'line 2: the line must be "tempo <40..300>"'
refused loud 5 "row BD mute 0 solo 0 velocities 120 0 0 90 0 0 128 0" "line 5: the velocity of step 7 must be 0..127"
refused short 40 "entry 2 repeats 1" 'line 40: the line must be "entry <pattern 0..1> repeats <1..99>"'

usage() {
  local status=0
  "${render[@]}" "$@" 2>/dev/null || status=$?
  [ "$status" = 2 ] || { echo "FAIL: $* gave exit status $status"; exit 1; }
}
usage --song "$out/groove.vsong"
usage --song "$out/groove.vsong" --output "$out/u.wav" --midi "$out/groove.mid"
usage --song "$out/groove.vsong" --output "$out/u.wav" --slot 1
usage --song "$out/groove.vsong" --output "$out/u.wav" --channel 1
usage --song "$out/groove.vsong" --output "$out/u.wav" --export sfz
usage --song "$out/groove.vsong" --output "$out/u.mid" --export mid --tail 2
usage --export mid --output "$out/u.mid"
[ ! -e "$out/u.wav" ] && [ ! -e "$out/u.mid" ] || { echo "FAIL: a usage error wrote a file"; exit 1; }
echo "vandra-render: song rendered with $count onsets, its MIDI file rendered to the same onsets ($song); damaged songs refused"
