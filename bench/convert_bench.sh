#!/usr/bin/env bash
# korvale-convert as whole processes against the tools a user would reach for
# instead, all measured in one run with hyperfine (medians and their ratios):
#
#   1. 200 sheets to --tif, against a loop of gdal_translate -of GTiff (same
#      tiling and compression), one after another and on every core (xargs -P);
#   2. 64 sheets (8 x 8) to one --merge --cog mosaic, against gdalbuildvrt +
#      gdal_translate -of COG on every core;
#   3. one sheet to --txt --csv, against the converter as it was before the
#      GIS outputs (BASE_REV, built from git archive into the work directory);
#   4. 1000 sheets to --txt --csv on every core, against cp on every core
#      copying the same output bytes (the floor of writing them);
#   5. a zip of 100 5 m XML tiles to --tif on every core, against
#      unzip -p ARCHIVE > /dev/null decompressing it on one core.
#
# Inputs come from memgen and demgen. The work directory (WORK, default a
# fresh one in /dev/shm where there is one) holds about 10 GB at the peak:
# the 1000 sheets' outputs twice. On tmpfs the converter's flushes (fsync of
# each output and its directory, which cp does not do) cost nothing; on a
# disk they would dominate. Not part of the test suite.
#
# Needs hyperfine, gdal-bin, unzip, python3. BUILD names the build directory
# (default build/), RUNS the runs of the quick cases (default 10).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
runs=${RUNS:-10}
jobs=$(nproc 2>/dev/null || echo 2)
# The converter before GeoTIFF output and parallel jobs were added.
base_rev=${BASE_REV:-f91d59e}

source "$root/bench/common.sh"
bench_need convert_bench hyperfine gdal_translate gdalbuildvrt unzip python3
bench_build korvale-convert memgen demgen korvale_gis
bench_work convert-bench

# The baseline converter, built from the sources of base_rev.
if [[ ! -x base-build/bin/korvale-convert ]]; then
  rm -rf base-src && mkdir base-src
  git -C "$root" archive "$base_rev" | tar -x -C base-src
  cmake -S base-src -B base-build -DCMAKE_BUILD_TYPE=Release -DKORVALE_BUILD_TESTS=OFF -DKORVALE_BUILD_BENCH=OFF -DKORVALE_BUILD_GUI=OFF >/dev/null
  cmake --build base-build --target korvale-convert -j "$jobs" >/dev/null
fi
base=$work/base-build/bin/korvale-convert

# 1000 distinct 200-row sheets of 16 first-level meshes, 64 each; the first
# 200 and the 8 x 8 of mesh 5339 are the smaller sets.
if [[ ! -d s1000 ]]; then
  mkdir -p s1000.tmp
  n=0
  for pq in 53 54 52 51 50 49 48 47 46 45 44 43 42 41 40 36; do
    for r in 0 1 2 3 4 5 6 7; do
      for w in 0 1 2 3 4 5 6 7; do
        ((n < 1000)) && echo "${pq}39$r$w $n"
        n=$((n + 1))
      done
    done
  done | xargs -P "$jobs" -n 2 sh -c '"$0" --code "$1" --seed "$2" --sea 0.2 -o s1000.tmp/"$1".mem' "$bin/memgen"
  mv s1000.tmp s1000
fi
if [[ ! -d s1 ]]; then
  mkdir -p s200 s64 s1.tmp
  ls s1000 | sed -n '1,200s|^|s1000/|p' | xargs cp -t s200
  cp s1000/5339??.mem s64/
  cp s1000/533945.mem s1.tmp/
  mv s1.tmp s1
fi
[[ $(ls s200 | wc -l) -eq 200 && $(ls s64 | wc -l) -eq 64 ]] || { echo "convert_bench: inputs missing" >&2; exit 1; }

# A zip of every 5 m tile of mesh 5238-74 that has a height: 100 with little sea.
if [[ ! -f tiles/FG-GML-5238-74-DEM5A.zip ]]; then
  mkdir -p tiles
  "$bin/demgen" zip --product DEM5A --code 523874 --sea 0.02 --seed 9 -o tiles/
fi
zip=$work/tiles/FG-GML-5238-74-DEM5A.zip
tiles=$(unzip -Z1 "$zip" | grep -c '\.xml$')

# gdal_translate of one sheet with the tiling and compression of --tif.
cat > translate_one.sh <<'EOF'
#!/bin/sh
exec gdal_translate -q -of GTiff -co TILED=YES -co COMPRESS=DEFLATE -co PREDICTOR=3 -co NUM_THREADS=1 "$1" "$2/$(basename "$1" .mem).tif"
EOF
chmod +x translate_one.sh
mkdir -p o200 g200 g200p o64 g64 o1 b1 o1000 c1000 oz

json() { echo "$work/$1.json"; }
hf() {
  local name=$1 n=$2
  shift 2
  hyperfine --style basic --warmup 1 --runs "$n" --export-json "$(json "$name")" "$@" >&2
}

hf tif200 3 \
  -n "korvale-convert --tif (200 sheets)" "'$bin/korvale-convert' --tif --output-dir o200 s200" \
  -n "gdal_translate loop" "for f in s200/*.mem; do ./translate_one.sh \"\$f\" g200; done" \
  -n "gdal_translate xargs -P $jobs" "ls s200/*.mem | xargs -P $jobs -n 1 sh -c './translate_one.sh \"\$0\" g200p'"

hf merge64 "$runs" \
  -n "korvale-convert --merge --cog (64 sheets)" "'$bin/korvale-convert' --merge o64/m.tif --cog s64" \
  -n "gdalbuildvrt + gdal_translate -of COG" "gdalbuildvrt -q -overwrite g64/m.vrt s64/*.mem && gdal_translate -q -of COG -co COMPRESS=DEFLATE -co PREDICTOR=3 -co NUM_THREADS=ALL_CPUS g64/m.vrt g64/m.tif"

hf one $((runs * 10)) \
  -n "korvale-convert --txt --csv (1 sheet)" "'$bin/korvale-convert' --txt --csv --output-dir o1 s1/533945.mem" \
  -n "base korvale-convert --txt --csv (1 sheet)" "'$base' --txt --csv --output-dir b1 s1/533945.mem"
cmp o1/533945.txt b1/533945.txt && cmp o1/533945.csv b1/533945.csv

hf text1000 "$runs" \
  -n "korvale-convert --txt --csv (1000 sheets)" "'$bin/korvale-convert' --txt --csv --output-dir o1000 s1000" \
  -n "cp -P $jobs of the same bytes" "find o1000 -type f -print0 | xargs -0 -P $jobs -n 50 cp -t c1000"

hf zip100 "$runs" \
  -n "korvale-convert --tif ($tiles 5 m tiles)" "'$bin/korvale-convert' --tif --output-dir oz '$zip'" \
  -n "unzip -p > /dev/null" "unzip -p '$zip' > /dev/null"

python3 - "$work" "$jobs" "$tiles" <<'PY'
import json, sys
work, jobs, tiles = sys.argv[1], sys.argv[2], sys.argv[3]
def medians(name):
    return [(r["command"], r["median"]) for r in json.load(open(f"{work}/{name}.json"))["results"]]
def show(name):
    rows = medians(name)
    for command, median in rows:
        print(f"  {command:48s} median {median * 1e3:10.1f} ms")
    return [m for _, m in rows]
print(f"korvale-convert against its peers ({jobs} cores)")
t = show("tif200")
print(f"  ratio: loop / ours {t[1] / t[0]:.1f}x (target >= 10x), xargs / ours {t[2] / t[0]:.1f}x (target >= 2x)")
m = show("merge64")
print(f"  ratio: gdalbuildvrt + gdal_translate / ours {m[1] / m[0]:.1f}x (target >= 3x)")
o = show("one")
print(f"  ratio: ours / base {o[0] / o[1]:.2f} (target <= 1, no slower)")
x = show("text1000")
print(f"  ratio: ours / cp {x[0] / x[1]:.1f}x (target <= 4x)")
z = show("zip100")
print(f"  ratio: ours / unzip {z[0] / z[1]:.2f} (target <= 1, {tiles} tiles)")
PY
