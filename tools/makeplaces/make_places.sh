#!/usr/bin/env bash
# Remakes the stand-in's place list tools/standin/sample/search/places.txt.gz from Debian's
# xygrib-maps, python3-phonenumbers, libgweather-4-common, tzdata and iso-codes packages (sources and licences in
# resources/README.md). The packages are fetched into a temporary folder and removed after.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/makeplaces.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
(cd "$work" && apt-get download xygrib-maps python3-phonenumbers libgweather-4-common tzdata iso-codes \
   >/dev/null 2>&1 && for deb in *.deb; do dpkg -x "$deb" x; done)
x=$work/x
mkdir -p "$repo/tools/standin/sample/search"
python3 "$repo/tools/makeplaces/makeplaces.py" \
  --cities "$x/usr/share/maps/gis/cities_10k-more.txt.gz" \
  --phonenumbers "$x/usr/lib/python3/dist-packages/phonenumbers/data/__init__.py" \
  --locations "$x/usr/share/libgweather-4/Locations.xml" \
  --zones "$x/usr/share/zoneinfo/zone.tab" \
  --iso "$x/usr/share/iso-codes/json/iso_3166-1.json" \
  --out "$repo/tools/standin/sample/search/places.txt.gz"
