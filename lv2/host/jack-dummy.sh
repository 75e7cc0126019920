# Sourced by the checks in real hosts (jalv-run.sh, ardour-run.sh): a private JACK server under the
# dummy driver (no sound card), the sequencer that plays a drum loop, and every process they
# start stopped by its own id. Expects $work (the run's temporary folder, removed at the end) and
# a function fail.
export JACK_DEFAULT_SERVER=vandra-$(basename "$0" .sh)-$$ JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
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
start_jackd() {  # at 48000 Hz in 256-frame blocks: jackd_pid
  # JACK keeps its servers' registry in /dev/shm; a server or client that was killed (by an
  # earlier run that was stopped half-way) leaves its entries behind, and after a few runs the
  # registry is full ("Too many servers already active"). With no JACK server running on the
  # machine every entry is such a leftover: they go. A server someone else runs is left alone,
  # and so are its entries.
  if ! pgrep -x jackd > /dev/null && ! pgrep -x jackdbus > /dev/null; then
    rm -rf /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]* /dev/shm/jack_sem.* /dev/shm/jack_db-* /dev/shm/jack_*_[0-9]*_[0-9]*
  fi
  jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 & jackd_pid=$!; pids+=($jackd_pid)
  # A loaded machine can take a while to bring the server up: up to 30 s.
  for _ in $(seq 300); do timeout 5 jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done
  timeout 5 jack_lsp > /dev/null 2>&1 || fail "jackd did not start"
}
start_sequencer() {  # a bar of kick, closed hi-hat and snare at 120 bpm (the factory kit's notes), looped, on seq:out: seq_pid
  jack_midiseq seq 96000 0 35 2400 24000 42 2400 48000 38 2400 72000 42 2400 > "$work/midiseq.log" 2>&1 &
  seq_pid=$!; pids+=($seq_pid)
  wait_for seq:out
}
stop_jackd() {  # asked to end, it must do so within 10 s: jackd_status
  kill -TERM "$jackd_pid"
  exit_status "$jackd_pid" 10; jackd_status=$status
}
