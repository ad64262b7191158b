#!/usr/bin/env bash
# 5,000 XML DEM tiles through korvale-convert --txt, read from one zip and
# as the same tiles loose in a directory, with hyperfine (medians and their
# ratio). The tiles are 5 m tiles of 50 second-level meshes from demgen, a
# coast (97 % sea) so that each is small and the cost of an entry, not of its
# heights, is what is measured: a reader that parses the archive's directory
# for every tile takes time with the square of the entries. The tiles all at
# sea are told as errors (exit status 1) in both runs alike.
#
# The work directory (WORK, default a fresh one in /dev/shm where there is
# one) holds about 100 MB. Needs hyperfine, zip and unzip. BUILD names the
# build directory (default build/), RUNS the runs of each (default 10), JOBS
# the converter's --jobs (default: every core). Not part of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
runs=${RUNS:-10}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

source "$root/bench/common.sh"
bench_need archive_bench hyperfine zip unzip
bench_build korvale-convert demgen
bench_work archive-bench

all=$(for y in 0 1 2 3 4 5 6 7 8 9; do for x in 0 1 2 3 4 5 6 7 8 9; do printf '%s%s,' "$y" "$x"; done; done)
all=${all%,}
if [[ ! -f tiles.zip ]]; then
  rm -rf loose meshes && mkdir -p loose meshes
  n=0
  for p in 5338 5339 5438 5439 5539; do
    for q in 0 1 2 3 4 5 6 7 8 9; do
      code=$p$((q / 8))$((q % 8))
      "$bin/demgen" zip --product DEM5A --code "$code" --tiles "$all" --sea 0.97 --seed $((n += 1)) -o "meshes/$code.zip"
      unzip -q -o "meshes/$code.zip" -d loose
    done
  done
  (cd loose && zip -q -r ../tiles.zip .)
fi
echo "archive_bench: $(ls loose | wc -l) tiles, $(du -sh loose | cut -f1) loose, $(du -h tiles.zip | cut -f1) zipped; --jobs $jobs"

hyperfine --runs "$runs" --warmup 1 --ignore-failure --export-markdown archive_bench.md \
  --prepare 'rm -rf out-zip out-loose' \
  -n 'zip' "$bin/korvale-convert --txt --jobs $jobs --output-dir out-zip tiles.zip" \
  -n 'loose' "$bin/korvale-convert --txt --jobs $jobs --output-dir out-loose loose"
cat archive_bench.md
