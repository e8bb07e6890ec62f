#!/usr/bin/env bash
# Prints the expected courses and distances of the great-circle tests, computed on a sphere of
# 6371 km by GeographicLib's GeodSolve (Debian's geographiclib-tools), an implementation
# independent of ours. Paste its output into tests/model/GeoCalculationsTest.cpp.
#   tools/geodcheck/make_geod_expected.sh
set -euo pipefail
command -v GeodSolve >/dev/null || { echo "needs GeodSolve: apt-get install geographiclib-tools" >&2; exit 1; }

# Inverse problems: longitude and latitude of the start, then of the end (our order).
inverse_pairs=(
  "13.40 52.52 -74.01 40.71"     # Berlin - New York
  "-0.13 51.51 139.69 35.69"     # London - Tokyo
  "151.21 -33.87 -70.67 -33.45"  # Sydney - Santiago, east across the 180th meridian
  "-149.90 61.22 139.69 35.69"   # Anchorage - Tokyo, west across it
  "18.42 -33.92 115.86 -31.95"   # Cape Town - Perth
  "-78.47 -0.18 36.82 -1.29"     # Quito - Nairobi
  "-21.94 64.15 -157.86 21.31"   # Reykjavik - Honolulu
  "10 60 10 -20"                 # due south along a meridian
  "10 -20 10 60"                 # due north
  "13.40 52.52 13.50 52.55"      # a short hop
  "0 80 180 80"                  # over the north pole
)
# Direct problems: longitude and latitude, course in degrees, distance in km.
direct_cases=(
  "13.40 52.52 292.5 6385"
  "151.21 -33.87 120 11000"
  "-70 10 0 3000"
  "170 0 90 2000"
)

echo "// Inverse: lon1, lat1, lon2, lat2, initial course, final course (0..360), km"
for p in "${inverse_pairs[@]}"; do
  read -r lon1 lat1 lon2 lat2 <<<"$p"
  read -r azi1 azi2 s12 <<<"$(echo "$lat1 $lon1 $lat2 $lon2" | GeodSolve -i -e 6371000 0 -p 9)"
  awk -v a="$lon1" -v b="$lat1" -v c="$lon2" -v d="$lat2" -v z1="$azi1" -v z2="$azi2" -v s="$s12" \
    'function norm(x) { x = x % 360; return x < 0 ? x + 360 : x }
     BEGIN { printf "{%s, %s, %s, %s, %.6f, %.6f, %.6f},\n", a, b, c, d, norm(z1), norm(z2), s / 1000 }'
done
echo "// Direct: lon1, lat1, course, km, lon2, lat2"
for c in "${direct_cases[@]}"; do
  read -r lon1 lat1 azi km <<<"$c"
  read -r lat2 lon2 _ <<<"$(echo "$lat1 $lon1 $azi $(awk -v k="$km" 'BEGIN{print k*1000}')" |
                           GeodSolve -e 6371000 0 -p 9)"
  printf "{%s, %s, %s, %s, %.6f, %.6f},\n" "$lon1" "$lat1" "$azi" "$km" "$lon2" "$lat2"
done
