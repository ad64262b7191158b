# What the benchmark scripts share, sourced after they set root, build and
# jobs: the tools they need, the build of their targets, and the directory
# they work in.

# bench_need NAME TOOL...: stops with a line naming the first tool missing.
bench_need() {
  local name=$1 tool
  shift
  for tool; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is needed" >&2; exit 1; }
  done
}

# bench_build TARGET...: a Release build of the targets; bin names its programs.
bench_build() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target "$@" -j "$jobs" >/dev/null
  bin=$build/bin
}

# bench_work NAME [PLACE [MIN_KB]]: into WORK when given (kept, so its inputs
# serve the next run), else a fresh directory removed at exit: in /dev/shm
# when PLACE is shm (the default) and it has MIN_KB free, else in TMPDIR.
bench_work() {
  local name=$1 place=${2:-shm} least=${3:-0} parent=${TMPDIR:-/tmp}
  if [[ -n ${WORK:-} ]]; then
    work=$WORK
    mkdir -p "$work"
  else
    if [[ $place == shm && -d /dev/shm && -w /dev/shm && $(df -Pk /dev/shm | awk 'NR==2 {print $4}') -gt $least ]]; then
      parent=/dev/shm
    fi
    work=$(mktemp -d "$parent/korvale-$name.XXXXXX")
    trap 'rm -rf "$work"' EXIT
  fi
  cd "$work"
}
