#pragma once
// Small storm feeds and samples for the storm tests.
#include <QDateTime>
#include <QTimeZone>
#include <string>

#include "app/storms/HVStormSample.h"

namespace stormtest {

// 2024-09-10 12:00:00 UTC plus `seconds`.
inline QDateTime at(qint64 seconds = 0) {
    return QDateTime(QDate(2024, 9, 10), QTime(12, 0), QTimeZone::utc()).addSecs(seconds);
}

// The feed's form of a time.
inline std::string timeText(const QDateTime& t) {
    return t.toUTC().toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

// A sample element: `element` with optional attributes, the given children text as is.
inline std::string sampleXml(const std::string& element, const std::string& children,
                             const std::string& attributes = "") {
    return "<" + element + attributes + ">" + children + "</" + element + ">";
}

// A forecast sample with position and time only.
inline std::string forecastAt(double lon, double lat, const QDateTime& t) {
    return sampleXml("fcst_hour", "<lon>" + std::to_string(lon) + "</lon><lat>" +
                                      std::to_string(lat) + "</lat><validtime>" + timeText(t) +
                                      "</validtime>");
}

inline std::string stormXml(const std::string& name, const std::string& forecast,
                            const std::string& more = "", const std::string& basin = "AL") {
    return "<stormdata name=\"" + name + "\" basin=\"" + basin + "\" advdate=\"" + timeText(at()) +
           "\">" + (forecast.empty() ? "" : "<fcst_track>" + forecast + "</fcst_track>") + more +
           "</stormdata>";
}

inline std::string feedXml(const std::string& storms) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tropicalstorms>" + storms +
           "</tropicalstorms>\n";
}

inline app::HVStormSample sample(double lon, std::optional<QDateTime> time,
                                 const QString& stage = "TS", int category = 0, double wind = 50) {
    app::HVStormSample s;
    s.setLongitude(lon);
    s.setLatitude(20);
    s.setStage(stage);
    s.setCategory(category);
    s.setWind_kt(wind);
    s.setGust_kt(wind + 10);
    s.setSpeed_kt(10);
    s.setValidDateTime(std::move(time));
    return s;
}

}  // namespace stormtest
