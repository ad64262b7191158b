#!/usr/bin/env bash
# The Processing provider as qgis_process runs it (offscreen, a profile of its
# own): its algorithms listed, each run on the samples writing the very bytes
# korvale-convert writes for the same options, and the failures a user meets.
#   process_test.sh STAGE QGIS_PROCESS CONVERT PLUGINS SAMPLES WORK
# Stages: list, geotiff, mosaic, tiles, relief, errors.
set -uo pipefail
source "$(dirname "$0")/../packaging/checks.sh"
stage=$1 qgis_process=$2 convert=$3 plugins=$4 samples=$5 work=$6/$stage
rm -rf "$work"
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
# qgis_process loads only the plugins the profile enables; the converter is
# the one Processing's options name, and it is on no PATH.
profile=$work/home/.local/share/QGIS/QGIS3/profiles/default/QGIS
mkdir -p "$profile"
cat >"$profile/QGIS3.ini" <<EOF
[PythonPlugins]
korvale=true

[Processing]
Configuration\\KORVALE_CONVERT=$convert
EOF
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen QGIS_PLUGINPATH=$plugins
export PYTHONDONTWRITEBYTECODE=1 PATH=/usr/bin:/bin

# qgis ALGORITHM ARG...: runs it, its log in $work/log, its status in $status.
qgis() {
  "$qgis_process" run "$@" >"$work/log" 2>&1
  status=$?
}
# refused WHAT MESSAGE ALGORITHM ARG...: the run fails, MESSAGE in its log.
refused() {
  local what=$1 message=$2
  shift 2
  qgis "$@"
  expect_eq "$what: the status" "$status" 1
  expect_has "$what: the log" "$(cat "$work/log")" "$message"
}
# same_files WHAT DIR_A DIR_B: the same names, each the same bytes.
same_files() {
  local a b name
  a=$(cd "$2" && find . -type f | sort)
  b=$(cd "$3" && find . -type f | sort)
  expect_eq "$1: the files" "$a" "$b"
  [[ -n $a ]] || fail "$1: no file written"
  while read -r name; do
    [[ -z $name ]] || cmp -s "$2/$name" "$3/$name" || fail "$1: $name differs from korvale-convert's"
  done <<<"$a"
}
# matches WHAT QGIS_ARGS -- CONVERT_ARGS: the algorithm run with QGIS_ARGS
# writes into $work/qgis what the converter run with CONVERT_ARGS writes
# into $work/convert.
matches() {
  local what=$1 algorithm=$2
  shift 2
  local qgis_args=() convert_args=()
  while (($#)) && [[ $1 != -- ]]; do qgis_args+=("$1"); shift; done
  shift
  convert_args=("$@")
  rm -rf "$work/qgis" "$work/convert"
  mkdir -p "$work/qgis" "$work/convert"
  qgis "korvale:$algorithm" "${qgis_args[@]}"
  expect_eq "$what: qgis_process's status" "$status" 0
  ((status == 0)) || cat "$work/log"
  "$convert" --progress none "${convert_args[@]}" 2>/dev/null
  expect_eq "$what: korvale-convert's status" "$?" 0
  same_files "$what" "$work/qgis" "$work/convert"
}

S=$samples q=$work/qgis c=$work/convert
case $stage in
list)
  listing=$("$qgis_process" list 2>/dev/null)
  for line in $'korvale:geotiff\tGSI DEMs to GeoTIFF' $'korvale:mosaic\tGSI DEMs to one mosaic' \
              $'korvale:terraintiles\tGSI DEMs to terrain tiles' $'korvale:relief\tGSI DEMs to relief maps'; do
    expect_has "qgis_process list" "$listing" "$line"
  done
  help=$("$qgis_process" help korvale:geotiff 2>/dev/null)
  for parameter in INPUT FOLDER FORMAT CRS CODEC SEA LATEST OUTPUT; do
    expect_has "the parameters of korvale:geotiff" "$help" "$parameter:"
  done
  help=$("$qgis_process" help korvale:relief 2>/dev/null)
  for parameter in INPUT FOLDER KIND AZIMUTH ALTITUDE Z_FACTOR RADIUS SLOPE_FLOAT CS_METRIC FORMAT CRS TILE_FORMAT \
                   TILE_SIZE ZOOM_MIN ZOOM_MAX SEA LATEST OUTPUT MOSAIC TILES; do
    expect_has "the parameters of korvale:relief" "$help" "$parameter:"
  done
  # Relief maps are compressed as the converter compresses them: no choice offered.
  expect_lacks "the parameters of korvale:relief" "$help" "CODEC:"
  expect_has "the kinds of korvale:relief" "$help" "4: Openness (ridges and valleys)"
  ;;

geotiff)
  matches "the samples' folder" geotiff --FOLDER="$S" --OUTPUT="$q" -- --tif --output-dir "$c" "$S"
  matches "COGs in a plane CRS, sea 0 m, a sheet and a zip" geotiff \
    --INPUT="$S/533925.mem" --INPUT="$S/FG-GML-5339-36-DEM5A.zip" --FORMAT=1 --CRS=EPSG:6677 --SEA=1 --OUTPUT="$q" -- \
    --cog --crs EPSG:6677 --sea zero --output-dir "$c" "$S/533925.mem" "$S/FG-GML-5339-36-DEM5A.zip"
  matches "sea kept, the newest survey" geotiff --INPUT="$S/533925.mem" --SEA=2 --LATEST=true --OUTPUT="$q" -- \
    --tif --sea keep --latest --output-dir "$c" "$S/533925.mem"
  matches "ZSTD" geotiff --INPUT="$S/533925.mem" --CODEC=1 --OUTPUT="$q" -- \
    --tif --codec zstd --output-dir "$c" "$S/533925.mem"
  matches "LERC COGs of a zip" geotiff --INPUT="$S/FG-GML-5339-36-DEM5A.zip" --FORMAT=1 --CODEC=2 --OUTPUT="$q" -- \
    --cog --codec lerc --output-dir "$c" "$S/FG-GML-5339-36-DEM5A.zip"
  # The results name the GeoTIFFs the project gets.
  "$qgis_process" run korvale:geotiff --INPUT="$S/533945.mem" --INPUT="$S/FG-GML-5339-36-DEM5A.zip" \
    --OUTPUT="$q/layers" --json >"$work/log" 2>/dev/null
  layers=$(python3 -c 'import json,sys; print("\n".join(json.load(sys.stdin)["results"]["OUTPUT_LAYERS"]))' <"$work/log")
  expect_eq "the layers' count" "$(wc -l <<<"$layers")" 5
  expect_has "the layers" "$layers" "$q/layers/533945.tif"
  expect_has "the layers" "$layers" "$q/layers/fg-gml-5339-36-25-dem5a-20161001.tif"
  ;;

mosaic)
  sheets=("$S"/5339[34][56].mem)
  inputs=()
  for sheet in "${sheets[@]}"; do inputs+=(--INPUT="$sheet"); done
  matches "a GeoTIFF mosaic of four sheets" mosaic "${inputs[@]}" --OUTPUT="$q/four.tif" -- \
    --tif --merge "$c/four.tif" --output-dir "$c" "${sheets[@]}"
  matches "a COG mosaic in JGD2011" mosaic "${inputs[@]}" --FORMAT=1 --CRS=EPSG:6668 --OUTPUT="$q/four.tif" -- \
    --cog --crs EPSG:6668 --merge "$c/four.tif" --output-dir "$c" "${sheets[@]}"
  matches "a ZSTD COG mosaic" mosaic "${inputs[@]}" --FORMAT=1 --CODEC=1 --OUTPUT="$q/four.tif" -- \
    --cog --codec zstd --merge "$c/four.tif" --output-dir "$c" "${sheets[@]}"
  ;;

tiles)
  matches "PMTiles of the samples" terraintiles --INPUT="$S" --OUTPUT="$q/samples.pmtiles" -- \
    --tiles "$c/samples.pmtiles" --output-dir "$c" "$S"
  # Left to the encoding, MBTiles are PNG, which GDAL (and so QGIS) reads at any tile size.
  matches "MBTiles of the tile format left to the encoding" terraintiles --INPUT="$S/533945.mem" \
    --OUTPUT="$q/default.mbtiles" -- --tiles "$c/default.mbtiles" --tile-format png --output-dir "$c" "$S/533945.mem"
  matches "MBTiles, Terrain-RGB PNG of 256 pixels, zooms 6 to 10, nodata transparent" terraintiles \
    --INPUT="$S/533945.mem" --INPUT="$S/533946.mem" --ENCODING=1 --TILE_FORMAT=1 --TILE_SIZE=1 --ZOOM_MIN=6 \
    --ZOOM_MAX=10 --NODATA_ALPHA=true --OUTPUT="$q/two.mbtiles" -- \
    --tiles "$c/two.mbtiles" --encoding terrain-rgb --tile-format png --tile-size 256 --zoom 6-10 --nodata-alpha \
    --output-dir "$c" "$S/533945.mem" "$S/533946.mem"
  matches "GSI's encoding, sea 0 m" terraintiles --INPUT="$S/533925.mem" --ENCODING=2 --SEA=1 --OUTPUT="$q/gsi.pmtiles" -- \
    --tiles "$c/gsi.pmtiles" --encoding gsi --sea zero --output-dir "$c" "$S/533925.mem"
  qgis korvale:terraintiles --INPUT="$S/533945.mem" --ZOOM_MIN=6 --OUTPUT="$q/one.pmtiles"
  expect_eq "one zoom given: the status" "$status" 1
  expect_has "one zoom given" "$(cat "$work/log")" "Give both zooms, or neither"
  ;;

relief)
  sheets=("$S"/5339[34][56].mem)
  inputs=()
  for sheet in "${sheets[@]}"; do inputs+=(--INPUT="$sheet"); done
  # Each kind at least once; the kind's options passed, another kind's left
  # out (the converter refuses --radius with a hillshade).
  matches "hillshades of the samples' folder, the converter's defaults" relief --FOLDER="$S" --OUTPUT="$q" -- \
    --relief hillshade --tif --output-dir "$c" "$S"
  matches "a hillshade lit from the east, a radius given and left out" relief --INPUT="$S/533945.mem" \
    --AZIMUTH=90 --ALTITUDE=30 --Z_FACTOR=2.5 --RADIUS=3 --OUTPUT="$q" -- \
    --relief hillshade --azimuth 90 --altitude 30 --z-factor 2.5 --tif --output-dir "$c" "$S/533945.mem"
  matches "multidirectional hillshade COGs in a plane CRS" relief "${inputs[@]}" --KIND=1 --ALTITUDE=60 --FORMAT=1 \
    --CRS=EPSG:6677 --AZIMUTH=10 --OUTPUT="$q" -- \
    --relief multihillshade --altitude 60 --cog --crs EPSG:6677 --output-dir "$c" "${sheets[@]}"
  matches "a Float32 slope map of four sheets' mosaic" relief "${inputs[@]}" --KIND=2 --SLOPE_FLOAT=true \
    --CS_METRIC=true --MOSAIC="$q/slope.tif" -- \
    --relief slope --relief-float --merge "$c/slope.tif" --output-dir "$c" "${sheets[@]}"
  matches "a metric CS map of a zip's mosaic, a COG in JGD2011" relief --INPUT="$S/FG-GML-5339-36-DEM5A.zip" \
    --KIND=3 --CS_METRIC=true --FORMAT=1 --CRS=EPSG:6668 --MOSAIC="$q/cs.tif" -- \
    --relief cs --cs-metric --cog --crs EPSG:6668 --merge "$c/cs.tif" --output-dir "$c" "$S/FG-GML-5339-36-DEM5A.zip"
  matches "openness per input, sea 0 m, the newest survey" relief "${inputs[@]}" --KIND=4 --RADIUS=5 --SEA=1 \
    --LATEST=true --OUTPUT="$q" -- \
    --relief openness --radius 5 --sea zero --latest --tif --output-dir "$c" "${sheets[@]}"
  # Relief tiles: alone, with the maps of the same run, PNG in MBTiles unless told otherwise.
  matches "hillshade tiles alone" relief "${inputs[@]}" --TILES="$q/shade.pmtiles" -- \
    --relief hillshade --tiles "$c/shade.pmtiles" --output-dir "$c" "${sheets[@]}"
  matches "CS tiles in MBTiles, 256 pixels, zooms 8 to 11" relief "${inputs[@]}" --KIND=3 --TILE_SIZE=1 \
    --ZOOM_MIN=8 --ZOOM_MAX=11 --TILES="$q/cs.mbtiles" -- \
    --relief cs --tiles "$c/cs.mbtiles" --tile-format png --tile-size 256 --zoom 8-11 --output-dir "$c" "${sheets[@]}"
  matches "slope maps per input and their tiles in one run" relief "${inputs[@]}" --KIND=2 --OUTPUT="$q" \
    --TILES="$q/slope.pmtiles" -- \
    --relief slope --tif --tiles "$c/slope.pmtiles" --output-dir "$c" "${sheets[@]}"
  matches "an openness mosaic and its WebP tiles in MBTiles" relief "${inputs[@]}" --KIND=4 --TILE_FORMAT=2 \
    --MOSAIC="$q/open.tif" --TILES="$q/open.mbtiles" -- \
    --relief openness --radius 10 --merge "$c/open.tif" --tiles "$c/open.mbtiles" --tile-format webp \
    --output-dir "$c" "${sheets[@]}"
  ;;

errors)
  mkdir -p "$work/in" "$work/out"
  cp "$S/533945.mem" "$work/in/"
  printf 'no elevation here\n' >"$work/in/533946.mem"
  # One input fails, the other converts: the run succeeds and logs the failure.
  qgis korvale:geotiff --INPUT="$work/in" --OUTPUT="$work/out/some"
  expect_eq "one failed input: the status" "$status" 0
  expect_has "one failed input: the log" "$(cat "$work/log")" "$work/in/533946.mem: failed"
  expect_file "the input that converted" "$work/out/some/533945.tif"
  # A folder given as a folder: only what the catalogue takes is read.
  printf 'notes\n' >"$work/in/readme.txt"
  qgis korvale:geotiff --FOLDER="$work/in" --OUTPUT="$work/out/folder"
  expect_eq "a folder: the status" "$status" 0
  expect_lacks "a folder: the log" "$(cat "$work/log")" "readme.txt"
  rm "$work/in/readme.txt"
  qgis korvale:geotiff --OUTPUT="$work/out/nothing"
  expect_eq "no input: the status" "$status" 1
  expect_has "no input: the log" "$(cat "$work/log")" "No input given: choose GSI DEMs, or a folder of them"
  # Nothing converts: the algorithm fails with the converter's reasons.
  qgis korvale:geotiff --INPUT="$work/in/533946.mem" --OUTPUT="$work/out/none"
  expect_eq "no input converted: the status" "$status" 1
  expect_has "no input converted: the log" "$(cat "$work/log")" "korvale-convert converted no input"
  # A usage error of the converter's: a CRS with heights of its own.
  qgis korvale:geotiff --INPUT="$work/in/533945.mem" --CRS=EPSG:4979 --OUTPUT="$work/out/crs"
  expect_eq "a 3D CRS: the status" "$status" 1
  expect_has "a 3D CRS: the log" "$(cat "$work/log")" "EPSG:4979"
  # A CRS QGIS cannot read is refused, not left out.
  qgis korvale:geotiff --INPUT="$work/in/533945.mem" --CRS="+proj=nonsense" --OUTPUT="$work/out/unknown"
  expect_eq "an unknown CRS: the status" "$status" 1
  expect_has "an unknown CRS: the log" "$(cat "$work/log")" "QGIS does not know the CRS +proj=nonsense"
  [[ ! -e $work/out/unknown ]] || fail "a run with an unknown CRS wrote something"
  # Inputs the mosaic refuses: a 5 m tile and a 50 m sheet.
  qgis korvale:mosaic --INPUT="$work/in/533945.mem" --INPUT="$S/FG-GML-5339-36-DEM5A.zip" --OUTPUT="$work/out/mixed.tif"
  expect_eq "a mosaic of two products: the status" "$status" 1
  [[ ! -e $work/out/mixed.tif ]] || fail "a refused mosaic was written"
  # A relief map's outputs: at least one, and the maps per input or the mosaic's.
  refused "a relief map without an output" "Choose an output: maps per input, a map of the mosaic, or tiles" \
    korvale:relief --INPUT="$work/in/533945.mem"
  refused "relief maps per input and a mosaic's" "Choose maps per input or one map of the mosaic, not both" \
    korvale:relief --INPUT="$work/in/533945.mem" --OUTPUT="$work/out/both" --MOSAIC="$work/out/both.tif"
  refused "relief tiles in a text file" "The tiles go into a .pmtiles or .mbtiles file" \
    korvale:relief --INPUT="$work/in/533945.mem" --TILES="$work/out/shade.txt"
  # The converter's own refusals reach the user: a CRS with tiles alone, a
  # flat exaggeration, a 3D CRS.
  refused "a CRS for relief tiles" "option '--crs' applies to GeoTIFF output" \
    korvale:relief --INPUT="$work/in/533945.mem" --CRS=EPSG:6677 --TILES="$work/out/crs.pmtiles"
  refused "a z-factor of 0" "option '--z-factor' takes a number above 0" \
    korvale:relief --INPUT="$work/in/533945.mem" --Z_FACTOR=0 --OUTPUT="$work/out/flat"
  refused "a relief map in a 3D CRS" "EPSG:4979" \
    korvale:relief --INPUT="$work/in/533945.mem" --KIND=2 --CRS=EPSG:4979 --MOSAIC="$work/out/slope3d.tif"
  # A relief map of two products' mosaic is refused as the heights' one is.
  refused "a relief mosaic of two products" "a mosaic takes sheets of one product" \
    korvale:relief --INPUT="$work/in/533945.mem" --INPUT="$S/FG-GML-5339-36-DEM5A.zip" --MOSAIC="$work/out/mixed-cs.tif"
  for refused in both both.tif shade.txt crs.pmtiles flat slope3d.tif mixed-cs.tif; do
    [[ ! -e $work/out/$refused ]] || fail "a refused relief run wrote $refused"
  done
  # An input whose name begins with "-" is an input, not an option.
  cp "$S/533945.mem" "$work/in/--force.mem"
  (cd "$work/in" && "$qgis_process" run korvale:geotiff --INPUT=--force.mem --OUTPUT="$work/out/dash" >"$work/log" 2>&1)
  expect_eq "an input named --force.mem: the status" "$?" 0
  expect_file "its GeoTIFF" "$work/out/dash/--force.tif"
  # The converter Processing's options name is the one run, or the run fails naming it.
  sed -i "s|^Configuration.*|Configuration\\\\KORVALE_CONVERT=$work/in/533945.mem|" "$profile/QGIS3.ini"
  qgis korvale:geotiff --INPUT="$work/in/533945.mem" --OUTPUT="$work/out/setting"
  expect_eq "a setting that is no program: the status" "$status" 1
  expect_has "a setting that is no program: the log" "$(cat "$work/log")" \
    "korvale-convert set in Processing's options is no program that can be run: $work/in/533945.mem"
  ;;

*)
  fail "no stage $stage"
  ;;
esac
finish
