#!/usr/bin/env bash
# Remakes the sky textures of the bundle (resources/skybox, resources/moon, resources/sun) as
# uncompressed PVR version 2 files, from Debian's stellarium-data (the Milky Way panorama by
# Axel Mellinger and the USGS/Clementine lunar map) and marble-qt-data (the bright stars).
# Installs python3-pil and python3-numpy when missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! /usr/bin/python3 -c 'import PIL, numpy' 2>/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
    python3-pil python3-numpy >/dev/null
fi
cd "$work"
apt-get download stellarium-data marble-qt-data >/dev/null 2>&1
# stellarium-data is large: take out only the two pictures.
dpkg --fsys-tarfile stellarium-data_*.deb |
  tar -x ./usr/share/stellarium/textures/milkyway.png ./usr/share/stellarium/textures/moon.png
dpkg --fsys-tarfile marble-qt-data_*.deb | tar -x ./usr/share/marble/data/stars/stars.dat
/usr/bin/python3 "$top/tools/sky/make_sky.py" usr/share/stellarium/textures/milkyway.png \
  usr/share/marble/data/stars/stars.dat usr/share/stellarium/textures/moon.png "$top/resources"
ls -l "$top/resources/skybox" "$top/resources/moon" "$top/resources/sun"
