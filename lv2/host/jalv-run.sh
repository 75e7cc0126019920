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
. "$(dirname "$0")/jack-dummy.sh"
# Only the bundle's own folder (and Debian's specifications), not the build folder around it.
mkdir "$work/lv2" && ln -s "$bundle" "$work/lv2/vandra.lv2"
export LV2_PATH=$work/lv2:/usr/lib/lv2
fail() { echo "jalv-run: $*"; for f in "$work"/*.log; do echo "--- $f"; grep -v ' = ' "$f" | tail -n 20; done; exit 1; }

start_jackd
# jalv reads commands from its standard input and quits at its end: a pipe this script holds open.
mkfifo "$work/commands"
jalv -x -n vandra urn:vandra:lv2:drums < "$work/commands" > "$work/jalv.log" 2>&1 & jalv_pid=$!; pids+=($jalv_pid)
exec 3> "$work/commands"
wait_for vandra:main_left
start_sequencer
timeout 10 jack_connect seq:out vandra:midi_in || fail "cannot connect the sequencer"
timeout $((seconds + 20)) jack_rec -f "$work/out.wav" -d "$seconds" -b 16 vandra:main_left vandra:main_right \
  > "$work/rec.log" 2>&1 || fail "jack_rec failed"
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv stopped while playing"
# What jalv printed while it played: the plugin's log lines are there. (JACK's own complaints
# about its server going away come after this.)
cp "$work/jalv.log" "$work/playing.txt"
# The sequencer, then the server; jalv is told by JACK that its server has gone.
end "$seq_pid"
stop_jackd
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
