#!/usr/bin/env bash
# Renders the references with vandra-render and lets our VST3 test host check the bundle against
# them; the plugin's log (its standard error) must refuse the damaged state.
# usage: check-vst3.sh LAUNCHER VANDRA_RENDER VANDRA_VST3_HOST BUNDLE_DIR PATTERN.mid
# (LAUNCHER: empty natively, tools/wine-run.sh for the Windows build)
set -euo pipefail
launcher=$1 render=$2 host=$3 bundle=$4 pattern=$5
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
run() { if [ -n "$launcher" ]; then "$launcher" "$@"; else "$@"; fi; }
seed=3
# The pattern with each frame's controllers ahead of its notes, as a VST3 host delivers them.
run "$host" --controllers-first "$pattern" "$out/ordered.mid"
pattern=$out/ordered.mid
# One low tom on channel 10 at the first tick, for the pitch at other rates.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\10\0\231\51\177\0\377\57\0' > "$out/tom.mid"
run "$render" --midi "$pattern" --channel omni --note-off --seed $seed --tail 3 --output "$out/pattern.wav"
run "$render" --midi "$out/tom.mid" --channel omni --note-off --seed $seed --tail 1 --output "$out/tom.wav"
status=0
VANDRA_VST3_SEED=$seed WINEDEBUG=-all run "$host" "$bundle" "$pattern" "$out/pattern.wav" "$out/tom.mid" "$out/tom.wav" \
  2> "$out/log" || status=$?
if grep -q "refused" "$out/log"; then
  echo "damaged state: the plugin's log says: $(grep -m1 refused "$out/log")"
else
  echo "FAILED: no log line refusing the damaged state"; cat "$out/log"; status=1
fi
exit $status
