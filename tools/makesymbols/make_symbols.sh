#!/usr/bin/env bash
# Remakes the weather-symbol image set resources/symbols_0.bundle from the Meteocons icons
# (MIT), as the npm package @bybas/weather-icons 2.0.0 ships them.
#   tools/makesymbols/make_symbols.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack @bybas/weather-icons@2.0.0 >/dev/null 2>&1 && tar xzf bybas-weather-icons-2.0.0.tgz)
out=$top/resources/symbols_0.bundle
rm -rf "$out"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp} QT_QPA_PLATFORM=offscreen "$build/tools/makesymbols/makesymbols" \
  --icons "$work/package/production/fill/all" --out "$out" --size 128
cp "$work/package/LICENSE" "$out/LICENSE"
