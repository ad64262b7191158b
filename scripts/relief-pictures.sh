#!/usr/bin/env bash
# Makes docs/relief-KIND.png, a picture of each relief map of the same
# ground: the four sample sheets around 5339-45 (a 2 x 2 square of 50 m
# sheets) warped to plane rectangular zone IX, as korvale-convert --relief
# writes each map, turned into a PNG by gdal_translate. The sheets' ground is
# gentle: the slope is shown from 0 degrees white to 20 black, and the
# openness image stretched from 113 to 143 (about 5 degrees of ridge or
# valley either way) to the whole grey scale. Builds
# nothing: run scripts/build.sh first (or point KORVALE_BUILD_DIR at another
# build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
convert="${KORVALE_BUILD_DIR:-$root/build}/bin/korvale-convert"
if [[ ! -x "$convert" ]]; then
  echo "relief-pictures: $convert is missing; run scripts/build.sh first" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sheets=("$root"/samples/533935.mem "$root"/samples/533936.mem "$root"/samples/533945.mem "$root"/samples/533946.mem)
for kind in hillshade multihillshade slope cs openness; do
  "$convert" --relief "$kind" --crs EPSG:6677 --merge "$work/$kind.tif" "${sheets[@]}" 2>/dev/null
  scale=()
  [[ $kind == slope ]] && scale=(-scale 0 20 255 0 -a_nodata 255)
  [[ $kind == openness ]] && scale=(-scale 113 143 1 255)
  gdal_translate -q -of PNG "${scale[@]}" "$work/$kind.tif" "$root/docs/relief-$kind.png"
done
rm -f "$root"/docs/relief-*.png.aux.xml
ls "$root"/docs/relief-*.png
