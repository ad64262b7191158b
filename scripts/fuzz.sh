#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang into build-fuzz/ and
# runs each for SECONDS (default 60), as many at once as there are cores.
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
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVALE_FUZZ=ON -DKORVALE_BUILD_GUI=OFF -DKORVALE_BUILD_BENCH=OFF \
  -DKORVALE_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" -j "$jobs" --target korvale_fuzzers
source "$root/scripts/sanitizer-options.sh"
korvale_sanitizer_options
selection=(-L '^fuzz$')
if (($#)); then
  selection=(-R "^fuzz\\.($(IFS='|'; echo "$*"))\$")
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${selection[@]}"
