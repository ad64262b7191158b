#!/usr/bin/env bash
# korvale-convert --relief as whole processes, GeoTIFF in and out, measured in
# one run with hyperfine (medians and their ratios):
#
#   1. the hillshade of a 4500 x 1500 mosaic of 5 m tiles (two second-level
#      meshes, 200 XML tiles, as --merge writes them: Float32, DEFLATE with the
#      floating-point predictor) against `gdaldem hillshade -s 111120` of the
#      same file (one thread, as gdaldem runs), and the same against a plane
#      rectangular copy of it (gdalwarp to EPSG:6677), where gdaldem needs no
#      scale;
#   2. the CS map of a 4393 x 1798 DEM (the same heights warped to EPSG:6677
#      at that size) on every core, against csmap-py's published 0.87 s on 15
#      workers for a DEM of that size (csmap-py cannot be installed here: the
#      figure is the anchor, ours is measured the same way, the whole process);
#      and the other maps of the same DEM for reference.
#
# Inputs come from demgen; the work directory is WORK (default a fresh one
# under /dev/shm where there is room). Every run makes its map again (--force:
# the manifest would otherwise find it up to date). Not part of the test
# suite. BUILD names the build directory (default build/), RUNS the runs
# (default 10).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
runs=${RUNS:-10}
jobs=$(nproc 2>/dev/null || echo 2)
py=/usr/bin/python3
[[ -x $py ]] || py=python3
source "$root/bench/common.sh"
bench_need relief_bench hyperfine gdaldem gdalwarp "$py"
bench_build korvale-convert demgen korvale_gis
bench_work relief-bench shm 1000000
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $jobs cores"

for code in 533936 533937; do
  [[ -f FG-GML-${code:0:4}-${code:4:2}-DEM5A.zip ]] || "$bin/demgen" zip --product DEM5A --code "$code" --seed 7 --sea 0 -o . >/dev/null
done
[[ -f mosaic.tif ]] || "$bin/korvale-convert" --merge mosaic.tif FG-GML-5339-36-DEM5A.zip FG-GML-5339-37-DEM5A.zip
[[ -f plane.tif ]] || gdalwarp -q -t_srs EPSG:6677 -r bilinear -co TILED=YES -co COMPRESS=DEFLATE -co PREDICTOR=3 mosaic.tif plane.tif
[[ -f cs.tif ]] || gdalwarp -q -t_srs EPSG:6677 -ts 4393 1798 -r bilinear -co TILED=YES -co COMPRESS=DEFLATE -co PREDICTOR=3 mosaic.tif cs.tif
mkdir -p out

echo "== 1. hillshade of a 4500 x 1500 mosaic of 5 m tiles"
hyperfine -N --runs "$runs" --warmup 2 --export-json hillshade.json \
  -n "korvale geographic" "$bin/korvale-convert --relief hillshade --force --tif --output-dir out mosaic.tif" \
  -n "gdaldem geographic" "gdaldem hillshade -q -s 111120 mosaic.tif out/gdaldem.tif" \
  -n "korvale plane" "$bin/korvale-convert --relief hillshade --force --tif --output-dir out plane.tif" \
  -n "gdaldem plane" "gdaldem hillshade -q plane.tif out/gdaldem-plane.tif"

echo "== 2. maps of a 4393 x 1798 DEM on every core"
hyperfine -N --runs "$runs" --warmup 2 --export-json maps.json \
  -n cs "$bin/korvale-convert --relief cs --force --tif --output-dir out cs.tif" \
  -n hillshade "$bin/korvale-convert --relief hillshade --force --tif --output-dir out cs.tif" \
  -n multihillshade "$bin/korvale-convert --relief multihillshade --force --tif --output-dir out cs.tif" \
  -n slope "$bin/korvale-convert --relief slope --force --tif --output-dir out cs.tif" \
  -n openness "$bin/korvale-convert --relief openness --force --tif --output-dir out cs.tif"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

"$py" - <<'EOF'
import json
h = {r["command"]: r["median"] for r in json.load(open("hillshade.json"))["results"]}
m = {r["command"]: r["median"] for r in json.load(open("maps.json"))["results"]}
for kind in ("geographic", "plane"):
    ours, theirs = h[f"korvale {kind}"], h[f"gdaldem {kind}"]
    print(f"hillshade, {kind}: korvale {ours * 1000:.1f} ms, gdaldem {theirs * 1000:.1f} ms: {theirs / ours:.1f}x (goal 5x)")
print(f"cs: korvale {m['cs'] * 1000:.1f} ms against csmap-py's 870 ms on 15 workers: {0.87 / m['cs']:.1f}x (goal 10x)")
for kind in ("hillshade", "multihillshade", "slope", "openness"):
    print(f"{kind} of the same DEM: {m[kind] * 1000:.1f} ms")
EOF
