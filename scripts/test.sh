#!/usr/bin/env bash
# Builds Korvale and runs every test: the pure suites, the converter on real
# files and the windows under a real display (a private Xvfb with Mesa's
# software GL when none is there). The suites run under a comma-decimal locale.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
source "$root/scripts/xvfb.sh"
korvale_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then export LC_ALL=de_DE.UTF-8; fi
cd "$root/build"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 600
