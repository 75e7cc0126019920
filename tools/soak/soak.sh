#!/usr/bin/env bash
# Soak run: the Windows program under wine64 for the given time (default an hour) with a note
# storm, kit reloads, output restarts and the voice edit dialog opened and closed, driven by
# VandraSoak.exe. Beside the driver's own counts (kernel handles, GDI objects, windows, a clean
# exit) this script samples the program's resident memory from /proc and reads the sound it
# plays through a named pipe at the pace of the clock (tools/soak/CaptureCheck.cpp), so nothing
# piles up on the disk. Needs the native and the win64 builds:
#   bash tools/soak/soak.sh [seconds]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
B=${VANDRA_BUILD:-$top/build}
seconds=${1:-3600}
driver=$B/win64/app/VandraSoak.exe
checker=$B/native/tools/soak/capture-check
for f in "$driver" "$checker"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "soak: $f is missing; build native and win64 first"; exit 1; }
done

root=$(mktemp -d /tmp/vandra-soak.XXXXXX)
fifo=$root/audio.fifo
mkfifo "$fifo"
"$checker" "$fifo" > "$root/capture.txt" 2>&1 &
checker_pid=$!
cleanup() {
  kill "$checker_pid" 2>/dev/null || true
  WINEPREFIX=$root/prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT

# Resident memory of the program (not of its driver) every ten seconds.
rss_log=$root/rss.txt
(
  while sleep 10; do
    pid=$(pgrep -f '\\Vandra\.exe' | head -n1 || true)
    # Seconds, then resident, anonymous and file-backed kB: pages of code and fonts touched for
    # the first time late in a run show as file-backed growth, allocations as anonymous.
    [ -n "$pid" ] && awk -v t="$SECONDS" '/^VmRSS:/ {r=$2} /^RssAnon:/ {a=$2} /^RssFile:/ {f=$2}
      END {if (r != "") print t, r, a, f}' "/proc/$pid/status" 2>/dev/null >> "$rss_log"
  done
) &
sampler_pid=$!

status=0
VANDRA_WINE_ROOT=$root VANDRA_AUDIO_OUT=$fifo bash "$top/tools/wine-run.sh" "$driver" "$seconds" \
  > "$root/driver.txt" 2>&1 || status=1
kill "$sampler_pid" 2>/dev/null || true
kill -TERM "$checker_pid" 2>/dev/null || true
wait "$checker_pid" 2>/dev/null || true

# The figures stay beside the build for a look afterwards: the temporary folder goes.
cp "$root/driver.txt" "$B/soak-driver.txt" 2>/dev/null || true
cp "$rss_log" "$B/soak-rss.txt" 2>/dev/null || true

grep '^SOAK' "$root/driver.txt" | grep -v '^SOAK PASS' || true
grep -q '^SOAK PASSED' "$root/driver.txt" || status=1
cat "$root/capture.txt"

# The sound: heard at all, never a non-finite sample, never one value held for a quarter second,
# and dropouts inside sounding notes (runs of 32 or more zero frames with sound on both sides;
# the driver cuts notes and restarts the output only in longer silences) only as a machine under
# load gives them: the storm, the program, Wine and the sound reader share the cores, and on a
# two-core machine with other work the render thread now and then wakes a block late. So a
# short one (at most 256 frames, 5.8 ms) once in 30 s of run is reported and let pass; more, or a
# longer one, fails. The strict check of dropouts, with the clock-paced device alone on the
# machine's time, is tools/soak/dropouts.sh. Jumps are reported, not judged: the storm's level
# moves and cuts make them too.
read -r nonzero nonfinite stuck < <(sed -n 's/.* \([0-9]*\) non-zero samples.* \([0-9]*\) non-finite samples.* value \([0-9]*\) samples/\1 \2 \3/p' "$root/capture.txt")
read -r dropouts longest < <(sed -n 's/^capture: \([0-9]*\) dropouts.*longest \([0-9]*\) frames.*/\1 \2/p' "$root/capture.txt")
allowed=$((seconds / 30))
if [ -z "${nonzero:-}" ] || [ "$nonzero" -eq 0 ]; then echo "soak: FAIL no sound was captured"; status=1; fi
if [ "${nonfinite:-1}" -ne 0 ]; then echo "soak: FAIL non-finite samples in the sound"; status=1; fi
if [ "${stuck:-0}" -gt 24000 ]; then echo "soak: FAIL the sound froze on one value"; status=1; fi
if [ -z "${dropouts:-}" ]; then
  echo "soak: FAIL the sound reader counted no dropouts (its report is missing)"; status=1
elif [ "$dropouts" -gt "$allowed" ] || [ "${longest:-0}" -gt 256 ]; then
  echo "soak: FAIL $dropouts dropouts inside sounding notes, longest ${longest:-?} frames (at most $allowed of at most 256 frames pass)"; status=1
elif [ "$dropouts" -gt 0 ]; then
  echo "soak: $dropouts short dropouts inside sounding notes (longest $longest frames): a late wake-up under load, within the $allowed allowed"
fi

# Memory: the first sample after the warm-up against the last; Wine's heaps may grow a little.
if [ -s "$rss_log" ] && [ "$(wc -l < "$rss_log")" -ge 3 ]; then
  first=$(sed -n 2p "$rss_log" | cut -d' ' -f2)
  last=$(tail -n1 "$rss_log" | cut -d' ' -f2)
  echo "soak: resident memory ${first} kB after the warm-up, ${last} kB at the end ($(wc -l < "$rss_log") samples)"
  if [ "$last" -gt $((first + first / 10 + 16384)) ]; then echo "soak: FAIL resident memory grew"; status=1; fi
else
  echo "soak: FAIL too few memory samples"; status=1
fi

if [ "$status" = 0 ]; then echo "soak: PASSED ($seconds s)"; else echo "soak: FAILED ($seconds s)"; fi
exit "$status"
