#!/usr/bin/env bash
# Builds the three targets and runs every test: native (with sanitizers), then the Windows
# build under wine64 with a private prefix, then the portable core as 32-bit code under
# qemu-i386. Installs what is missing first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/install-deps.sh
jobs=$(nproc)
B=${VANDRA_BUILD:-$top/build}
# How long each stage took, printed at the end: the whole run must stay within CI's time on a
# 2-core machine.
stage_names=() stage_seconds=() stage_start=$SECONDS
stage() {
  stage_names+=("$1"); stage_seconds+=($((SECONDS - stage_start))); stage_start=$SECONDS
}

# The sanitizer builds compile at -O1 with line tables only: their reports keep file and line, the
# tests run as fast, and the build takes half the processor time of -O2 -g (the arithmetic is the
# same IEEE doubles: the renders and the golden checksums do not change).
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
cmake -S . -B "$B/native" -G Ninja -DVANDRA_SANITIZE=ON "${sanitizer_flags[@]}"
cmake -S . -B "$B/win64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
cmake -S . -B "$B/win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release

cmake -S . -B "$B/native-tsan" -G Ninja -DVANDRA_TSAN=ON "${sanitizer_flags[@]}"
stage "install and configure"

cmake --build "$B/native" -j "$jobs"
stage "native build"
cmake --build "$B/native-tsan" -j "$jobs" --target vandra_concurrency_tests
stage "ThreadSanitizer build"
cmake --build "$B/win64" -j "$jobs"
stage "win64 build"
# The 32-bit Windows build cannot run here: it builds what ships (the program with the factory kit
# beside it, its companion sequencer VandraEdit, vandra-render and the VST3 module in
# Vandra.vst3/Contents/x86-win). Its tests would only be compiled; the 32-bit code of the
# portable tests runs under qemu-i386 below.
cmake --build "$B/win32" -j "$jobs" --target Vandra VandraEdit vandra-render vandra_vst3_module
stage "win32 build"

status=0
# What failed, said again at the very end: the tail of a long log is what a reader sees first.
failed=()
fail() { status=1; failed+=("$1"); }
# The lines of the LV2 test hosts' output that carry their figures.
lv2_figures='^[0-9]+: (44100|48000|96000|state|kit file|damaged|vandra-lv2-host|vandra-lv2-dll-host|Found)|tests passed|Failed'
echo "== native tests"
(cd "$B/native" && ctest -j "$jobs" --output-on-failure -E '^(lv2|vst3)_') || fail "native tests"
stage "native tests"
# The figures our VST3 test hosts print (also for the wine64 run below).
vst3_figures='^[0-9]+: (module|factory|class|buses|44100|48000|96000|state|damaged|auxiliary|two|vandra-vst3-host|view size|pad|the host heard|name button|vandra-vst3-view-host|FAILED)|tests passed|Failed'
echo "== the VST3 bundle: our test host against vandra-render"
(cd "$B/native" && ctest --output-on-failure -V -R '^vst3_' | grep -E "$vst3_figures") || fail "VST3 bundle"
stage "VST3 bundle"
echo "== the LV2 bundle: lv2_validate and the test hosts (liblilv, and the bare binary) against vandra-render"
(cd "$B/native" && ctest --output-on-failure -V -R '^lv2_' | grep -E "$lv2_figures") ||
  fail "LV2 bundle"
# The hosts load bundles built without sanitizers (their runtime cannot come into a host).
echo "== the plugins built for the hosts (LV2 and VST3, without sanitizers)"
{ cmake -S . -B "$B/lv2" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null &&
  cmake --build "$B/lv2" -j "$jobs" --target vandra_lv2 vandra_vst3_module > /dev/null; } || {
  fail "plugins for the hosts"; rm -rf "$B/lv2/vandra.lv2" "$B/lv2/Vandra.vst3"; }  # no host checks an older build
echo "== the LV2 bundle in jalv under jackd's dummy driver, with jack_midiseq playing"
bash lv2/host/jalv-run.sh "$B/lv2/vandra.lv2" 10 || fail "LV2 bundle in jalv"
# JACK's dummy server now and then loses a client request under load ("Could not read result",
# then no connection): a failed Ardour check runs once more, and both runs are printed.
ardour_check() {  # BUNDLE TYPE PLUGIN_ID
  bash lv2/host/ardour-run.sh "$@" 5 ||
    { echo "(the Ardour check failed; running it once more)"; bash lv2/host/ardour-run.sh "$@" 5; }
}
echo "== the LV2 bundle in Ardour 7 (ardour7-lua, headless) under jackd's dummy driver"
ardour_check "$B/lv2/vandra.lv2" LV2 urn:vandra:lv2:drums || fail "LV2 bundle in Ardour"
echo "== the VST3 bundle in Ardour 7: its VST3 scanner, then ardour7-lua (headless) under jackd's dummy driver"
# (the id is the component's class id, as in the bundle's moduleinfo.json)
ardour_check "$B/lv2/Vandra.vst3" VST3 56414E44524143319E3B4C278D51A0F2 || fail "VST3 bundle in Ardour"
stage "plugins in hosts"
echo "== concurrency tests under ThreadSanitizer"
"$B/native-tsan/vandra_concurrency_tests" --gtest_filter='*Concurrency*' || fail "ThreadSanitizer tests"
stage "ThreadSanitizer tests"

echo "== Windows (x86_64) tests under wine64"
export VANDRA_WINE_ROOT; VANDRA_WINE_ROOT=$(mktemp -d /tmp/vandra-wine.XXXXXX)
trap 'WINEPREFIX=$VANDRA_WINE_ROOT/prefix wineserver -k >/dev/null 2>&1 || true; rm -rf "$VANDRA_WINE_ROOT"' EXIT
# The Windows tests drive real windows under Wine, whose desktop now and then loses an input
# event under load: a test that fails is run again (up to four runs), and every run is printed.
(cd "$B/win64" && ctest --output-on-failure --repeat until-pass:4 -E '^(vst3|lv2)_') || fail "win64 tests under wine64"
stage "win64 tests under wine64"
echo "== the Windows VST3 module under wine64: our test host against vandra-render.exe, and its editor in a host window"
(cd "$B/win64" && ctest --output-on-failure --repeat until-pass:4 -V -R '^vst3_' | grep -E "$vst3_figures") ||
  fail "VST3 module under wine64"
stage "VST3 module under wine64"
echo "== the Windows LV2 binary (vandra.dll) in the bare test host under wine64, against the Windows vandra-render"
(cd "$B/win64" && ctest --output-on-failure -V -R '^lv2_' | grep -E "$lv2_figures") || fail "Windows LV2 binary"
stage "Windows LV2 binary"
echo "== the same MIDI rendering from the native and the Windows build"
bash tools/vandra-render/compare-builds.sh "$B/native/tools/vandra-render/vandra-render" \
  "$B/win64/tools/vandra-render/vandra-render.exe" || fail "native and Windows renderings"
stage "native and Windows renderings"

# ---- 32-bit check: the portable core as static i686 Linux code under qemu-i386 ----
# (the kernel runs no 32-bit program itself; the math flags are those of the win32 build)
echo "== the portable tests as 32-bit code under qemu-i386"
t0=$SECONDS
cmake -S . -B "$B/i686-linux" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/linux-i686.cmake" -DCMAKE_BUILD_TYPE=Release
cmake --build "$B/i686-linux" -j "$jobs"
t1=$SECONDS
i686_log=$(mktemp)
if (cd "$B/i686-linux" && ctest -j "$jobs" -V) > "$i686_log" 2>&1; then
  grep -E '^[0-9]+: (\[(==========|  PASSED  )\]|vandra-render:)|tests passed' "$i686_log" | sed 's/^[0-9]*: //' || true
else
  fail "32-bit tests under qemu-i386"; tail -n 80 "$i686_log"
fi
rm -f "$i686_log"
t2=$SECONDS
echo "== the same renderings from the x86_64 and the i686 build"
bash tools/vandra-render/compare-i686.sh "$B/native/tools/vandra-render/vandra-render" \
  "$B/i686-linux/tools/vandra-render/vandra-render" || fail "x86_64 and i686 renderings"
echo "32-bit check: build $((t1 - t0)) s, tests under qemu-i386 $((t2 - t1)) s, renderings $((SECONDS - t2)) s"
stage "32-bit check"
# ---- end of the 32-bit check ----

echo "== DirectSound dropouts at Buffer Size 128, 256 and 2048: kick hits through a device paced by the clock"
bash tools/soak/dropouts.sh || fail "DirectSound dropouts"
stage "DirectSound dropouts"

echo "== one minute of the soak run: the program under a note storm, reloads and restarts"
bash tools/soak/soak.sh "${VANDRA_SOAK_SECONDS:-60}" || fail "soak run"
stage "soak run"

echo "== fuzzing every reader of outside input for a short while"
bash tools/fuzz/run.sh "${VANDRA_FUZZ_SECONDS:-45}" || fail "fuzzing"
stage "fuzzing"

echo "== time of each stage ($(nproc) cores)"
for i in "${!stage_names[@]}"; do printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"; done
printf '%6d s  in all\n' "$SECONDS"

if [ "$status" = 0 ]; then echo "test-all: all tests passed"; else echo "test-all: FAILED: ${failed[*]/%/;}"; fi
exit "$status"
