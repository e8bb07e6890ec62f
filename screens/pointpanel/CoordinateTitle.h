#pragma once
// The title of a point without a place name: its hemispheres and degrees, "S 33.50 / E 151.25".
#include <QString>

namespace screens {

// "N" (or "S" for a negative latitude) and the absolute degrees with two decimals.
QString formatLat(double latitude);
// "E" (or "W" for a negative longitude) and the absolute degrees with two decimals.
QString formatLon(double longitude);
// "<latitude> / <longitude>".
QString formatLatLon(double latitude, double longitude);

}  // namespace screens
