#!/usr/bin/env bash
# The plugin in Ardour 7, headless: under jackd's dummy driver (no sound card), ardour7-lua makes
# a new session in a temporary folder with a MIDI track that has the plugin as its instrument,
# jack_midiseq plays a drum loop into the track while the engine runs, the session is saved and
# opened again, and plays again (ardour-session.lua). What Ardour printed is shown; the check fails
# when Ardour does not list or load the plugin, the track stays silent (before or after the session
# was reopened), the saved session lacks the plugin's state or has lost the plugin, Ardour printed
# an error, the plugin refused its state when the session was reopened, or Ardour or the server
# does not end by itself with status 0. A VST3 bundle goes through Ardour's VST3 scanner first, as
# Ardour itself indexes one, and the scanner must find the plugin without an error.
# usage: ardour-run.sh PLUGIN_DIR [TYPE [PLUGIN_ID [SECONDS]]]
#   TYPE LV2 (the default): PLUGIN_DIR is the bundle vandra.lv2, PLUGIN_ID its URI.
#   TYPE VST3: PLUGIN_DIR is the bundle Vandra.vst3, PLUGIN_ID its class id in 32 hexadecimal digits.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$1" && pwd) type=${2:-LV2} id=${3:-urn:vandra:lv2:drums} seconds=${4:-5}
work=$(mktemp -d)
. "$here/jack-dummy.sh"
# Ardour's settings and caches go to the run's own home, not the user's.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
fail() { echo "ardour-run: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -n 20 "$f"; done; exit 1; }
# Ardour is shown only the bundle's own folder, not the build folder around it.
mkdir "$work/plugins" && ln -s "$dir" "$work/plugins/$(basename "$dir")"
# The kit as the plugin hands it to a host begins with this.
kit_mark=VandraPluginState
case $type in
  LV2)
    export LV2_PATH=$work/plugins:/usr/lib/lv2  # (and Debian's specifications)
    saved_state() {  # SESSION_DIR: finds the state file Ardour keeps in the session with the plugin's own key
      local file
      file=$(grep -rlF "<$id#state>" "$1/plugins" 2>/dev/null | head -n 1 || true)
      [ -n "$file" ] || fail "no state of the plugin in the saved session"
      echo "ardour-run: the plugin's state in the saved session: $(wc -c < "$file") bytes (${file#"$1/"})"
    } ;;
  VST3)
    export VST3_PATH=$work/plugins
    # Ardour loads a VST3 module only once its scanner has indexed it (into the plugin cache under
    # $XDG_CACHE_HOME): the scanner runs here as Ardour runs it, and what it printed on loading the
    # plugin is shown.
    scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | tail -n 1)
    [ -n "$scanner" ] || fail "no ardour-vst3-scanner"
    scan_status=0
    LD_LIBRARY_PATH=$(dirname "$scanner") timeout 60 "$scanner" -v -f "$work/plugins/$(basename "$dir")" \
      > "$work/scanner.log" 2>&1 || scan_status=$?
    sed 's/^/ardour-run: the VST3 scanner printed: /' "$work/scanner.log"
    [ "$scan_status" = 0 ] || fail "the VST3 scanner failed ($scan_status)"
    grep -q '^\[Info\]: Found Plugin: ' "$work/scanner.log" || fail "the VST3 scanner found no plugin"
    ! grep -q '^\[ERROR\]' "$work/scanner.log" || fail "the VST3 scanner printed an error"
    saved_state() {  # SESSION_DIR: finds the component's state in the plugin's chunk in the session file
      # Ardour keeps the state as a VST3 preset in base64: "VST3", a version, the class id, the
      # offset of the chunk list ("List", a count, then id, offset and size of each chunk). The
      # component's state is the chunk "Comp", the kit as the plugin wrote it.
      local preset=$work/state.vstpreset list count i at
      sed -n "/<Processor .*unique-id=\"$id\"/,/<\/Processor>/p" "$1"/*.ardour |
        sed -n 's/.*<chunk>\(.*\)<\/chunk>.*/\1/p' | head -n 1 | base64 -d > "$preset" 2>/dev/null || true
      [ -s "$preset" ] || fail "no state of the plugin in the saved session"
      [ "$(head -c 40 "$preset" | tail -c +9)" = "$id" ] || fail "the plugin's chunk in the session is no preset of $id"
      int() { od -An -t "d$2" -j "$1" -N "$2" "$preset" | tr -d ' '; }
      list=$(int 40 8)
      [ "$(tail -c +$((list + 1)) "$preset" | head -c 4)" = List ] || fail "the plugin's chunk in the session has no chunk list"
      count=$(int $((list + 4)) 4)
      for ((i = 0; i < count; i++)); do
        at=$((list + 8 + 20 * i))
        [ "$(tail -c +$((at + 1)) "$preset" | head -c 4)" = Comp ] || continue
        tail -c +$(($(int $((at + 4)) 8) + 1)) "$preset" | head -c "$(int $((at + 12)) 8)" > "$work/state"
        [ "$(head -c ${#kit_mark} "$work/state")" = "$kit_mark" ] ||
          fail "the component's state in the session is not the plugin's kit"
        echo "ardour-run: the plugin's state in the saved session: $(wc -c < "$work/state") bytes (the component's state in the plugin's chunk in $(basename "$1"/*.ardour))"
        return
      done
      fail "the plugin's chunk in the session has no component state"
    } ;;
  *) echo "ardour-run: plugin type $type is not known here"; exit 2 ;;
esac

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
# Ardour says nothing when a VST3 component refuses its state; the plugin says so on its standard
# error, which is in Ardour's output.
! grep -q 'the saved state was refused' "$work/ardour.log" || fail "the plugin refused the state Ardour saved"
saved_state "$work/session"
grep -q '^ardour-run: the reopened session ran ' "$work/ardour.log" ||
  fail "the session check did not finish"
