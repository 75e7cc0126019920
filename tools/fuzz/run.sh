#!/usr/bin/env bash
# Runs the libFuzzer targets, each for the given number of seconds (default 60):
#   bash tools/fuzz/run.sh [seconds] [InstrumentFile KitFile KitRulesFile Settings MidiFile SongFile SongPayload]
#   bash tools/fuzz/run.sh merge     (folds what runs found into the kept corpus: a smallest set
#                                     of inputs with the coverage of all)
# Builds them first (clang, AddressSanitizer and UBSan) in $VANDRA_BUILD/fuzz. A run starts from
# the kept corpus tools/fuzz/corpus/<target> and the seeds tools/fuzz/seeds/<target>, both read
# only; what it finds that is new goes into $VANDRA_BUILD/fuzz/corpus/<target>, outside the
# repository, so the next run on this machine starts from it too. Merge mode replaces the kept
# corpus with the fewest inputs that give the coverage of all three. A crash leaves its input in
# $VANDRA_BUILD/fuzz/artifacts and makes the script fail.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
merge=0
[ "$seconds" = merge ] && merge=1 && seconds=0
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(InstrumentFile KitFile KitRulesFile Settings MidiFile SongFile SongPayload)
B=${VANDRA_BUILD:-$top/build}/fuzz

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$B" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANDRA_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$B" -j "${VANDRA_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

# A small quarantine keeps freed memory hot: the readers allocate a lot per input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=5}
mkdir -p "$B/artifacts"
rm -f "$B"/result-*
status=0
# One target: fuzzes it (or merges its corpus) and leaves its one-line verdict in $B/result-<t>;
# fails when the fuzzer found something.
fuzz_one() {
  local t=$1
  local corpus=$top/tools/fuzz/corpus/$t
  local found=$B/corpus/$t
  local seeds=$top/tools/fuzz/seeds/$t
  local result=$B/result-$t
  mkdir -p "$corpus" "$found"
  local seeded=()
  [ -d "$seeds" ] && seeded=("$seeds")
  local options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=4096
                 -artifact_prefix="$B/artifacts/$t-")
  [ "$t" = InstrumentFile ] && options+=(-dict="$top/tools/fuzz/instrument.dict" -max_len=65536)
  local log=$B/fuzz-$t.log
  if [ "$merge" = 1 ]; then
    # The merge starts from the seeds, so an input is kept only for what the seeds do not cover;
    # the seeds themselves then leave the merged folder (they stay where they are).
    rm -rf "$corpus.new" && mkdir -p "$corpus.new"
    [ ${#seeded[@]} = 0 ] || cp "$seeds"/* "$corpus.new/"
    "$B/tools/fuzz/fuzz_$t" -set_cover_merge=1 "${options[@]:4}" "$corpus.new" "$corpus" "$found" >"$log" 2>&1
    if [ ${#seeded[@]} != 0 ]; then (cd "$seeds" && for f in *; do rm -f "$corpus.new/$f"; done); fi
    rm -rf "$corpus" && mv "$corpus.new" "$corpus"
    rm -rf "$found" && mkdir -p "$found"
    echo "fuzz $t: corpus merged to $(find "$corpus" -type f | wc -l) files" >"$result"
    return 0
  fi
  if ! "$B/tools/fuzz/fuzz_$t" "${options[@]}" "$found" "$corpus" "${seeded[@]}" >"$log" 2>&1; then
    { echo "fuzz $t: FAILED, see $log and $B/artifacts"
      grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 || true; } >"$result"
    return 1
  fi
  local runs rate files new
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  files=$(find "$corpus" -type f | wc -l)
  new=$(find "$found" -type f | wc -l)
  echo "fuzz $t: $runs executions in ${seconds} s ($rate per second), corpus $files files (+$new found here), nothing found" >"$result"
}

# Each fuzzer runs on one core: as many run side by side as there are cores, so the stage takes
# the time of one target on a machine with enough of them.
slots=${VANDRA_JOBS:-$(nproc)}
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$slots" ]; then wait -n || status=1; running=$((running - 1)); fi
  fuzz_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do wait -n || status=1; running=$((running - 1)); done
for t in "${targets[@]}"; do cat "$B/result-$t"; done
exit "$status"
