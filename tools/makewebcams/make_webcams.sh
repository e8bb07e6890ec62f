#!/usr/bin/env bash
# Builds the stand-in's sample webcams: real places from the GeoNames list of Debian's
# xygrib-maps (cities_10k-more.txt.gz), drawn sample pictures.
# Usage: tools/makewebcams/make_webcams.sh [OUT_DIR [BUILD_DIR]]
# The committed set is tools/standin/sample/webcams (see resources/README.md).
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/tools/standin/sample/webcams}
build=${2:-$top/build/default}
makewebcams=$build/tools/makewebcams/makewebcams
[ -x "$makewebcams" ] || { echo "make_webcams.sh: $makewebcams is not built" >&2; exit 1; }

work=$(mktemp -d /tmp/nubi_webcams.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt-get download runs as _apt, which must be able to write here
(cd "$work" && apt-get download xygrib-maps >/dev/null && dpkg -x xygrib-maps_*.deb pkg)
zcat "$work/pkg/usr/share/maps/gis/cities_10k-more.txt.gz" >"$work/cities.txt"

# The set is made apart and replaces OUT_DIR only once it is complete.
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime} QT_QPA_PLATFORM=offscreen \
  "$makewebcams" --cities "$work/cities.txt" --out "$work/out"
mkdir -p "$(dirname "$out")"
rm -rf "$out"
mv "$work/out" "$out"
du -sh "$out"
