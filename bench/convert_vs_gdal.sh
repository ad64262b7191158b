#!/usr/bin/env bash
# Times korvale-convert on one 200-row sheet (file in, .txt and .csv out) as a
# whole process against GDAL + PROJ doing the comparable work: the same sheet
# as an ESRI ASCII grid read into XYZ points by gdal_translate, and those
# points projected by cs2cs onto the zone's transverse Mercator (Bessel).
# Prints both medians and their ratio. Not part of the test suite.
#
# Needs gdal-bin and proj-bin; uses hyperfine when installed, a timing loop
# with date otherwise. BUILD names the build directory (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
runs=${RUNS:-20}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target korvale-convert memgen -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
for tool in gdal_translate cs2cs python3; do
  command -v "$tool" >/dev/null || { echo "convert_vs_gdal: $tool is needed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/memgen" --code 533945 --rows 200 --seed 29 --sea 0.2 -o "$work/sheet.mem"

# The same grid as an ESRI ASCII grid, once: point-registered rows 1.5" apart
# and columns 2.25" apart, north row first, heights in tenths of a metre.
awk 'NR == 1 {
       lat = substr($0, 30, 3) + substr($0, 33, 2) / 60 + substr($0, 35, 2) / 3600
       lon = substr($0, 37, 3) + substr($0, 40, 2) / 60 + substr($0, 42, 2) / 3600
       rows = substr($0, 143, 3) + 0
       printf "ncols 200\nnrows %d\nxllcenter %.10f\nyllcenter %.10f\n", rows, lon, lat
       printf "dx %.10f\ndy %.10f\nNODATA_value -9999\n", 0.125 / 200, (5.0 / 60) / rows
       next }
     NR > 1 && NR <= rows + 1 {
       line = ""
       for (k = 0; k < 200; ++k) line = line (k ? " " : "") (substr($0, 10 + 5 * k, 5) + 0)
       print line }' "$work/sheet.mem" > "$work/sheet.asc"

mkdir -p "$work/out"
korvale="'$build/bin/korvale-convert' --output-dir '$work/out' '$work/sheet.mem'"
gdal="gdal_translate -q -of XYZ '$work/sheet.asc' '$work/out.xyz' && cs2cs +proj=longlat +ellps=bessel +to +proj=tmerc +lat_0=36 +lon_0=139.8333333 +k=1 +x_0=0 +y_0=0 +ellps=bessel < '$work/out.xyz' > '$work/out.proj'"

# Both must have done their work once before they are timed.
sh -c "$korvale" && sh -c "$gdal"
[[ $(wc -l < "$work/out/sheet.csv") -eq 40000 && $(wc -l < "$work/out.proj") -eq 40000 ]] ||
  { echo "convert_vs_gdal: unexpected output size" >&2; exit 1; }

if command -v hyperfine >/dev/null; then
  hyperfine --style basic --warmup 3 --runs "$runs" --export-json "$work/times.json" \
    -n korvale-convert "$korvale" -n "gdal_translate + cs2cs" "$gdal" >&2
  python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
k, g = r["korvale-convert"], r["gdal_translate + cs2cs"]
print("korvale-convert        median %8.2f ms" % (k * 1e3))
print("gdal_translate + cs2cs median %8.2f ms" % (g * 1e3))
print("ratio %.1fx" % (g / k))
PY
else
  median_ms() {
    local cmd=$1 t0 t1 times=()
    for ((i = 0; i < runs; ++i)); do
      t0=$(date +%s%N); sh -c "$cmd"; t1=$(date +%s%N)
      times+=($(( (t1 - t0) / 1000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m / 1000 }'
  }
  k=$(median_ms "$korvale")
  g=$(median_ms "$gdal")
  echo "korvale-convert        median $k ms"
  echo "gdal_translate + cs2cs median $g ms"
  awk -v k="$k" -v g="$g" 'BEGIN { printf "ratio %.1fx\n", g / k }'
fi
