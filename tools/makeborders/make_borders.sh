#!/usr/bin/env bash
# Remakes resources/state_borders/*.psg from the Natural Earth shapefiles that Debian's
# libmagics++-data ships (110 m, 50 m and 10 m boundary lines, land and state lines).
#   tools/makeborders/make_borders.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/default}
if [ ! -x "$build/tools/makeborders/makeborders" ]; then
  echo "build the makeborders target first (it needs libshp-dev)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download libmagics++-data >/dev/null 2>&1 && dpkg -x libmagics++-data_*.deb x)
mkdir -p "$top/resources/state_borders"
"$build/tools/makeborders/makeborders" --magics "$work/x/usr/share/magics" \
  --out "$top/resources/state_borders" --levels 7
