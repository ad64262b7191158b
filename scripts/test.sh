#!/usr/bin/env bash
# Builds Korvale and runs every test: the pure suites, the converter on real
# files and the windows under a real display (a private Xvfb with Mesa's
# software GL when none is there), each GUI suite also once as a whole
# process. The suites run under a comma-decimal locale. Then the suites
# without a window run again built with AddressSanitizer and
# UndefinedBehaviorSanitizer and with libzip and expat linked rather than
# opened when first needed (scripts/sanitize.sh; KORVALE_LATE_LIBS), and every
# fuzz harness runs for KORVALE_FUZZ_SECONDS, 60 by default (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
source "$root/scripts/xvfb.sh"
korvale_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then export LC_ALL=de_DE.UTF-8; fi
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 600
"$root/scripts/sanitize.sh"
"$root/scripts/fuzz.sh" "${KORVALE_FUZZ_SECONDS:-60}"
