#include "screens/pointpanel/CoordinateTitle.h"

#include <cmath>

namespace screens {

namespace {

// Not localised: a coordinate reads the same in every language.
QString hemisphereDegrees(const char* hemisphere, double degrees) {
    return QString::asprintf("%s %2.2f", hemisphere, std::fabs(degrees));
}

}  // namespace

QString formatLat(double latitude) { return hemisphereDegrees(latitude < 0 ? "S" : "N", latitude); }

QString formatLon(double longitude) {
    return hemisphereDegrees(longitude < 0 ? "W" : "E", longitude);
}

QString formatLatLon(double latitude, double longitude) {
    return formatLat(latitude) + QStringLiteral(" / ") + formatLon(longitude);
}

}  // namespace screens
