#!/usr/bin/env bash
# Regenerates the sample sheets in samples/ with memgen: a 2 x 2 square of
# 1:25,000 sheets west of central Tokyo, one synthetic landscape (seed 29) with
# a stretch of coast, and south of it a coastal sheet as real ones are: its
# 60 southernmost rows are sea and their records are left out. Builds memgen
# into build/ first unless MEMGEN names one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
memgen=${MEMGEN:-}
if [[ -z "$memgen" ]]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" --target memgen -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
  memgen="$root/build/bin/memgen"
fi
out="$root/samples"
mkdir -p "$out"
# code      region name      north-west 533945 | north-east 533946
#                            south-west 533935 | south-east 533936
#                            coast      533925
while read -r code name coast; do
  # shellcheck disable=SC2086  # the coast options are words
  "$memgen" --code "$code" --rows 200 --seed 29 --sea 0.2 --name "$name" $coast -o "$out/$code.mem"
done <<'SHEETS'
533935 東京南西部
533936 東京南東部
533945 東京北西部
533946 東京北東部
533925 東京湾岸 --sea-south 60 --omit-sea-rows
SHEETS
echo "wrote the samples into $out"
