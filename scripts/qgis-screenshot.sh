#!/usr/bin/env bash
# Makes docs/qgis-dialog.png and docs/qgis-relief-dialog.png: QGIS with the
# Korvale plugin enabled and the dialogs of its GeoTIFF and relief algorithms
# open on the samples, under a private Xvfb
# when there is no display, in a QGIS profile of its own (a temporary HOME).
# Builds nothing: run scripts/build.sh first (it builds the plugin into
# build/qgis).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALE_BUILD_DIR:-$root/build}
if [[ ! -f "$build/qgis/korvale/metadata.txt" ]]; then
  echo "qgis-screenshot: no plugin in $build/qgis; run scripts/build.sh first" >&2
  exit 1
fi
source "$root/scripts/xvfb.sh"
korvale_start_xvfb
home=$(mktemp -d)
trap 'rm -rf "$home"; kill "${KORVALE_XVFB_PID:-}" 2>/dev/null || true' EXIT
profile=$home/.local/share/QGIS/QGIS3/profiles/default/QGIS
mkdir -p "$profile" "$home/runtime"
chmod 700 "$home/runtime"
# QGIS opens the sheets of the dialog as layers, and GDAL leaves its .aux.xml
# beside them: a copy takes them.
cp -r "$root/samples" "$home/samples"
printf '[PythonPlugins]\nkorvale=true\n\n[Processing]\nConfiguration\\KORVALE_CONVERT=%s\n' \
  "$build/bin/korvale-convert" >"$profile/QGIS3.ini"
HOME=$home XDG_RUNTIME_DIR=$home/runtime QGIS_PLUGINPATH=$build/qgis PYTHONDONTWRITEBYTECODE=1 \
  KORVALE_SAMPLES=$home/samples KORVALE_DOCS=$root/docs \
  timeout 180 qgis --noversioncheck --nologo --code "$root/scripts/qgis-screenshot.py" >/dev/null 2>&1
echo "qgis-screenshot: $root/docs/qgis-dialog.png $root/docs/qgis-relief-dialog.png"
