#!/usr/bin/env bash
# Renders the same inputs with the native (x86_64) vandra-render and with the i686 one under
# qemu-i386 (build/i686-linux, static, SSE2 math as the 32-bit Windows build) and checks that
# every WAV file is the same bytes: 32-bit code must compute the sound as 64-bit code does.
# Every render is seeded, so metallic phases and noise repeat. The 32-bit program decodes kit
# files through the gconv modules of libc6:i386 (see cmake/linux-i686.cmake).
# usage: compare-i686.sh NATIVE-vandra-render I686-vandra-render
set -euo pipefail
native=$(realpath "$1")
i686=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cp "$here/tests/pattern.mid" "$out/"

renders=0
# Renders with both builds: NAME then the options; NAME ending in .wav is one file, else a folder
# that receives one file per instrument.
render() {
  local name=$1; shift
  case $name in *.wav) ;; *) mkdir -p "$out/native/$name" "$out/i686/$name"; name=$name/ ;; esac
  mkdir -p "$out/native" "$out/i686"
  (cd "$out" && "$native" "$@" --output "native/$name") >/dev/null
  (cd "$out" && qemu-i386 -E GCONV_PATH=/usr/lib/i386-linux-gnu/gconv "$i686" "$@" --output "i686/$name") >/dev/null
  renders=$((renders + 1))
}
render kit --built-in-kit --seed 11 --length 0.5
render kit-block1 --built-in-kit --seed 2 --length 0.2 --block 1
render slot3-soft.wav --built-in-kit --slot 3 --velocity 45 --block 37 --seed 5
render pattern.wav --built-in-kit --midi pattern.mid --note-off --block 1000 --seed 3
render pattern-omni.wav --built-in-kit --midi pattern.mid --channel omni --block 1 --seed 9
# The factory kit, read from its kit file beside each program as both load it by default.
render factory --seed 4 --length 0.5
render factory-pattern.wav --midi pattern.mid --note-off --block 512 --seed 6

files=0 differing=0
while IFS= read -r f; do
  files=$((files + 1))
  if ! cmp -s "$out/native/$f" "$out/i686/$f"; then
    differing=$((differing + 1))
    echo "FAIL: $f differs in $(cmp -l "$out/native/$f" "$out/i686/$f" 2>/dev/null | wc -l) bytes"
  fi
done < <(cd "$out/native" && find . -name '*.wav' | sort)
[ "$(cd "$out/i686" && find . -name '*.wav' | wc -l)" = "$files" ] || { echo "FAIL: the builds wrote different files"; exit 1; }
[ "$files" -gt 0 ] || { echo "FAIL: nothing was rendered"; exit 1; }
if [ "$differing" != 0 ]; then
  echo "vandra-render: $differing of $files WAV files differ between x86_64 and i686"
  exit 1
fi
echo "vandra-render: x86_64 and i686 (qemu-i386) renderings are the same bytes: $files WAV files from $renders renders ($(du -cb "$out"/native | tail -1 | cut -f1) bytes)"
