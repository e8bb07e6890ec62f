#!/usr/bin/env bash
# Remakes resources/cities/cities.xml, the city file of the map labels, from the GeoNames place
# list in Debian's xygrib-maps package: every place of 1.2 million inhabitants or more, with
# its display level from its population (0 the most important; level 4 is written for the
# smallest ones and left out by the app's reader).
#   tools/citygen/make_cities.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
(cd "$work" && apt-get download xygrib-maps >/dev/null 2>&1 && dpkg -x xygrib-maps_*.deb x)
list=$work/x/usr/share/maps/gis/cities_10k-more.txt.gz
version=$(dpkg-deb -f "$work"/xygrib-maps_*.deb Version)
out=$top/resources/cities/cities.xml
mkdir -p "$(dirname "$out")"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo "<!-- Made by tools/citygen/make_cities.sh from GeoNames (CC BY 4.0, www.geonames.org),"
  echo "     as packed in Debian's xygrib-maps $version: places of 1.2 million inhabitants or more."
  echo "     Level by population: 0 from 8 million, 1 from 4, 2 from 2, 3 from 1.5, 4 below. -->"
  echo '<Cities>'
  zcat "$list" | grep -v '^#' | sort -t';' -k3,3nr -k2,2 | awk -F';' '
    function xml(s) {
      gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s)
      gsub(/"/, "\\&quot;", s); gsub(/'\''/, "\\&apos;", s)
      return s
    }
    $3 >= 1200000 {
      level = $3 >= 8000000 ? 0 : $3 >= 4000000 ? 1 : $3 >= 2000000 ? 2 : $3 >= 1500000 ? 3 : 4
      printf "  <City Name=\"%s\" Country=\"%s\" Latitude=\"%s\" Longitude=\"%s\" Level=\"%d\"/>\n",
             xml($2), $1, $4, $5, level
    }'
  echo '</Cities>'
} >"$out"
echo "wrote $out ($(grep -c '<City ' "$out") cities)"
