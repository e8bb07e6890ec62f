#!/usr/bin/env bash
# Builds the stand-in service's sample data set from real public data:
#   - forecast fields from the GFS 2.5 degree sample of Debian's python-grib-doc (gfs.grb),
#     cut into single GRIB edition 1 messages with ecCodes and turned into the map service's
#     files by makesample;
#   - Earth tiles from NASA's Blue Marble and city lights of Debian's marble-qt-data, cut by
#     maketiles in the HVG form.
# Usage: tools/makesample/make_sample.sh OUT_DIR [BUILD_DIR]
# The committed set is tools/standin/sample (see resources/README.md for its sources).
# Needs libeccodes-tools and the built makesample and maketiles (default build tree).
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: make_sample.sh OUT_DIR [BUILD_DIR]}
build=${2:-$top/build/default}
makesample=$build/tools/makesample/makesample
maketiles=$build/tools/maketiles/maketiles
for tool in "$makesample" "$maketiles"; do
  [ -x "$tool" ] || { echo "make_sample.sh: $tool is not built" >&2; exit 1; }
done

work=$(mktemp -d /tmp/nubi_sample.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt-get download runs as _apt, which must be able to write here
(cd "$work" && apt-get download python-grib-doc marble-qt-data >/dev/null &&
  dpkg -x python-grib-doc_*.deb pkg && dpkg -x marble-qt-data_*.deb pkg)
gfs=$work/pkg/usr/share/doc/python-grib-doc/examples/gfs.grb
earth=$work/pkg/usr/share/marble/data/maps/earth
grib=$work/grib
mkdir -p "$grib"

# field NAME SHORTNAME TYPEOFLEVEL LEVEL [GRIB1 PARAMETER]
# One message of gfs.grb, repacked to simple packing and converted to edition 1. ecCodes has
# no edition-1 code for some NCEP fields (CAPE): those pass the conversion as mean sea-level
# pressure and then get NCEP's table-2 number back. (The categorical precipitation types do
# not survive that way; the set derives the type from the temperatures instead.)
field() {
  local name=$1 short=$2 type=$3 level=$4 param=${5:-}
  grib_copy -w shortName="$short",typeOfLevel="$type",level="$level" "$gfs" "$work/in.grib2"
  [ "$(grib_count "$work/in.grib2")" = 1 ] || { echo "no single $short/$type/$level" >&2; exit 1; }
  grib_set -r -s packingType=grid_simple "$work/in.grib2" "$work/simple.grib2"
  if [ -n "$param" ]; then
    grib_set -s paramId=151 "$work/simple.grib2" "$work/as_msl.grib2"
    grib_set -s edition=1 "$work/as_msl.grib2" "$work/e1.grib1"
    grib_set -s indicatorOfParameter="$param" "$work/e1.grib1" "$grib/$name.grib1"
  else
    grib_set -s edition=1 "$work/simple.grib2" "$grib/$name.grib1"
  fi
}

field 2t 2t heightAboveGround 2
field 10u 10u heightAboveGround 10
field 10v 10v heightAboveGround 10
for p in 850 500 300; do
  field t$p t isobaricInhPa $p
  field u$p u isobaricInhPa $p
  field v$p v isobaricInhPa $p
  field r$p r isobaricInhPa $p
done
field prmsl prmsl meanSea 0 2
field prate prate surface 0
field cape cape surface 0 157
field tcc_low tcc lowCloudLayer 0
field tcc_mid tcc middleCloudLayer 0
field tcc_high tcc highCloudLayer 0
field tcc tcc atmosphereSingleLayer 0
field lsm lsm surface 0
field orog orog surface 0

# The set is made apart and then replaces only the folders it makes: OUT_DIR keeps what the
# other generators put there (alerts, news, places, ...), and a failed run leaves it as it was.
new=$work/out
"$makesample" --grib "$grib" --out "$new"
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime} QT_QPA_PLATFORM=offscreen "$maketiles" \
  --day "$earth/bluemarble/bluemarble.jpg" --lights "$earth/citylights/citylights.jpg" \
  --out "$new/tiles/earth" --levels 2 --format hvg
parts="catalogue grib ground storms tiles/clouds tiles/earth"
for part in $parts; do
  [ -d "$new/$part" ] || { echo "make_sample.sh: $part was not made" >&2; exit 1; }
done
for part in $parts; do
  mkdir -p "$(dirname "$out/$part")"
  rm -rf "$out/$part"
  mv "$new/$part" "$out/$part"
done
du -sh "$out"
