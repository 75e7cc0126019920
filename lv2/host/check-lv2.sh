#!/usr/bin/env bash
# Renders the references with vandra-render and lets a test host (vandra-lv2-host on liblilv, or
# vandra-lv2-dll-host) check the bundle against them. A launcher (tools/wine-run.sh for the
# Windows build) runs both programs when given.
# usage: check-lv2.sh [LAUNCHER] VANDRA_RENDER VANDRA_LV2_HOST BUNDLE_DIR PATTERN.mid
set -euo pipefail
launcher=()
if [ $# = 5 ]; then launcher=("$1"); shift; fi
render=$1 host=$2 bundle=$3 pattern=$4
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
seed=3
# One low tom on channel 10 at the first tick, for the pitch at other rates.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\10\0\231\51\177\0\377\57\0' > "$out/tom.mid"
"${launcher[@]}" "$render" --midi "$pattern" --channel omni --note-off --seed $seed --tail 3 --output "$out/pattern.wav"
"${launcher[@]}" "$render" --midi "$out/tom.mid" --channel omni --note-off --seed $seed --tail 1 --output "$out/tom.wav"
# The factory kit's files, beside vandra-render, for the kit file property.
kit=$(cd "$(dirname "$render")" && pwd)/default.allprm
VANDRA_LV2_SEED=$seed "${launcher[@]}" "$host" "$bundle" "$pattern" "$out/pattern.wav" "$out/tom.mid" "$out/tom.wav" "$kit"
