#!/usr/bin/env bash
# The Debian packages as a user gets them: cpack makes them from the build
# tree, dpkg-deb -x unpacks them into a temporary root, and the programs run
# from there, finding the GIS module and the datum grid relative to
# themselves; lintian finds no error in them.
#   package_test.sh STAGE BUILD_DIR SOURCE_DIR WORK_DIR
# Stages (CTest runs "build" first, the others on what it left in WORK_DIR):
#   build       cpack, then every package unpacked into WORK_DIR/root
#   contents    the files each package holds, its dependencies and documents
#   run         korvale-convert on the samples and korvale --help from the root
#   lintian     lintian on every package: no error (its warnings are printed)
#   desktop     the menu entry valid, its program and icon in the packages
#   completion  bash-completion's own loader finds the completion in the root
#   qgis        qgis_process loads the plugin from the root, and the plugin the
#               converter beside it (skipped without QGIS)
set -uo pipefail
source "$(dirname "$0")/checks.sh"
stage=$1 build=$2 source_dir=$3 work=$4
root=$work/root
shopt -s nullglob

deb_of() { local debs=("$work"/debs/"$1"_*.deb); echo "${debs[0]-}"; }
field_of() { dpkg-deb -f "$(deb_of "$1")" "$2"; }
packages=(korvale-convert)
[[ -n $(deb_of korvale) ]] && packages+=(korvale)

case $stage in
build)
  rm -rf "$work"
  mkdir -p "$work/debs" "$root"
  "${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; finish; }
  debs=("$work"/debs/*.deb)
  ((${#debs[@]})) || fail "cpack made no package"
  for deb in "${debs[@]}"; do
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
    dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb"
  done
  ;;

contents)
  lib=$(dirname "$(find "$root/usr/lib" -name libkorvale_gis.so | head -n 1)")
  expect_file "the converter" "$root/usr/bin/korvale-convert"
  expect_file "the GIS module" "$lib/libkorvale_gis.so"
  expect_file "the datum grid" "$root/usr/share/korvale/datum/tky2jgd.gsb"
  expect_file "the grid's attribution" "$root/usr/share/korvale/datum/README.md"
  expect_file "the completion" "$root/usr/share/bash-completion/completions/korvale-convert"
  cmp -s "$source_dir/gis/data/TKY2JGD.tif" "$root/usr/share/korvale/datum/tky2jgd.gsb" || fail "the grid differs from gis/data"
  for package in "${packages[@]}"; do
    program=$package
    expect_file "$package's man page" "$root/usr/share/man/man1/$program.1.gz"
    doc=$root/usr/share/doc/$package
    expect_eq "$package's copyright format" "$(head -n 1 "$doc/copyright")" \
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    expect_has "$package's copyright" "$(cat "$doc/copyright")" "Geospatial Information Authority of Japan"
    # The newest entry of the changelog is the package's own version.
    expect_eq "$package's changelog" "$(zcat "$doc/changelog.Debian.gz" | head -n 1 | sed 's/.*(\(.*\)).*/\1/')" \
      "$(field_of "$package" Version)"
  done
  # Computed by dpkg-shlibdeps from the binaries (GDAL and PROJ from the
  # module the converter opens, zlib for the zip reader), and from the
  # shlibs of expat where it is opened when first needed.
  depends=$(field_of korvale-convert Depends)
  for library in libgdal libproj zlib1g libexpat libstdc++6; do
    expect_has "korvale-convert's Depends" "$depends" "$library"
  done
  if [[ -n $(deb_of korvale) ]]; then
    expect_file "the viewer" "$root/usr/bin/korvale"
    depends=$(field_of korvale Depends)
    for library in libqt6widgets6 zlib1g libexpat; do
      expect_has "korvale's Depends" "$depends" "$library"
    done
    expect_lacks "korvale's Depends" "$depends" "libgdal"
    expect_eq "korvale's Recommends" "$(field_of korvale Recommends)" "korvale-convert"
  fi
  # The QGIS plugin where Debian's QGIS finds system plugins, and its zip for
  # "Install from ZIP", which holds the same files.
  plugin=$root/usr/share/qgis/python/plugins/korvale
  zip=$root/usr/share/korvale/qgis/korvale.zip
  expect_file "the QGIS plugin's zip" "$zip"
  for file in metadata.txt __init__.py plugin.py provider.py algorithms.py converter.py icon.svg; do
    expect_file "the QGIS plugin's $file" "$plugin/$file"
  done
  rm -rf "$work/zip"
  unzip -q -d "$work/zip" "$zip" || fail "unzip $zip"
  expect_eq "the zip against the installed plugin" "$(diff -r "$work/zip/korvale" "$plugin" 2>&1)" ""
  expect_eq "korvale-convert's Suggests" "$(field_of korvale-convert Suggests)" "qgis, python3-qgis"
  version=$(field_of korvale-convert Version)
  expect_has "the plugin's metadata" "$(cat "$plugin/metadata.txt")" "version=${version%-*}"
  # Nothing installed names the build tree: the unpacked root must work anywhere.
  named=$(grep -rlF -- "$build" "$root")
  expect_eq "files naming the build tree" "$named" ""
  ;;

run)
  out=$work/out
  rm -rf "$out" "$work/home"
  mkdir -p "$out" "$work/home"
  # PROJ's user directory empty, so the grid can come only from the package.
  export HOME=$work/home XDG_DATA_HOME=$work/home/share
  unset PROJ_DATA PROJ_LIB
  convert=$root/usr/bin/korvale-convert
  "$convert" --tif --output-dir "$out/tif" "$source_dir/samples" 2>"$work/tif.err"
  expect_eq "korvale-convert --tif on the samples" "$?" 0
  expect_eq "its messages" "$(cat "$work/tif.err")" ""
  tifs=("$out"/tif/*.tif)
  # Five sheets and the four 5 m tiles of the sample zip (zlib and expat).
  expect_eq "GeoTIFFs written" "${#tifs[@]}" 9
  "$convert" --tif --crs EPSG:6668 --output-dir "$out/jgd2011" "$source_dir/samples/533945.mem" 2>"$work/crs.err"
  expect_eq "korvale-convert --crs EPSG:6668" "$?" 0
  messages=$(cat "$work/crs.err")
  echo "$messages"
  # The grid found: EPSG:6740 is GSI's TKY2JGD grid; without it PROJ takes
  # EPSG:15483, a 3-parameter shift, and the converter says the grid is missing.
  expect_has "the datum line" "$messages" "korvale-convert: datum transformation Tokyo to JGD2011 (2) (EPSG:6740)"
  expect_lacks "the datum line" "$messages" "tky2jgd.gsb not found"
  expect_has "the datum directory" "$messages" "put it in $root/usr/share/korvale/datum (the GIS module's datum directory)"
  # The same bytes as the build tree's programs write.
  "$build/bin/korvale-convert" --tif --crs EPSG:6668 --output-dir "$out/build" "$source_dir/samples/533945.mem" 2>/dev/null
  cmp -s "$out/jgd2011/533945.tif" "$out/build/533945.tif" || fail "the unpacked converter's GeoTIFF differs from the build tree's"
  if [[ -x $root/usr/bin/korvale ]]; then
    help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/korvale" --help)
    expect_eq "korvale --help without a display" "$?" 0
    expect_has "korvale --help" "$help" "Usage: korvale"
  fi
  ;;

lintian)
  report=$(lintian --fail-on error "$work"/debs/*.deb 2>&1)
  status=$?
  echo "$report"
  expect_eq "lintian's status" "$status" 0
  expect_lacks "lintian" "$report" "E: "
  ;;

desktop)
  if [[ -z $(deb_of korvale) ]]; then
    echo "no viewer package (built without the GUI)"
    finish
  fi
  entry=$root/usr/share/applications/korvale.desktop
  expect_file "the menu entry" "$entry"
  report=$(desktop-file-validate "$entry" 2>&1)
  expect_eq "desktop-file-validate" "$report" ""
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  expect_file "the entry's program" "$root/usr/bin/$exec_program"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  icons=("$root"/usr/share/icons/hicolor/*/apps/"$icon".{svg,png})
  ((${#icons[@]})) || fail "no icon $icon in hicolor"
  ;;

completion)
  # bash-completion looks for a command's completion in each of XDG_DATA_DIRS.
  words=$(XDG_DATA_DIRS=$root/usr/share bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion korvale-convert || exit 1
    function=$(complete -p korvale-convert | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    COMP_WORDS=(korvale-convert --tile-format "")
    COMP_CWORD=2
    "$function"
    echo "${COMPREPLY[*]}"')
  expect_eq "--tile-format through bash-completion's loader" "$words" "png webp"
  ;;

qgis)
  qgis_process=$(command -v qgis_process.bin || command -v qgis_process)
  if [[ -z $qgis_process ]]; then
    echo "no qgis_process (QGIS not installed)"
    finish
  fi
  home=$work/qgis-home
  rm -rf "$home" "$work/qgis-out" "$work/qgis-build"
  mkdir -p "$home/.local/share/QGIS/QGIS3/profiles/default/QGIS" "$home/runtime" "$work/no-programs"
  chmod 700 "$home/runtime"
  # The plugin enabled and nothing set: the converter can come only from
  # beside the unpacked plugin, as PATH holds none.
  printf '[PythonPlugins]\nkorvale=true\n' >"$home/.local/share/QGIS/QGIS3/profiles/default/QGIS/QGIS3.ini"
  log=$(HOME=$home XDG_RUNTIME_DIR=$home/runtime QT_QPA_PLATFORM=offscreen PYTHONDONTWRITEBYTECODE=1 \
        QGIS_PLUGINPATH=$root/usr/share/qgis/python/plugins PATH=$work/no-programs \
        "$qgis_process" run korvale:geotiff --INPUT="$source_dir/samples/533945.mem" --OUTPUT="$work/qgis-out" 2>&1)
  expect_eq "qgis_process run korvale:geotiff from the root" "$?" 0
  expect_has "the converter it ran" "$log" "$root/usr/bin/korvale-convert --progress json"
  "$build/bin/korvale-convert" --tif --output-dir "$work/qgis-build" "$source_dir/samples/533945.mem" 2>/dev/null
  cmp -s "$work/qgis-out/533945.tif" "$work/qgis-build/533945.tif" || fail "the plugin's GeoTIFF differs from the build tree's"
  ;;

*)
  fail "no stage $stage"
  ;;
esac
finish
