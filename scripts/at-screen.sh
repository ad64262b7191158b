#!/usr/bin/env bash
# at-screen.sh WIDTHxHEIGHT COMMAND...: runs COMMAND on a private Xvfb screen
# of that size, with Mesa's software GL, and stops the server afterwards. For
# the tests of how the windows fit a small screen. Xvfb picks a free display
# itself (-displayfd), so runs side by side never take the same one.
set -euo pipefail
size=$1
shift
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 30 display <"$fifo"
export DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1
"$@"
