#!/usr/bin/env bash
# Remakes the stand-in's news (tools/standin/sample/news): an RSS 2.0 feed of the newest
# entries of the Debian changelog of the tzdata package (public domain; see resources/README.md)
# and the featured-content configuration that names it. The package is fetched into a
# temporary folder and removed after.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/makenews.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
(cd "$work" && apt-get download tzdata >/dev/null 2>&1 && dpkg -x tzdata_*.deb x)
mkdir -p "$repo/tools/standin/sample/news"
python3 "$repo/tools/makenews/makenews.py" \
  --changelog "$work/x/usr/share/doc/tzdata/changelog.Debian.gz" \
  --out "$repo/tools/standin/sample/news"
