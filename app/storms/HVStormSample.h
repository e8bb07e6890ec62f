#pragma once
// One point of a tropical storm's track: where the storm is, how strong and how fast, and
// when. The feed reader fills in values a record leaves out from the record before it (see
// HVStormReader); a plainly made sample has all numbers 0, no stage and no time.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace app {

class HVStormSample {
public:
    // Forecast hour; -1 when the feed never gave one.
    int32_t hour() const { return hour_; }
    void setHour(int32_t value) { hour_ = value; }
    // Degrees east and north.
    double longitude() const { return longitude_; }
    void setLongitude(double value) { longitude_ = value; }
    double latitude() const { return latitude_; }
    void setLatitude(double value) { latitude_ = value; }
    // "HU" hurricane strength, "TD" tropical depression, other codes tropical storm; "" when
    // the feed never gave one.
    const QString& stage() const { return stage_; }
    void setStage(QString value) { stage_ = std::move(value); }
    // Strength category; -1 when the feed never gave one.
    int32_t category() const { return category_; }
    void setCategory(int32_t value) { category_ = value; }
    // Knots: maximum sustained wind, gust (never below the wind in samples the reader makes)
    // and the speed of the storm's motion; -1 when the feed never gave one.
    double wind_kt() const { return wind_kt_; }
    void setWind_kt(double value) { wind_kt_ = value; }
    double gust_kt() const { return gust_kt_; }
    void setGust_kt(double value) { gust_kt_ = value; }
    double speed_kt() const { return speed_kt_; }
    void setSpeed_kt(double value) { speed_kt_ = value; }
    // The moment the point is valid for; nothing when the feed's time was missing or
    // unreadable.
    const std::optional<QDateTime>& validDateTime() const { return validDateTime_; }
    void setValidDateTime(std::optional<QDateTime> value) { validDateTime_ = std::move(value); }

    bool operator==(const HVStormSample&) const = default;

private:
    int32_t hour_ = 0;
    double longitude_ = 0;
    double latitude_ = 0;
    QString stage_;
    int32_t category_ = 0;
    double wind_kt_ = 0;
    double gust_kt_ = 0;
    double speed_kt_ = 0;
    std::optional<QDateTime> validDateTime_;
};

}  // namespace app
