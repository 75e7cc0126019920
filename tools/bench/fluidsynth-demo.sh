#!/usr/bin/env bash
# For scale: the factory kit's demo pattern as live synthesis (vandra-render) and as sample
# playback (FluidSynth playing the kit exported as a SoundFont), each pinned to one core, as
# real-time factors (seconds of audio per second of processor time, user + system). A figure to
# read, not a test: it prints, it never fails on speed.
#   bash tools/bench/fluidsynth-demo.sh [VANDRA_RENDER] [ROUNDS]
# VANDRA_RENDER defaults to build/bench/tools/vandra-render/vandra-render (a Release build, as
# the README builds the benchmarks); BENCH_CORE picks the core (default: the last one).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
render=${1:-build/bench/tools/vandra-render/vandra-render}
rounds=${2:-3}
core=${BENCH_CORE:-$(( $(nproc) - 1 ))}
[ -x "$render" ] || { echo "fluidsynth-demo: no vandra-render at $render" >&2; exit 2; }
command -v fluidsynth > /dev/null || { echo "fluidsynth-demo: fluidsynth is not installed (tools/install-deps.sh)" >&2; exit 2; }
demo=$top/docs/factory-kit/demo.mid
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The SoundFont at the export's defaults (8 velocity layers), from the factory kit beside vandra-render.
"$render" --export sf2 --output "$out/kit" > /dev/null
sf2=$(ls "$out"/kit/*.sf2)

# Processor seconds (user + system) of a command and its children, pinned to the core.
cpu_seconds() {
  python3 - "$core" "$@" <<'PY'
import os, resource, subprocess, sys
core, cmd = sys.argv[1], sys.argv[2:]
before = resource.getrusage(resource.RUSAGE_CHILDREN)
subprocess.run(["taskset", "-c", core] + cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
after = resource.getrusage(resource.RUSAGE_CHILDREN)
print((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
PY
}
# Seconds of audio in a WAV file.
wav_seconds() { python3 -c "import sys, wave; w = wave.open(sys.argv[1]); print(w.getnframes() / w.getframerate())" "$1"; }

v=() f=()
for _ in $(seq "$rounds"); do
  t=$(cpu_seconds "$render" --midi "$demo" --seed 1 --tail 3 --output "$out/vandra.wav")
  v+=("$(python3 -c "print($(wav_seconds "$out/vandra.wav") / $t)")")
  # FluidSynth renders as fast as it can into the file (-F), its reverb and chorus off (-R 0 -C 0).
  t=$(cpu_seconds sh -c "cd '$out' && fluidsynth -ni -R 0 -C 0 -F '$out/fluid.wav' '$sf2' '$demo'")
  f+=("$(python3 -c "print($(wav_seconds "$out/fluid.wav") / $t)")")
done
python3 - "${v[*]}" "${f[*]}" <<'PY'
import statistics, sys
v, f = ([float(x) for x in a.split()] for a in sys.argv[1:3])
print("demo pattern, vandra-render real-time factor: %s  median %.1f" % (" ".join("%.1f" % x for x in v), statistics.median(v)))
print("demo pattern, FluidSynth from the exported SF2: %s  median %.1f" % (" ".join("%.1f" % x for x in f), statistics.median(f)))
PY
