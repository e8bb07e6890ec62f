#!/usr/bin/env bash
# Remakes the world-map tile fixtures of the render tests from NASA's Blue Marble and city
# lights images, as Debian's marble-qt-data ships them.
#   tools/maketiles/make_fixtures.sh BUILD_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download marble-qt-data >/dev/null 2>&1 && dpkg -x marble-qt-data_*.deb x)
maps=$work/x/usr/share/marble/data/maps/earth
out=$top/tests/fixtures/worldmap
rm -rf "$out/level0" "$out/level1"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp} QT_QPA_PLATFORM=offscreen "$build/tools/maketiles/maketiles" --day "$maps/bluemarble/bluemarble.jpg" \
  --lights "$maps/citylights/citylights.jpg" --out "$out" --levels 2 --size 128
