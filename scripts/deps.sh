#!/usr/bin/env bash
# Installs what Korvale needs to build, run and test on Debian 12. Idempotent:
# packages already there are left alone and nothing is printed for them.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libgtest-dev libbenchmark-dev libgeographiclib-dev
  libgdal-dev gdal-bin proj-bin libexpat1-dev libzip-dev libdeflate-dev libzstd-dev liblerc-dev zip unzip python3-numpy
  libpng-dev libwebp-dev libsqlite3-dev zlib1g-dev sqlite3 python3-gdal chromium
  clang libclang-rt-14-dev llvm hyperfine strace
  xvfb xauth x11-utils fonts-ipafont-gothic locales dbus-daemon at-spi2-core python3-pyatspi
  dpkg-dev help2man man-db lintian desktop-file-utils bash-completion
  parallel nettle-dev
  qgis python3-qgis qgis-providers
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# Node.js and npm run the readers the tests compare with (tests/node). A
# machine may have them from elsewhere than Debian (a newer Node.js that
# brings its own npm), which Debian's npm package would conflict with.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# A comma-decimal locale, so the tests can prove that none of our numbers
# depends on the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
fi

# The readers in tests/node (and playwright-core, which drives Chromium) and
# the terrain page's libraries in web/ at the versions their lock files pin,
# from the npm registry; again only when a lock file is newer than what is
# installed.
root=$(cd "$(dirname "$0")/.." && pwd)
for dir in "$root/tests/node" "$root/web"; do
  if [[ ! -f "$dir/node_modules/.package-lock.json" || "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]]; then
    echo "deps: installing the npm packages of ${dir#"$root"/}"
    npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error >/dev/null
  fi
done
