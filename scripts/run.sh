#!/usr/bin/env bash
# Builds Korvale and converts the bundled samples with the batch converter.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
out="$root/build/samples-out"
mkdir -p "$out"
"$root/build/bin/korvale-convert" --output-dir "$out" "$root/samples"
echo "converted the samples into $out"
