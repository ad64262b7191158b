#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang into build-fuzz/ and
# runs them for about SECONDS of wall-clock time in all (default 60): as many
# at once as there are cores, each for SECONDS when every harness has a core
# of its own, otherwise SECONDS divided by the rounds the cores need (at
# least 10 s each), so a machine with fewer cores takes no longer.
# Fails on any finding; a finding's input is kept in
# build-fuzz/tests/fuzz/findings/NAME/, and the inputs found on the way grow
# build-fuzz/tests/fuzz/corpus/NAME/, where the next run starts from.
#   scripts/fuzz.sh [SECONDS [NAME...]]    NAME as in tests/fuzz/fuzz_NAME.cpp
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
jobs=$(nproc 2>/dev/null || echo 2)
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
if (($#)); then
  names=("$@")
else
  names=()
  for source in "$root"/tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    names+=("${name#fuzz_}")
  done
fi
count=${#names[@]}
slots=$((jobs < count ? jobs : count))
rounds=$(((count + slots - 1) / slots))
each=$((seconds / rounds))
((each >= 10)) || each=10
echo "fuzz: ${count} harness(es) on ${jobs} core(s), ${each} s each, ${rounds} round(s)"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVALE_FUZZ=ON -DKORVALE_BUILD_GUI=OFF -DKORVALE_BUILD_BENCH=OFF \
  -DKORVALE_FUZZ_SECONDS="$each" >/dev/null
cmake --build "$build" -j "$jobs" --target korvale_fuzzers
source "$root/scripts/sanitizer-options.sh"
korvale_sanitizer_options
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$slots" -R "^fuzz\\.($(IFS='|'; echo "${names[*]}"))\$"
