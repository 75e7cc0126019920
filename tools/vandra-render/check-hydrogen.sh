#!/usr/bin/env bash
# Exports the factory kit as a Hydrogen drumkit (8 layers, 4 round robins: more hits than Hydrogen
# loads per instrument, so the export's own limit is what is checked) and checks it with Hydrogen
# itself: drumkit.xml validates against the schema Hydrogen ships, every layer's file is there, and
# Hydrogen's command line (h2cli --check) accepts the kit without an error or a warning about it.
# A damaged copy must fail both checks, so the check is known to be able to fail.
# usage: check-hydrogen.sh vandra-render
set -euo pipefail
render=$1
xsd=/usr/share/hydrogen/data/xsd/drumkit.xsd
for tool in xmllint h2cli; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (tools/install-deps.sh)"; exit 1; }
done
[ -f "$xsd" ] || { echo "FAIL: Hydrogen's schema $xsd is not installed"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$render" --export hydrogen --layers 8 --round-robins 4 --output "$out/kit"
kit=$out/kit/drumkit.xml
[ -f "$kit" ] || { echo "FAIL: no drumkit.xml written"; exit 1; }
xmllint --noout --schema "$xsd" "$kit" 2>&1 || { echo "FAIL: drumkit.xml does not validate against $xsd"; exit 1; }
instruments=$(grep -c '<instrument>' "$kit")
layers=$(grep -c '<layer>' "$kit")
most=$(awk '/<instrument>/{n=0} /<layer>/{n++} /<\/instrument>/{if(n>m)m=n} END{print m}' "$kit")
missing=0
while read -r file; do
  [ -f "$out/kit/$file" ] || { echo "FAIL: drumkit.xml names $file, which is not in the export"; missing=1; }
done < <(sed -n 's:.*<filename>\(.*\)</filename>.*:\1:p' "$kit")
[ $missing = 0 ] || exit 1
[ "$most" -le 16 ] || { echo "FAIL: an instrument has $most layers, more than the 16 Hydrogen loads"; exit 1; }
echo "drumkit.xml: $instruments instruments, $layers layers (at most $most per instrument), every file present"
grep -c ROUND_ROBIN "$kit" | sed 's/^/instruments with round-robin selection: /'

# h2cli without a sound card: ALSA falls back to Hydrogen's null driver at once (JACK would wait),
# and a private HOME keeps its settings out of the user's.
check() {
  local status=0
  HOME=$out/home timeout 120 h2cli -d alsa -V Warning -c "$1" > "$out/h2cli.log" 2>&1 || status=$?
  sed 's/\x1b\[[0-9;]*m//g' "$out/h2cli.log" | grep -a '(E)\|(W)\|drumkit' |
    grep -av 'AlsaAudioDriver\|AudioEngine::\|alsaMidiDriver\|showExportDrumkit\|Preferences::' > "$out/said" || true
  return $status
}
mkdir -p "$out/home"
check "$out/kit" || { echo "FAIL: h2cli --check: $(cat "$out/said")"; exit 1; }
echo "h2cli said: $(grep -a 'drumkit' "$out/said")"
if grep -aqv 'is valid' "$out/said"; then echo "FAIL: h2cli said about the kit: $(grep -av 'is valid' "$out/said")"; exit 1; fi
grep -aq 'is valid' "$out/said" || { echo "FAIL: h2cli did not call the kit valid"; exit 1; }

# The damaged copy: an instrument without its mute group.
cp -r "$out/kit" "$out/damaged"
sed -i '0,/<muteGroup>/{/<muteGroup>/d}' "$out/damaged/drumkit.xml"
if xmllint --noout --schema "$xsd" "$out/damaged/drumkit.xml" 2>/dev/null; then
  echo "FAIL: the schema accepts a drumkit.xml with an instrument lacking its mute group"; exit 1
fi
if check "$out/damaged"; then echo "FAIL: h2cli accepts the damaged kit: $(cat "$out/said")"; exit 1; fi
echo "damaged copy: rejected by the schema and by h2cli ($(grep -a 'drumkit' "$out/said" | tail -n 1))"
echo "vandra-render: the Hydrogen drumkit validates against Hydrogen's schema and h2cli accepts it"
