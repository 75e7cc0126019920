#!/usr/bin/env bash
# Renders slot 1 of the factory kit and checks the file as another program would read it:
# 44100 Hz, 16-bit, two channels, and sound in it, written beside an old file and then put in
# its place. The kit is the factory kit beside the program unless --kit or --built-in-kit says
# otherwise; without it beside the program nothing renders. Then a missing kit and a target that
# cannot be replaced must fail loudly. Then the
# MIDI-file mode: a pattern renders; damaged, format 2 and over-long files are refused with their
# message, exit status 1 and no output file; options that do not go together exit with 2. Then
# the export of the kit as an SFZ instrument.
# usage: check-render.sh [EMULATOR] vandra-render (the emulator runs a cross-built program)
set -euo pipefail
render=("$@")
program=${render[$((${#render[@]} - 1))]}
pattern=$(cd "$(dirname "$0")" && pwd)/tests/pattern.mid
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf 'old file' > "$out/slot1.wav"
"${render[@]}" --slot 1 --output "$out/slot1.wav"
[ ! -e "$out/slot1.wav.tmp" ] || { echo "FAIL: temporary file left behind"; exit 1; }
[ "$(sox --i -r "$out/slot1.wav")" = 44100 ] || { echo "FAIL: sample rate"; exit 1; }
[ "$(sox --i -c "$out/slot1.wav")" = 2 ] || { echo "FAIL: channels"; exit 1; }
[ "$(sox --i -b "$out/slot1.wav")" = 16 ] || { echo "FAIL: bits"; exit 1; }
rms=$(sox "$out/slot1.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="$rms" 'BEGIN { exit !(r > 0.001) }' || { echo "FAIL: silent (RMS $rms)"; exit 1; }
# The factory kit by default, the same as naming its file; the built-in kit is another sound.
"${render[@]}" --slot 2 --seed 4 --length 0.3 --output "$out/default.wav"
"${render[@]}" --slot 2 --seed 4 --length 0.3 --kit "$(dirname "$program")/default.allprm" --output "$out/factory.wav"
"${render[@]}" --slot 2 --seed 4 --length 0.3 --built-in-kit --output "$out/built-in.wav"
cmp -s "$out/default.wav" "$out/factory.wav" || { echo "FAIL: the default kit is not the factory kit"; exit 1; }
! cmp -s "$out/default.wav" "$out/built-in.wav" || { echo "FAIL: --built-in-kit renders the factory kit"; exit 1; }
mkdir "$out/alone"
cp "$program" "$out/alone/"
alone=("${render[@]}")
alone[$((${#alone[@]} - 1))]=$out/alone/$(basename "$program")
if "${alone[@]}" --slot 1 --output "$out/alone.wav" 2>"$out/err"; then
  echo "FAIL: rendered without the factory kit beside the program"; exit 1
fi
grep -qF "the factory kit is not beside the program" "$out/err" || { echo "FAIL: no factory kit said: $(cat "$out/err")"; exit 1; }
"${alone[@]}" --slot 1 --built-in-kit --output "$out/alone.wav"
if "${render[@]}" --kit "$out/missing.allprm" --slot 1 --output "$out/x.wav" 2>"$out/err"; then
  echo "FAIL: a missing kit file was accepted"; exit 1
fi
[ -s "$out/err" ] || { echo "FAIL: no error text for a missing kit"; exit 1; }
mkdir "$out/taken.wav"
if "${render[@]}" --slot 1 --output "$out/taken.wav" 2>"$out/err"; then
  echo "FAIL: a folder was accepted as the WAV file"; exit 1
fi
[ -d "$out/taken.wav" ] && [ ! -e "$out/taken.wav.tmp" ] || { echo "FAIL: target or temporary file changed"; exit 1; }

"${render[@]}" --midi "$pattern" --output "$out/pattern.wav"
[ "$(sox --i -r "$out/pattern.wav")" = 44100 ] && [ "$(sox --i -c "$out/pattern.wav")" = 2 ] &&
  [ "$(sox --i -b "$out/pattern.wav")" = 16 ] || { echo "FAIL: format of the MIDI rendering"; exit 1; }
seconds=$(sox --i -D "$out/pattern.wav")
awk -v d="$seconds" 'BEGIN { exit !(d > 2 && d < 12) }' || { echo "FAIL: MIDI rendering lasts $seconds s"; exit 1; }

refused() {  # file, what the message after "file: " says
  local status=0
  "${render[@]}" --midi "$out/$1" --output "$out/$1.wav" 2>"$out/err" || status=$?
  [ "$status" = 1 ] || { echo "FAIL: $1 gave exit status $status"; exit 1; }
  grep -F "$1: " "$out/err" | grep -qF "$2" || { echo "FAIL: $1 said: $(cat "$out/err")"; exit 1; }
  [ ! -e "$out/$1.wav" ] && [ ! -e "$out/$1.wav.tmp" ] || { echo "FAIL: output left for $1"; exit 1; }
}
head -c 40 "$pattern" > "$out/truncated.mid"
refused truncated.mid "chunk 'MTrk' of length 61 runs past the end of the file at byte 14"
printf 'RIFF\0\0\0\4WAVE' > "$out/garbage.mid"
refused garbage.mid "not a MIDI file at byte 0"
printf 'MThd\0\0\0\6\0\2\0\1\0\140MTrk\0\0\0\4\0\377\57\0' > "$out/format2.mid"
refused format2.mid "format 2 (independent patterns) cannot be played at byte 8"
# One tick a quarter at the slowest tempo (16.8 s a quarter): a note after 112 quarters, 31 minutes.
printf 'MThd\0\0\0\6\0\0\0\1\0\1MTrk\0\0\0\17\0\377\121\3\377\377\377\160\231\43\144\0\377\57\0' > "$out/long.mid"
refused long.mid "more than the 30 minutes allowed"

usage() {
  local status=0
  "${render[@]}" "$@" 2>/dev/null || status=$?
  [ "$status" = 2 ] || { echo "FAIL: $* gave exit status $status"; exit 1; }
}
usage --midi "$pattern" --output "$out/u.wav" --slot 1
usage --midi "$pattern" --output "$out/u.wav" --note 35
usage --midi "$pattern" --output "$out/u.wav" --velocity 100
usage --midi "$pattern" --output "$out/u.wav" --length 1
usage --midi "$pattern"
usage --midi "$pattern" --output "$out/u.wav" --channel 17
usage --slot 1 --output "$out/u.wav" --channel 1
usage --slot 1 --output "$out/u.wav" --note-off
usage --slot 1 --output "$out/u.wav" --tail 1
usage --slot 1 --output "$out/u.wav" --built-in-kit --kit "$(dirname "$program")/default.allprm"
usage --export sfz
usage --export wav --output "$out/u.wav"
usage --export sfz --output "$out/u.wav" --midi "$pattern"
usage --export sfz --output "$out/u.wav" --slot 1
usage --export sfz --output "$out/u.wav" --layers 33
usage --export sfz --output "$out/u.wav" --round-robins 0
usage --layers 4 --output "$out/u.wav"
usage --export hydrogen --output "$out/u.wav" --rate 22050
usage --rate 48000 --output "$out/u.wav"
[ ! -e "$out/u.wav" ] || { echo "FAIL: a usage error wrote a file"; exit 1; }

# The kit as an SFZ instrument: one folder with the instrument and its 24-bit hits, put in place
# whole; a folder that cannot be made is named in the message and leaves nothing.
"${render[@]}" --export sfz --layers 2 --round-robins 2 --output "$out/sfz" > "$out/export.txt"
grep -q "16 instruments" "$out/export.txt" || { echo "FAIL: export said: $(cat "$out/export.txt")"; exit 1; }
[ -f "$out/sfz/default.sfz" ] && [ ! -e "$out/sfz.export-tmp" ] || { echo "FAIL: export folder"; exit 1; }
hit=$(ls "$out/sfz/samples" | head -n 1)
[ "$(sox --i -b "$out/sfz/samples/$hit")" = 24 ] && [ "$(sox --i -r "$out/sfz/samples/$hit")" = 44100 ] ||
  { echo "FAIL: format of $hit"; exit 1; }
regions=$(grep -c '^<region>' "$out/sfz/default.sfz")
printf 'a file' > "$out/plain"
status=0
"${render[@]}" --export sfz --layers 1 --round-robins 1 --output "$out/plain/kit" 2>"$out/err" || status=$?
[ "$status" = 1 ] && grep -qF "$out/plain/kit" "$out/err" || { echo "FAIL: export into a file said: $(cat "$out/err")"; exit 1; }
[ ! -e "$out/plain/kit.export-tmp" ] || { echo "FAIL: export left a temporary folder"; exit 1; }
echo "vandra-render: slot 1 of the factory kit rendered, RMS $rms; the built-in kit on request; missing kits refused; MIDI file of $seconds s rendered, damaged files refused; the kit exported as SFZ ($regions regions)"
