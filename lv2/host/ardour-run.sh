#!/usr/bin/env bash
# The plugin in Ardour 7, headless: under jackd's dummy driver (no sound card), ardour7-lua makes
# a new session in a temporary folder with a MIDI track that has the plugin as its instrument,
# jack_midiseq plays a drum loop into the track while the engine runs, the session is saved and
# opened again (ardour-session.lua). What Ardour printed is shown; the check fails when Ardour
# does not list or load the plugin, the track stays silent, the saved session lacks the plugin's
# state or has lost the plugin, Ardour printed an error, or Ardour or the server does not end by
# itself with status 0.
# usage: ardour-run.sh PLUGIN_DIR [TYPE [PLUGIN_ID [SECONDS]]]
#   TYPE LV2 (the default): PLUGIN_DIR is the bundle vandra.lv2, PLUGIN_ID its URI;
#   TYPE VST3: PLUGIN_DIR is the bundle Vandra.vst3, PLUGIN_ID its component's class id.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$1" && pwd) type=${2:-LV2} id=${3:-urn:vandra:lv2:drums} seconds=${4:-5}
work=$(mktemp -d)
. "$here/jack-dummy.sh"
# Ardour's settings and caches go to the run's own home, not the user's.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
case $type in
  LV2)  # only the bundle's own folder (and Debian's specifications), not the build folder around it
    mkdir "$work/lv2" && ln -s "$dir" "$work/lv2/$(basename "$dir")"
    export LV2_PATH=$work/lv2:/usr/lib/lv2
    saved_state() {  # the plugin's own key in the state Ardour keeps in the session's plugins folder
      local file
      file=$(grep -rlF "<$id#state>" "$work/session/plugins" 2>/dev/null | head -n 1 || true)
      [ -z "$file" ] || echo "$(wc -c < "$file") bytes (${file#"$work/session/"})"
    } ;;
  VST3)  # PLUGIN_DIR is the bundle Vandra.vst3, alone in the folder Ardour searches (~/.vst3 of the run's home)
    mkdir -p "$HOME/.vst3" && ln -s "$dir" "$HOME/.vst3/$(basename "$dir")"
    # Ardour's own VST3 scanner, as its plugin manager runs it: what it found goes to its cache.
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/$(basename "$dir")" \
      > "$work/vst3-scan.log" 2>&1 || { cat "$work/vst3-scan.log"; echo "ardour-run: the VST3 scanner failed"; exit 1; }
    grep -E 'Found Plugin|VST3Info' "$work/vst3-scan.log" | sed 's/^[[:space:]]*/ardour-run: the VST3 scanner printed: /'
    # Ardour keeps a VST3 plugin's state as a base64 chunk in the session file: its preset
    # header, then the component's state (our state text).
    saved_state() {
      local chunk
      chunk=$(grep -ho '<chunk>[^<]*' "$work"/session/*.ardour | head -n 1 | sed 's/^<chunk>//' || true)
      printf '%s' "$chunk" | base64 -d > "$work/chunk" 2>/dev/null || true
      grep -qa VandraPluginState "$work/chunk" || return 0
      echo "$(wc -c < "$work/chunk") bytes (the VST3 chunk in the session file)"
    } ;;
  *) echo "ardour-run: plugin type $type is not known here"; exit 2 ;;
esac
fail() { echo "ardour-run: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -n 20 "$f"; done; exit 1; }

start_jackd
start_sequencer

ardour_status=0
timeout $((seconds + 120)) ardour7-lua "$here/ardour-session.lua" "$work/session" "$type" "$id" "$seconds" seq:out \
  > "$work/ardour.log" 2>&1 || ardour_status=$?
end "$seq_pid"
stop_jackd

grep '^ardour-run: ' "$work/ardour.log" || true
# The rest is what Ardour itself said.
grep -v '^ardour-run: ' "$work/ardour.log" | grep -v '^[[:space:]]*$' | sed 's/^/ardour-run: Ardour printed: /' || true
echo "ardour-run: ardour7-lua: $ardour_status; jackd: $jackd_status"
! grep -q '^ardour-run: FAILED' "$work/ardour.log" || fail "the session check failed"
[ "$ardour_status" = 0 ] || fail "ardour7-lua did not end cleanly ($ardour_status)"
[ "$jackd_status" = 0 ] || fail "jackd did not end cleanly ($jackd_status)"
# The plugin's own log lines (a refused state, a rate it cannot play) come out as Ardour's errors.
! grep -q '^\[ERROR\]' "$work/ardour.log" || fail "Ardour printed an error"
state=$(saved_state)
[ -n "$state" ] || fail "no state of the plugin in the saved session"
echo "ardour-run: the plugin's state in the saved session: $state"
grep -q '^ardour-run: the saved session opened again with the plugin on its track: yes' "$work/ardour.log" ||
  fail "the session check did not finish"
