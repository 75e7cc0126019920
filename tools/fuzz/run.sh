#!/usr/bin/env bash
# Runs the libFuzzer targets, each for the given number of seconds (default 60):
#   bash tools/fuzz/run.sh [seconds] [InstrumentFile KitFile Settings MidiFile]
#   bash tools/fuzz/run.sh merge     (shrinks each kept corpus to the inputs that add coverage)
# Builds them first (clang, AddressSanitizer and UBSan) in $VANDRA_BUILD/fuzz. What a run finds
# that is new goes into tools/fuzz/corpus/<target>, so the next run starts from it; the seeds
# in tools/fuzz/seeds/<target> are read only. A crash leaves its input in
# $VANDRA_BUILD/fuzz/artifacts and makes the script fail.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
merge=0
[ "$seconds" = merge ] && merge=1 && seconds=0
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(InstrumentFile KitFile Settings MidiFile)
B=${VANDRA_BUILD:-$top/build}/fuzz

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$B" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANDRA_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$B" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# A small quarantine keeps freed memory hot: the readers allocate a lot per input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=5}
mkdir -p "$B/artifacts"
status=0
for t in "${targets[@]}"; do
  corpus=$top/tools/fuzz/corpus/$t
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=4096
           -artifact_prefix="$B/artifacts/$t-")
  [ "$t" = InstrumentFile ] && options+=(-dict="$top/tools/fuzz/instrument.dict" -max_len=65536)
  log=$B/fuzz-$t.log
  if [ "$merge" = 1 ]; then
    rm -rf "$corpus.new" && mkdir -p "$corpus.new"
    "$B/tools/fuzz/fuzz_$t" -merge=1 "${options[@]:4}" "$corpus.new" "$corpus" >"$log" 2>&1
    rm -rf "$corpus" && mv "$corpus.new" "$corpus"
    echo "fuzz $t: corpus merged to $(find "$corpus" -type f | wc -l) files"
    continue
  fi
  if ! "$B/tools/fuzz/fuzz_$t" "${options[@]}" "$corpus" "$top/tools/fuzz/seeds/$t" >"$log" 2>&1; then
    status=1
    echo "fuzz $t: FAILED, see $log and $B/artifacts"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 || true
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  files=$(find "$corpus" -type f | wc -l)
  echo "fuzz $t: $runs executions in ${seconds} s ($rate per second), corpus $files files, nothing found"
done
exit "$status"
