#!/usr/bin/env bash
# Builds every test suite that needs no window, and the programs they run,
# with clang's AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (no GUI, no benchmarks) and runs them. libzip and expat are
# linked here (KORVALE_LATE_LIBS=OFF), where build/ opens them when first
# needed, so the test command builds and tests both settings. Fails on a
# failing test and on any sanitizer report, also one from a program that a
# test ran: reports go to build-asan/sanitizer-reports/ and are printed at the
# end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
jobs=$(nproc 2>/dev/null || echo 2)
# -O1 keeps the suites quick; the build type without NDEBUG keeps assert().
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DKORVALE_SANITIZE=ON -DKORVALE_BUILD_GUI=OFF -DKORVALE_BUILD_BENCH=OFF \
  -DKORVALE_LATE_LIBS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
source "$root/scripts/sanitizer-options.sh"
korvale_sanitizer_options "$reports"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 || status=$?
shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
  for report in "${found[@]}"; do
    echo "==== sanitizer report $report" >&2
    cat "$report" >&2
  done
  echo "sanitize: ${#found[@]} sanitizer report(s)" >&2
  status=1
fi
exit "$status"
