#!/usr/bin/env bash
# Makes the bundle weather data in resources/ from real public data in Debian packages:
#   resources/wrf/wind/20130808_1200_<0..12>_10u.grb and _10v.grb  (GRIB edition 1)
#   resources/climate/<parameter>/<parameter>_<01..12>.jp2          (8-bit grey JPEG 2000)
# for the parameters sst, tmin, tmax, prec_days, prec_amount and mds.
# Sources and which steps are synthetic: resources/README.md. The source packages are fetched
# into a temporary folder and removed afterwards.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
out=$repo/resources
work=$(mktemp -d /tmp/bundledata.XXXXXX)
trap 'rm -rf "$work"' EXIT

need=(python3-numpy python3-netcdf4 python3-pil libeccodes-tools libopenjp2-tools)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

(cd "$work" && apt-get download python-grib-doc ferret-datasets libncarg-data marble-qt-data >/dev/null 2>&1)
for deb in "$work"/*.deb; do dpkg -x "$deb" "$work/pkg"; done
examples=$work/pkg/usr/share/doc/python-grib-doc/examples

# The 10 m wind of two real GFS runs as text (latitude, longitude, value), 2.5 degrees.
grib_get_data -w shortName=10u "$examples/gfs.grb" >"$work/a_10u.txt"
grib_get_data -w shortName=10v "$examples/gfs.grb" >"$work/a_10v.txt"
grib_get_data -w shortName=10u "$examples/gfs.t12z.pgrbf120.2p5deg.grib2" >"$work/b_10u.txt"
grib_get_data -w shortName=10v "$examples/gfs.t12z.pgrbf120.2p5deg.grib2" >"$work/b_10v.txt"

mkdir -p "$out/wrf/wind" "$out/climate"
/usr/bin/python3 "$repo/tools/bundledata/bundledata.py" "$work" "$out"

# The climate maps: PGM rows south first (the engine's row 0 is the southern edge).
for pgm in "$work"/climate/*.pgm; do
  name=$(basename "$pgm" .pgm)
  parameter=${name%_*}
  mkdir -p "$out/climate/$parameter"
  opj_compress -i "$pgm" -o "$out/climate/$parameter/$name.jp2" -r 8 -n 5 >/dev/null
done

# Cross-check with ecCodes: every wind file is read back.
for f in "$out"/wrf/wind/*.grb; do grib_get -p Ni,Nj "$f" >/dev/null; done
du -sh "$out/wrf" "$out/climate"
