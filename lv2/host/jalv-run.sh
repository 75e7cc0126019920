#!/usr/bin/env bash
# The bundle in a real host: jalv loads it under jackd's dummy driver (no sound card), jack_midiseq
# feeds it a drum loop for ten seconds while jack_rec records its main outputs, then each program
# is stopped by its process id; the recording must hold the hits and the plugin log no error.
# jalv 1.6.6 with Debian's JACK 1.9.21 does not finish Ctrl-C here: it waits in libjack's
# jack_client_close for an answer of the dummy server that never comes (with or without the
# plugin's audio running), so after five seconds it is stopped by SIGKILL and the script says so.
# usage: jalv-run.sh BUNDLE_DIR [SECONDS]
set -euo pipefail
bundle=$(cd "$1" && pwd) seconds=${2:-10}
work=$(mktemp -d)
export JACK_DEFAULT_SERVER=vandra-jalv-$$ JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
# Only the bundle's own folder (and Debian's specifications), not the build folder around it.
mkdir "$work/lv2" && ln -s "$bundle" "$work/lv2/vandra.lv2"
export LV2_PATH=$work/lv2:/usr/lib/lv2
pids=()
end() {  # a process we started, by its id: asked first, then made to
  local pid=$1 _
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  exec 3>&- 2>/dev/null || true
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do end "${pids[$i]}"; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "jalv-run: $*"; for f in "$work"/*.log; do echo "--- $f"; grep -v ' = ' "$f" | tail -n 20; done; exit 1; }
wait_for() {  # a JACK port to appear, for up to 10 s
  for _ in $(seq 100); do timeout 5 jack_lsp 2>/dev/null | grep -qx "$1" && return 0; sleep 0.1; done
  fail "no port $1"
}

# JACK keeps its servers' registry in /dev/shm; a server or client that was killed (jalv has to
# be, see above) leaves its entries behind, and after a few runs the registry is full ("Too many
# servers already active"). With no JACK server running on the machine every entry is such a
# leftover: they go. A server someone else runs is left alone, and so are its entries.
if ! pgrep -x jackd > /dev/null && ! pgrep -x jackdbus > /dev/null; then
  rm -rf /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]* /dev/shm/jack_sem.* /dev/shm/jack_db-* /dev/shm/jack_*_[0-9]*_[0-9]*
fi
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 & pids+=($!)
# A loaded machine can take a while to bring the server up: up to 30 s.
for _ in $(seq 300); do timeout 5 jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done
timeout 5 jack_lsp > /dev/null 2>&1 || fail "jackd did not start"
# jalv reads commands from its standard input and quits at its end: a pipe this script holds open.
mkfifo "$work/commands"
jalv -x -n vandra urn:vandra:lv2:drums < "$work/commands" > "$work/jalv.log" 2>&1 & jalv_pid=$!; pids+=($jalv_pid)
exec 3> "$work/commands"
wait_for vandra:main_left
# A bar of kick, closed hi-hat and snare at 120 bpm (notes of the factory kit), looped.
jack_midiseq seq 96000 0 35 2400 24000 42 2400 48000 38 2400 72000 42 2400 > "$work/midiseq.log" 2>&1 &
seq_pid=$!; pids+=($seq_pid)
wait_for seq:out
timeout 10 jack_connect seq:out vandra:midi_in || fail "cannot connect the sequencer"
timeout $((seconds + 20)) jack_rec -f "$work/out.wav" -d "$seconds" -b 16 vandra:main_left vandra:main_right \
  > "$work/rec.log" 2>&1 || fail "jack_rec failed"
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv stopped while playing"
# Ctrl-C, as a user stops it.
exec 3>&-
kill -INT "$jalv_pid"
jalv_status="no exit within 5 s of Ctrl-C (stopped by SIGKILL)"
for _ in $(seq 50); do
  if ! kill -0 "$jalv_pid" 2>/dev/null; then jalv_status=0; wait "$jalv_pid" || jalv_status=$?; break; fi
  sleep 0.1
done
peak=$(sox "$work/out.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
length=$(sox "$work/out.wav" -n stat 2>&1 | awk '/Length \(seconds\)/ {print $3}')
echo "jalv-run: $length s recorded from jalv at 48000 Hz with jack_midiseq playing, peak $peak; jalv: $jalv_status"
case $jalv_status in 0|no*) ;; *) fail "jalv exited with $jalv_status" ;; esac
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || fail "the recording is silent (peak $peak)"
! grep -q 'error' "$work/jalv.log" || fail "the plugin logged an error"
