#!/usr/bin/env bash
# Builds Korvale and opens the viewer on the bundled samples: the directory
# list starts in the working directory, so the viewer is started from samples/.
# (A directory remembered from an earlier run is restored instead.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
cd "$root/samples"
exec "$root/build/bin/korvale"
