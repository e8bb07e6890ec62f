#pragma once
// One tropical storm of the feed: its observed and forecast tracks, its forecast uncertainty
// cone, and where it is and how strong at a given moment.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/storms/HVStormSample.h"

namespace app {

// A point of the cone's outline: x longitude, y latitude, in degrees.
struct StormConePoint {
    float x = 0;
    float y = 0;

    bool operator==(const StormConePoint&) const = default;
};

// Rounded half away from zero and kept inside the integer's range (a feed may hold any
// number); NaN gives 0.
int32_t roundToInt32(double value);

class HVStorm {
public:
    // The storm's name; the globe files the storm's shapes under it.
    const QString& name() const { return name_; }
    void setName(QString value) { name_ = std::move(value); }
    // Position of the first forecast sample, as the feed gave it (before the date-line
    // correction of the tracks).
    double longitude() const { return longitude_; }
    void setLongitude(double value) { longitude_ = value; }
    double latitude() const { return latitude_; }
    void setLatitude(double value) { latitude_ = value; }
    // Ocean basin code; its first letter picks the word for a hurricane-strength storm.
    const QString& basin() const { return basin_; }
    void setBasin(QString value) { basin_ = std::move(value); }
    // The advisory's date.
    const std::optional<QDateTime>& validDateTime() const { return validDateTime_; }
    void setValidDateTime(std::optional<QDateTime> value) { validDateTime_ = std::move(value); }
    // Observed track, oldest first, and forecast track, earliest first (feed order).
    const std::vector<HVStormSample>& obs() const { return obs_; }
    void setObs(std::vector<HVStormSample> value) { obs_ = std::move(value); }
    const std::vector<HVStormSample>& forecast() const { return forecast_; }
    void setForecast(std::vector<HVStormSample> value) { forecast_ = std::move(value); }
    // Outline of the forecast uncertainty cone; nothing when the feed gave none.
    const std::optional<std::vector<StormConePoint>>& cone10() const { return cone10_; }
    void setCone10(std::optional<std::vector<StormConePoint>> value) { cone10_ = std::move(value); }

    // The storm at `dateTime`, interpolated between the two samples around it: position,
    // winds and motion speed linearly; hour and category rounded half away from zero; the
    // stage of the nearer sample (the later one from halfway on). The observed track leads
    // up to the forecast track. Before the whole track it is the first sample, after it the
    // last, both as stored (with their own times); a storm without samples gives a blank
    // sample. Samples without a time take no part. Allocates nothing: the globe asks every
    // frame.
    HVStormSample stormSampleForDateTime(const QDateTime& dateTime) const;

private:
    QString name_;
    double longitude_ = 0;
    double latitude_ = 0;
    QString basin_;
    std::optional<QDateTime> validDateTime_;
    std::vector<HVStormSample> obs_;
    std::vector<HVStormSample> forecast_;
    std::optional<std::vector<StormConePoint>> cone10_;
};

}  // namespace app
