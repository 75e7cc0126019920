#!/usr/bin/env bash
# Puts the VST3 modules of several builds into one Vandra.vst3 bundle (each build makes the
# bundle with its own architecture's folder: x86_64-linux, x86_64-win, x86-win).
# usage: tools/vst3-bundle.sh OUT_DIR BUILD_DIR...   e.g. tools/vst3-bundle.sh dist build/win64 build/win32
set -euo pipefail
out=$1; shift
bundle=$out/Vandra.vst3
mkdir -p "$bundle/Contents"
for build in "$@"; do
  [ -d "$build/Vandra.vst3/Contents" ] || { echo "vst3-bundle: no Vandra.vst3 in $build" >&2; exit 1; }
  for dir in "$build"/Vandra.vst3/Contents/*/; do
    name=$(basename "$dir")
    rm -rf "$bundle/Contents/$name.tmp"; cp -r "$dir" "$bundle/Contents/$name.tmp"
    rm -rf "$bundle/Contents/$name"; mv "$bundle/Contents/$name.tmp" "$bundle/Contents/$name"
  done
done
echo "vst3-bundle: $bundle holds $(cd "$bundle/Contents" && echo *)"
