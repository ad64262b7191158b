#!/usr/bin/env bash
# korvale-convert --tiles as whole processes, measured in one run with
# hyperfine (medians and their ratios):
#
#   1. two second-level meshes of 5 m tiles (200 XML tiles in two zips) to
#      z10-17 256-pixel PNG tiles in a folder, against what people chain
#      today on the same heights already encoded as a Byte RGB raster
#      (terrarium; the encoding is not timed): gdalwarp -t_srs EPSG:3857
#      -r bilinear, then gdal2tiles.py --xyz -r bilinear on every core;
#   2. the same run against only encoding its tiles again with the same codec
#      on every core (bench_terrain's BM_EncodeOnly over the run's folder);
#   3. a first-level mesh of 5 m tiles (6,400 XML tiles in 64 zips) to
#      PMTiles at the defaults (512-pixel lossless WebP, zooms 0 to 14): time,
#      tiles per second and the process's peak memory (GNU time).
#
# Inputs come from demgen (the first-level mesh: about 1.3 GB of zips); the
# Byte raster from the converter's --merge mosaic, encoded by GDAL's Python
# bindings. The work directory is WORK (default a fresh one under /dev/shm
# where there is room). Not part of the test suite. A missing peer
# (gdal2tiles.py from Debian's python3-gdal) is skipped with a message.
# BUILD names the build directory (default build/), RUNS the runs of case 1
# and 2 (default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
runs=${RUNS:-5}
jobs=$(nproc 2>/dev/null || echo 2)

# Debian's Python, which has GDAL's bindings (python3-gdal), even where
# another python3 comes first on PATH.
py=/usr/bin/python3
[[ -x $py ]] || py=python3
source "$root/bench/common.sh"
bench_need tiles_bench hyperfine gdalwarp "$py"
bench_build korvale-convert demgen korvale_gis bench_terrain
bench_work tiles-bench shm 4000000

# Second-level meshes 5238-74 and 5238-75, and every one of first-level mesh 5238.
mkdir -p two first
for code in 523874 523875; do
  [[ -f two/FG-GML-${code:0:4}-${code:4:2}-DEM5A.zip ]] || "$bin/demgen" zip --product DEM5A --code "$code" --seed 7 --sea 0.05 -o two >/dev/null
done
for r in 0 1 2 3 4 5 6 7; do
  for c in 0 1 2 3 4 5 6 7; do
    [[ -f first/FG-GML-5238-$r$c-DEM5A.zip ]] || echo "5238$r$c"
  done
done | xargs -r -P "$jobs" -I{} "$bin/demgen" zip --product DEM5A --code {} --seed 7 --sea 0.05 -o first >/dev/null

# The peers' input: the two meshes' heights as terrarium RGB bytes.
if [[ ! -f rgb.tif ]]; then
  "$bin/korvale-convert" --merge merged.tif two/*.zip
  "$py" - <<'EOF'
from osgeo import gdal
import numpy as np
src = gdal.Open("merged.tif")
h = src.GetRasterBand(1).ReadAsArray().astype(np.float64)
h[h == -9999] = 0
v = np.floor((h + 32768) * 256 + 0.5).astype(np.int64)
out = gdal.GetDriverByName("GTiff").Create("rgb.tif", src.RasterXSize, src.RasterYSize, 3, gdal.GDT_Byte, ["TILED=YES"])
out.SetGeoTransform(src.GetGeoTransform())
out.SetProjection(src.GetProjection())
for band, shift in ((1, 16), (2, 8), (3, 0)):
    out.GetRasterBand(band).WriteArray(((v >> shift) & 255).astype(np.uint8))
out = None
EOF
fi

korvale="$bin/korvale-convert --tiles ours --zoom 10-17 --tile-size 256 --tile-format png two/FG-GML-5238-74-DEM5A.zip two/FG-GML-5238-75-DEM5A.zip"
echo "== 1. 200 5 m tiles to z10-17 256-pixel PNG tiles"
if command -v gdal2tiles.py >/dev/null; then
  peer="gdalwarp -q -t_srs EPSG:3857 -r bilinear -multi -wo NUM_THREADS=ALL_CPUS rgb.tif warped.tif && gdal2tiles.py -q --xyz -r bilinear --processes=$jobs -z 10-17 warped.tif theirs"
  hyperfine --runs "$runs" --warmup 1 --export-json one.json --prepare "rm -rf ours theirs warped.tif" \
    -n korvale "$korvale" -n "gdalwarp + gdal2tiles.py" "$peer"
else
  echo "tiles_bench: gdal2tiles.py missing (Debian's python3-gdal): case 1 skipped" >&2
  hyperfine --runs "$runs" --warmup 1 --export-json one.json --prepare "rm -rf ours" -n korvale "$korvale"
fi

echo "== 2. the same run against only encoding its tiles again"
rm -rf ours && $korvale
echo "korvale: $(find ours -name '*.png' | wc -l) tiles$([[ -d theirs ]] && echo "; gdal2tiles.py: $(find theirs -name '*.png' | wc -l) tiles")"
KORVALE_BENCH_TILES=$work/ours "$build/bench/bench_terrain" --benchmark_format=json --benchmark_out=encode.json >/dev/null
"$py" - <<'EOF'
import json
one = json.load(open("one.json"))["results"]
run = {r["command"]: r["median"] for r in one}
encode = json.load(open("encode.json"))["benchmarks"][0]
encode_s = encode["real_time"] / 1000.0
ours = run["korvale"]
print(f"korvale --tiles: {ours:.3f} s (median); encoding its {int(encode['tiles'])} tiles alone: {encode_s:.3f} s; ratio {ours / encode_s:.2f}")
if "gdalwarp + gdal2tiles.py" in run:
    theirs = run["gdalwarp + gdal2tiles.py"]
    print(f"gdalwarp + gdal2tiles.py: {theirs:.3f} s; korvale is {theirs / ours:.1f}x faster")
EOF

echo "== 3. 6,400 5 m tiles (a first-level mesh) to PMTiles, 512-pixel WebP"
rm -f first.pmtiles
if [[ -x /usr/bin/time ]]; then
  /usr/bin/time -v "$bin/korvale-convert" --tiles first.pmtiles first/*.zip 2> time.txt
  grep -E "Elapsed|Maximum resident" time.txt
else
  start=$(date +%s.%N)
  "$bin/korvale-convert" --tiles first.pmtiles first/*.zip
  echo "elapsed: $(echo "$(date +%s.%N) - $start" | bc) s (GNU time missing: no peak memory)"
fi
"$py" - <<'EOF'
import struct
with open("first.pmtiles", "rb") as f:
    header = f.read(127)
addressed = struct.unpack_from("<Q", header, 72)[0]
print(f"first.pmtiles: {addressed} tiles addressed, {struct.unpack_from('<Q', header, 80)[0]} entries")
EOF
