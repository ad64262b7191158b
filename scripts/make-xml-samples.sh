#!/usr/bin/env bash
# Regenerates the XML DEM sample in samples/ with demgen, byte for byte: GSI's
# zip of 5 m tiles (DEM5A) for the second-level mesh 533936, holding the 2 x 2
# tiles 25, 26, 35 and 36 where the coast of the .mem samples' landscape (seed
# 29, a fifth under the sea) runs through, so the tiles have start points,
# short lists, sea and lakes. Builds Korvale (scripts/build.sh) first unless
# DEMGEN names a demgen; SAMPLES names another directory to write into. The
# zip's bytes depend on zlib's deflate, the same for one zlib version (Debian
# 12: 1.2.13).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z "${DEMGEN:-}" ]]; then "$root/scripts/build.sh" >/dev/null; fi
out=${SAMPLES:-$root/samples}
"${DEMGEN:-$root/build/bin/demgen}" zip --product DEM5A --code 533936 --tiles 25,26,35,36 --seed 29 --sea 0.2 -o "$out"
echo "wrote $out/FG-GML-5339-36-DEM5A.zip"
