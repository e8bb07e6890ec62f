#!/usr/bin/env bash
# Remakes resources/pluviDB/weather-texts.sql and country-regions.sql from Debian's
# libgweather-4-common, python3-phonenumbers, tzdata and iso-codes packages.
#   tools/seedgen/make_seed_sql.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
(cd "$work" && apt-get download libgweather-4-common python3-phonenumbers tzdata iso-codes \
   >/dev/null 2>&1 && for deb in *.deb; do dpkg -x "$deb" x; done)
x=$work/x
"$build/tools/seedgen/seedgen" --locale "$x/usr/share/locale" \
  --phonenumbers "$x/usr/lib/python3/dist-packages/phonenumbers/data/__init__.py" \
  --zones "$x/usr/share/zoneinfo/zone.tab" \
  --iso "$x/usr/share/iso-codes/json/iso_3166-1.json" \
  --out "$top/resources/pluviDB"
