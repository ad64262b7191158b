#!/usr/bin/env bash
# Makes docs/screenshot.png (the main window and the 3D window side by side)
# and docs/surface.png (the 3D view as points beside the shaded surface),
# and, over a sheet and four 5 m tiles of one place that memgen and demgen
# write, docs/profile.png (a profile across them) and docs/cs.png (the
# surface draped with CS立体図),
# with the bundled samples searched and loaded, under a private Xvfb with
# Mesa's software GL when there is no display. Builds nothing: run
# scripts/build.sh first (or point KORVALE_BUILD_DIR at another build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shot="${KORVALE_BUILD_DIR:-$root/build}/bin/korvale-shot"
if [[ ! -x "$shot" ]]; then
  echo "screenshot: $shot is missing; run scripts/build.sh first" >&2
  exit 1
fi
source "$root/scripts/xvfb.sh"
korvale_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$root/docs"
"$shot" "$root/samples" "$root/docs/screenshot.png" "$root/docs/surface.png"
bin="${KORVALE_BUILD_DIR:-$root/build}/bin"
place=$(mktemp -d)
trap 'rm -rf "$place"' EXIT
"$bin/memgen" --code 533946 --rows 200 -o "$place/533946.mem" >/dev/null
for code in 53394600 53394601 53394610 53394611; do
  "$bin/demgen" tile --product DEM5A --code "$code" --sea 0 -o "$place" >/dev/null
done
"$shot" --scene "$place" "$root/docs/profile.png" "$root/docs/cs.png"
