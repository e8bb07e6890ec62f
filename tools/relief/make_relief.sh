#!/usr/bin/env bash
# Remakes the relief rasters of the bundle from the ETOPO relief that Debian's ferret-datasets
# ships (public domain, NOAA NGDC):
#   resources/elevation/elevation_srtm.jp2       4096 x 2048 from etopo5 (5 minutes): the detail
#   resources/elevation/elevation_ecmwf_ref.jp2  1024 x 512 from etopo60 (1 degree): the coarse
#                                                reference relief of the weather model
# Both lossless, one 16-bit component of metres above sea level, tiles of 512 and six
# resolution levels, so that the streamer's reduced region decodes read only the tiles they
# cover. Needs libopenjp2-tools; installs python3-netcdf4 when missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$top/resources/elevation
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! /usr/bin/python3 -c 'import netCDF4, numpy' 2>/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
    python3-netcdf4 python3-numpy >/dev/null
fi
(cd "$work" && apt-get download ferret-datasets >/dev/null 2>&1 && dpkg -x ferret-datasets_*.deb x)
data=$work/x/usr/share/ferret-vis/data

mkdir -p "$out"
/usr/bin/python3 "$top/tools/relief/make_relief.py" "$data/etopo5.cdf" 4096 2048 "$work/srtm.pgm"
/usr/bin/python3 "$top/tools/relief/make_relief.py" "$data/etopo60.cdf" 1024 512 "$work/ref.pgm"
opj_compress -i "$work/srtm.pgm" -o "$out/elevation_srtm.jp2" -t 512,512 -n 6 >/dev/null
opj_compress -i "$work/ref.pgm" -o "$out/elevation_ecmwf_ref.jp2" -t 512,512 -n 6 >/dev/null
ls -l "$out"
