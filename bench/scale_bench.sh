#!/usr/bin/env bash
# korvale-convert at the scale of a region, in one run (hyperfine medians and
# their ratios, peak memory from GNU time):
#
#   1. 6,400 5 m tiles (64 zips of up to 100, a first-level mesh; demgen
#      leaves out the tiles that are all sea, 6,300 here) to --tif, against
#      unzip -p of the same zips on every core (the floor of reading them);
#   2. the same at --jobs 1 and at one job per core;
#   3. the same with --codec zstd and --codec lerc against the default deflate;
#   4. the 6,400 tiles as one --merge --cog mosaic (18,000 x 12,000 cells), and
#      four first-level meshes, 25,600 tiles (36,000 x 24,000), with the peak
#      memory of each; and gdalbuildvrt + gdal_translate -of COG over the
#      converter's own --tif outputs of the 1x set;
#   5. 4,400 50 m sheets (88 x 50 of them, 17,600 x 10,000 cells) to one
#      --merge --cog, against gdalbuildvrt + gdal_translate -of COG.
#
# Inputs come from demgen and memgen (about 2.1 GB of zips and 0.9 GB of
# sheets); the work directory (WORK, default a fresh one under /tmp, on disk)
# keeps them between runs when given. Not part of the test suite; the
# machine is shared, so read the load printed beside the figures.
#
# Needs hyperfine, gdal-bin, unzip, python3, GNU time. BUILD names the build
# directory (default build/), RUNS the runs of each case (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
runs=${RUNS:-3}
jobs=$(nproc 2>/dev/null || echo 2)

source "$root/bench/common.sh"
bench_need scale_bench hyperfine gdal_translate gdalbuildvrt unzip python3 /usr/bin/time
bench_build korvale-convert memgen demgen korvale_gis
convert=$bin/korvale-convert
bench_work scale-bench disk

# The zips of 5 m tiles of four first-level meshes; z1 links the first one's.
if [[ ! -d z4 ]]; then
  mkdir -p z4.tmp
  for pq in 52 53; do for uv in 38 39; do for r in 0 1 2 3 4 5 6 7; do for w in 0 1 2 3 4 5 6 7; do
    echo "$pq$uv$r$w"
  done; done; done; done | xargs -P "$jobs" -I{} "$bin/demgen" zip --product DEM5A --code {} --sea 0.02 --seed 9 -o z4.tmp/
  mv z4.tmp z4
fi
if [[ ! -d z1 ]]; then
  mkdir -p z1.tmp
  for f in z4/FG-GML-5238-*-DEM5A.zip; do ln -s "../$f" z1.tmp/; done
  mv z1.tmp z1
fi
# 4,400 sheets: 50 rows of 88, first-level meshes 50-56 by 30-40.
if [[ ! -d s4400 ]]; then
  mkdir -p s4400.tmp
  for ((row = 0; row < 50; ++row)); do for ((col = 0; col < 88; ++col)); do
    echo "$((50 + row / 8))$((30 + col / 8))$((row % 8))$((col % 8)) $((row * 88 + col))"
  done; done | xargs -P "$jobs" -n 2 sh -c '"$0" --code "$1" --seed "$2" --sea 0.3 -o s4400.tmp/"$1".mem' "$bin/memgen"
  mv s4400.tmp s4400
fi
[[ $(ls z4 | wc -l) -eq 256 && $(ls z1 | wc -l) -eq 64 && $(ls s4400 | wc -l) -eq 4400 ]] ||
  { echo "scale_bench: inputs missing" >&2; exit 1; }
tiles=$(for f in z1/*.zip; do unzip -Z1 "$f"; done | grep -c '\.xml$')
tiles4=$(for f in z4/*.zip; do unzip -Z1 "$f"; done | grep -c '\.xml$')

json() { echo "$work/$1.json"; }
hf() {
  local name=$1
  shift
  echo "load before $name: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$(json "$name")" "$@" >&2
}
# Peak resident memory of one run, in MB.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.0f", $1 / 1024 }'; }

mkdir -p otif ojobs odeflate ozstd olerc om1 om4 og1 os4400 gs4400
hf tif -p 'rm -rf otif/*' \
  -n "korvale-convert --tif ($tiles tiles)" "'$convert' --tif --output-dir otif z1" \
  -n "unzip -p, xargs -P $jobs" "ls z1/*.zip | xargs -P $jobs -n 1 unzip -p > /dev/null"
hf jobs -p 'rm -rf ojobs/*' \
  -n "jobs 1" "'$convert' --tif --jobs 1 --output-dir ojobs z1" \
  -n "jobs $jobs" "'$convert' --tif --jobs $jobs --output-dir ojobs z1"
hf codec -p 'rm -rf odeflate/*' -p 'rm -rf ozstd/*' -p 'rm -rf olerc/*' \
  -n "codec deflate" "'$convert' --tif --output-dir odeflate z1" \
  -n "codec zstd" "'$convert' --tif --codec zstd --output-dir ozstd z1" \
  -n "codec lerc" "'$convert' --tif --codec lerc --output-dir olerc z1"
hf merge1 -n "merge cog 1x ($tiles tiles)" "'$convert' --merge om1/m.tif --cog z1"
hf merge4 -n "merge cog 4x ($tiles4 tiles)" "'$convert' --merge om4/m.tif --cog z4"
"$convert" --tif --output-dir otif z1
hf vrt1 -n "gdalbuildvrt + gdal_translate -of COG, 1x" \
  "gdalbuildvrt -q -overwrite og1/m.vrt otif/*.tif && gdal_translate -q -of COG -co COMPRESS=DEFLATE -co PREDICTOR=3 -co NUM_THREADS=ALL_CPUS og1/m.vrt og1/m.tif"
hf sheets \
  -n "korvale-convert --merge --cog (4,400 sheets)" "'$convert' --merge os4400/m.tif --cog s4400" \
  -n "gdalbuildvrt + gdal_translate -of COG" "gdalbuildvrt -q -overwrite gs4400/m.vrt s4400/*.mem && gdal_translate -q -of COG -co COMPRESS=DEFLATE -co PREDICTOR=3 -co NUM_THREADS=ALL_CPUS gs4400/m.vrt gs4400/m.tif"
peak1=$(peak "$convert" --merge om1/m.tif --cog z1)
peak4=$(peak "$convert" --merge om4/m.tif --cog z4)
sizes=$(du -cb odeflate | tail -1 | cut -f1) zsizes=$(du -cb ozstd | tail -1 | cut -f1) lsizes=$(du -cb olerc | tail -1 | cut -f1)

python3 - "$work" "$jobs" "$tiles" "$peak1" "$peak4" "$sizes" "$zsizes" "$lsizes" <<'PY'
import json, sys
work, jobs, tiles, peak1, peak4, deflate, zstd, lerc = sys.argv[1:]
def med(name):
    return [(r["command"], r["median"]) for r in json.load(open(f"{work}/{name}.json"))["results"]]
def show(name):
    rows = med(name)
    for command, median in rows:
        print(f"  {command:52s} median {median:8.2f} s")
    return [m for _, m in rows]
print(f"korvale-convert at scale ({jobs} cores)")
t = show("tif");    print(f"  ratio ours / unzip floor {t[0] / t[1]:.2f} (goal <= 1.5)")
j = show("jobs");   print(f"  speed-up --jobs {jobs} over --jobs 1: {j[0] / j[1]:.1f}x (goal >= 11x)")
c = show("codec");  print(f"  zstd faster than deflate {c[0] / c[1]:.2f}x (goal >= 1.5x); lerc {c[0] / c[2]:.2f}x")
print(f"  sizes: zstd / deflate {int(zstd) / int(deflate):.3f}, lerc / deflate {int(lerc) / int(deflate):.3f}")
m1 = show("merge1"); m4 = show("merge4")
print(f"  4x mosaic / 1x {m4[0] / m1[0]:.2f} (goal <= 4.2); peak memory {peak1} MB and {peak4} MB (goal < 1000)")
v = show("vrt1");   print(f"  gdalbuildvrt + gdal_translate / ours, 1x: {v[0] / m1[0]:.1f}x")
s = show("sheets"); print(f"  gdalbuildvrt + gdal_translate / ours, 4,400 sheets: {s[1] / s[0]:.1f}x (goal >= 8x)")
PY
