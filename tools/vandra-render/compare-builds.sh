#!/usr/bin/env bash
# Renders the same MIDI pattern and the same sequencer song through the built-in kit with the
# native vandra-render and with the Windows (x86_64) one under wine64, and checks that the two WAV
# files of each are the same bytes: the engine and the pattern player must sound the same whatever
# compiler and C runtime built them.
# usage: compare-builds.sh NATIVE-vandra-render WINDOWS-vandra-render.exe
set -euo pipefail
native=$(realpath "$1")
windows=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cp "$here/tests/pattern.mid" "$out/"
options=(--built-in-kit --midi pattern.mid --note-off --block 1000)
(cd "$out" && "$native" "${options[@]}" --output native.wav)
(cd "$out" && bash "$here/../wine-run.sh" "$windows" "${options[@]}" --output windows.wav)
if ! cmp "$out/native.wav" "$out/windows.wav"; then
  echo "FAIL: the native and Windows renderings differ in $(cmp -l "$out/native.wav" "$out/windows.wav" | wc -l) bytes"
  exit 1
fi
cp "$here/tests/groove.vsong" "$out/"
song=(--built-in-kit --song groove.vsong --seed 3 --block 1000)
(cd "$out" && "$native" "${song[@]}" --output native-song.wav)
(cd "$out" && bash "$here/../wine-run.sh" "$windows" "${song[@]}" --output windows-song.wav)
if ! cmp "$out/native-song.wav" "$out/windows-song.wav"; then
  echo "FAIL: the native and Windows renderings of the song differ in $(cmp -l "$out/native-song.wav" "$out/windows-song.wav" | wc -l) bytes"
  exit 1
fi
echo "vandra-render: native and Windows renderings of the pattern are the same ($(stat -c %s "$out/native.wav") bytes), and of the song ($(stat -c %s "$out/native-song.wav") bytes)"
