#!/usr/bin/env bash
# The bundle in a real host: jalv loads it under jackd's dummy driver (no sound card), jack_midiseq
# feeds it a drum loop for ten seconds while jack_rec records its main outputs, then each program
# is stopped by its process id; the recording must hold the hits and the plugin log no error.
# jalv is stopped after its server: JACK 1.9.21's server, closing a client, sends it a notice for
# every port it unregisters, after the client has stopped reading them; with the plugin's 35 JACK
# ports the socket fills, the server waits to write and jalv waits for the server, both for ever
# (seen with gdb: jalv in jack_client_close, jackd in PortUnRegister writing a notice). With the
# server gone first, jalv's close returns at once; jalv must then end by itself with status 0.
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
exit_status() {  # of a process we started and asked to end, if it ends within $2 s: into status
  local _
  status="no exit within $2 s"
  for _ in $(seq $(($2 * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then status=0; wait "$1" || status=$?; return; fi
    sleep 0.1
  done
}
wait_for() {  # a JACK port to appear, for up to 10 s
  for _ in $(seq 100); do timeout 5 jack_lsp 2>/dev/null | grep -qx "$1" && return 0; sleep 0.1; done
  fail "no port $1"
}

# JACK keeps its servers' registry in /dev/shm; a server or client that was killed (by an earlier
# run that was stopped half-way) leaves its entries behind, and after a few runs the registry is
# full ("Too many servers already active"). With no JACK server running on the machine every entry
# is such a leftover: they go. A server someone else runs is left alone, and so are its entries.
if ! pgrep -x jackd > /dev/null && ! pgrep -x jackdbus > /dev/null; then
  rm -rf /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]* /dev/shm/jack_sem.* /dev/shm/jack_db-* /dev/shm/jack_*_[0-9]*_[0-9]*
fi
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 & jackd_pid=$!; pids+=($jackd_pid)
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
# What jalv printed while it played: the plugin's log lines are there. (JACK's own complaints
# about its server going away come after this.)
cp "$work/jalv.log" "$work/playing.txt"
# The sequencer, then the server; jalv is told by JACK that its server has gone.
end "$seq_pid"
kill -TERM "$jackd_pid"
exit_status "$jackd_pid" 10; jackd_status=$status
# Ctrl-C and the end of its commands, as a user stops it: it must end by itself.
exec 3>&-
kill -INT "$jalv_pid"
exit_status "$jalv_pid" 5; jalv_status=$status
peak=$(sox "$work/out.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
length=$(sox "$work/out.wav" -n stat 2>&1 | awk '/Length \(seconds\)/ {print $3}')
echo "jalv-run: $length s recorded from jalv at 48000 Hz with jack_midiseq playing, peak $peak; jackd: $jackd_status; jalv: $jalv_status"
[ "$jackd_status" = 0 ] || fail "jackd did not end cleanly ($jackd_status)"
[ "$jalv_status" = 0 ] || fail "jalv did not end cleanly ($jalv_status)"
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || fail "the recording is silent (peak $peak)"
! grep -qi 'error' "$work/playing.txt" || fail "the plugin logged an error"
