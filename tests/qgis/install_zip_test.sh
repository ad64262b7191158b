#!/usr/bin/env bash
# The plugin's zip installed into the QGIS desktop (under the display) the way
# a user installs it from a zip, in a profile of its own: QGIS unpacks it into
# the profile, loads it, and its algorithm runs the converter found on PATH,
# its GeoTIFF added to the project.
#   install_zip_test.sh ZIP CONVERT_DIR SAMPLES WORK
set -uo pipefail
source "$(dirname "$0")/../packaging/checks.sh"
zip=$1 convert_dir=$2 samples=$3 work=$4
if [[ -z ${DISPLAY:-} ]]; then
  [[ -n ${CI:-} ]] && { fail "the QGIS desktop needs a display under CI (start Xvfb)"; finish; }
  echo "no display: skipped"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/home/runtime"
chmod 700 "$work/home/runtime"
HOME=$work/home XDG_RUNTIME_DIR=$work/home/runtime PATH=$convert_dir:/usr/bin:/bin PYTHONDONTWRITEBYTECODE=1 \
  KORVALE_ZIP=$zip KORVALE_SHEET=$samples/533945.mem KORVALE_OUT=$work/out KORVALE_RESULT=$work/result.json \
  timeout 240 qgis --noversioncheck --nologo --code "$(dirname "$0")/install_zip.py" >"$work/qgis.log" 2>&1
expect_eq "qgis's status" "$?" 0
[[ -f $work/result.json ]] || { cat "$work/qgis.log"; fail "QGIS wrote no result"; finish; }
field() { /usr/bin/python3 -c 'import json,sys; v=json.load(open(sys.argv[1])).get(sys.argv[2]); print(v if isinstance(v, (str, bool)) else "\n".join(v or []))' "$work/result.json" "$1"; }
expect_eq "an error" "$(field error)" ""
expect_eq "the plugin active" "$(field active)" "True"
expect_eq "its algorithms" "$(field algorithms)" $'korvale:geotiff\nkorvale:mosaic\nkorvale:relief\nkorvale:terraintiles'
expect_eq "where it was installed" "$(field plugin_file)" \
  "$work/home/.local/share/QGIS/QGIS3/profiles/default/python/plugins/korvale/__init__.py"
expect_eq "the layers of the project" "$(field layers)" "$work/out/533945.tif"
finish
