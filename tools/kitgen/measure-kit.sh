#!/usr/bin/env bash
# Renders every instrument of the factory kit with vandra-render (seed 1, 4 s) and prints the
# README's tables: the measurements at velocity 127 next to the targets, then velocity 40 against
# 127. With --pictures FOLDER it also draws a waveform and a spectrogram of each instrument there.
#   tools/kitgen/measure-kit.sh [--pictures FOLDER] [native build folder, default build/native]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
pictures=
if [ "${1:-}" = --pictures ]; then pictures=$2; shift 2; fi
B=${1:-$top/build/native}
render=$B/tools/vandra-render/vandra-render
measure=$B/tools/drummeasure/drummeasure
kit=$top/resources/factory/default.allprm
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

codes=(BD SD LT MT HT RS CP CB CY OH CH LC MC HC CL MA)
# pitch target (Hz, "lo-hi" or -), T60 (s), centroid (Hz), zero crossings (/s), flatness, crest (dB)
targets=(
  "45-65|0.3-2|60-120|90-140|<0.002|9-13"
  "170-200|0.15-0.3|800-2000|3000-7000|0.01-0.05|12-20"
  "90.25-99.75|0.2-0.5|104.5-123.5|~190|<0.002|9-13"
  "128.25-141.75|0.2-0.5|148.5-175.5|~270|<0.002|9-13"
  "175.75-194.25|0.2-0.5|203.5-240.5|~370|<0.002|9-13"
  "432.25-477.75|0.04-0.08|600-1200|1000-2000|<0.005|12-20"
  "-|0.12-0.3|1300-2500|4000-6000|0.03-0.1|12-20"
  "540+800|0.4-0.8|1500-2500|3000-4500|<0.005|12-20"
  "-|1-3|4000-6000|8000-11000|<0.02|12-20"
  "-|0.3-0.8|6500-10000|12000-19000|0.005-0.05|12-20"
  "-|0.04-0.1|6500-10000|12000-19000|0.005-0.05|12-20"
  "175.75-194.25|0.12-0.35|203.5-240.5|~370|<0.003|9-13"
  "266-294|0.12-0.35|308-364|~560|<0.003|9-13"
  "380-420|0.12-0.35|440-520|~800|<0.003|9-13"
  "2425-2575|0.03-0.06|2400-2700|~5000|<0.002|9-13"
  "-|0.01-0.04|7000-14000|>12000|0.06-0.25|12-20"
)

for v in 127 40; do
  for s in $(seq 1 16); do
    "$render" --kit "$kit" --slot "$s" --velocity "$v" --seed 1 --length 4 --output "$out/v$v-$s.wav" >/dev/null
  done
done

# Marks a value outside its target range with a "!" (only plain ranges and bounds are checked).
check() {
  awk -v x="$1" -v t="$2" 'BEGIN {
    ok = 1
    if (t ~ /^[0-9.]+-[0-9.]+$/) { split(t, r, "-"); ok = (x >= r[1] && x <= r[2]) }
    else if (t ~ /^</) { ok = (x < substr(t, 2)) }
    else if (t ~ /^>/) { ok = (x > substr(t, 2)) }
    printf "%s%s", x, ok ? "" : " !"
  }'
}

echo "| slot | instrument | pitch Hz (target) | T60 s (target) | centroid Hz (target) | zero crossings /s (target) | flatness (target) | crest dB (target) | peak dBFS |"
echo "|---|---|---|---|---|---|---|---|---|"
names=()
while IFS=, read -r slot file rest; do names[$((slot - 1))]=${file%.prm}; done < "$kit"
for i in $(seq 0 15); do
  s=$((i + 1))
  IFS=$'\t' read -r _ pitch early p1 p2 p3 t60 cent zcr flat crest peak < <("$measure" --tsv "$out/v127-$s.wav")
  IFS='|' read -r tp tt tc tz tf tk <<< "${targets[$i]}"
  case ${codes[$i]} in
    BD) p="$(check "$pitch" "$tp"), first 10 ms $early";;
    CB) p="peaks $p1, $p2, $p3";;
    *) if [ "$tp" = - ]; then p="-"; else p=$(check "$pitch" "$tp"); fi;;
  esac
  echo "| ${codes[$i]} | ${names[$i]} | $p ($tp) | $(check "$t60" "$tt") ($tt) | $(check "$cent" "$tc") ($tc) | $(check "$zcr" "$tz") ($tz) | $(check "$flat" "$tf") ($tf) | $(check "$crest" "$tk") ($tk) | $peak |"
done

echo
echo "| slot | peak dBFS at 127 | peak dBFS at 40 | centroid Hz at 127 | centroid Hz at 40 |"
echo "|---|---|---|---|---|"
for i in $(seq 0 15); do
  s=$((i + 1))
  IFS=$'\t' read -r _ _ _ _ _ _ _ c127 _ _ _ k127 < <("$measure" --tsv "$out/v127-$s.wav")
  IFS=$'\t' read -r _ _ _ _ _ _ _ c40 _ _ _ k40 < <("$measure" --tsv "$out/v40-$s.wav")
  echo "| ${codes[$i]} | $k127 | $k40 | $c127 | $c40 |"
done

if [ -n "$pictures" ]; then
  mkdir -p "$pictures"
  for i in $(seq 0 15); do
    s=$((i + 1))
    length=1
    case ${codes[$i]} in CY|OH|BD|LT) length=2.5;; esac
    sox "$out/v127-$s.wav" "$out/cut.wav" remix 1 trim 0 "$length"
    "$measure" --waveform "$out/wave.pgm" "$out/cut.wav" >/dev/null
    sox "$out/cut.wav" -n spectrogram -x 600 -y 160 -z 90 -t "${codes[$i]} ${names[$i]} (velocity 127, $length s)" -o "$out/spectrogram.png"
    # The waveform's left edge under the spectrogram's time 0 (58 pixels in).
    convert "$out/spectrogram.png" \( "$out/wave.pgm" -background white -gravity northwest -splice 58x6 \) \
      -background white -gravity west -append \
      -colors 64 -strip "$pictures/$(printf '%02d' "$s")-${codes[$i]}.png"
  done
fi
