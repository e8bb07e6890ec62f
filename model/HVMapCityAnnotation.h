#pragma once
// A city label of a map: a named place with a display level (1 the most important), its
// location identity, and where and how its label sits on screen. Two annotations are the
// same city when their uids are equal.
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>

#include "model/Location.h"
#include "platform/KeyedArchive.h"

class QObject;

namespace model {

class HVMapCityAnnotation : public Location, public platform::Codable {
public:
    static constexpr char kClassName[] = "HVMapCityAnnotation";

    HVMapCityAnnotation() = default;

    // Keyed archive: "longitude", "latitude" (numbers), "level" (integer) and "name"; nothing
    // else is kept. Call registerArchiveClass() once before decoding.
    std::string className() const override { return kClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(platform::KeyedUnarchiver& coder);
    static void registerArchiveClass();

    // The location dictionary: "uid" only for a uid above 0; "latitude", "longitude", "name"
    // and "level" always; "timezone" and "locationType" when present. Throws
    // HVInvalidLocationException without a name or coordinates, as the location record does.
    QVariantMap asDict() const;
    // Reads the keys of the dictionary form; absent or unreadable values become absent.
    void setDictValues(const QVariantMap& dict);

    // Same class and same iUid.
    bool isEqual(const Location& other) const;
    bool operator==(const HVMapCityAnnotation& other) const { return isEqual(other); }

    // Location. setUid keeps iUid in step (0 without a uid).
    std::optional<int32_t> uid() const override { return uid_; }
    void setUid(std::optional<int32_t> uid) override {
        uid_ = uid;
        iUid_ = uid.value_or(0);
    }
    std::optional<QString> name() const override { return name_; }
    void setName(std::optional<QString> name) override { name_ = std::move(name); }
    std::optional<QString> timezone() const override { return timezone_; }
    void setTimezone(std::optional<QString> timezone) override { timezone_ = std::move(timezone); }
    std::optional<double> longitude() const override { return longitude_; }
    void setLongitude(std::optional<double> longitude) override { longitude_ = longitude; }
    std::optional<double> latitude() const override { return latitude_; }
    void setLatitude(std::optional<double> latitude) override { latitude_ = latitude; }
    std::optional<int32_t> locationType() const override { return locationType_; }
    void setLocationType(std::optional<int32_t> type) override { locationType_ = type; }

    int32_t iUid() const { return iUid_; }
    void setIUid(int32_t iUid) { iUid_ = iUid; }
    int32_t level() const { return level_; }
    void setLevel(int32_t level) { level_ = level; }

    // Label placement.
    std::optional<QString> horizontalAlignment() const { return horizontalAlignment_; }
    void setHorizontalAlignment(std::optional<QString> v) { horizontalAlignment_ = std::move(v); }
    std::optional<QString> verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(std::optional<QString> v) { verticalAlignment_ = std::move(v); }
    float offsetX() const { return offsetX_; }
    void setOffsetX(float v) { offsetX_ = v; }
    float offsetY() const { return offsetY_; }
    void setOffsetY(float v) { offsetY_ = v; }
    QPointF locationScaled() const { return locationScaled_; }
    void setLocationScaled(QPointF v) { locationScaled_ = QPointF(float(v.x()), float(v.y())); }
    // The view and the label that show the city; they clear themselves when those go away.
    QObject* locationView() const { return locationView_; }
    void setLocationView(QObject* view) { locationView_ = view; }
    QObject* locationLabel() const { return locationLabel_; }
    void setLocationLabel(QObject* label) { locationLabel_ = label; }

private:
    int32_t iUid_ = 0;
    std::optional<double> longitude_, latitude_;
    int32_t level_ = 0;
    std::optional<QString> name_, timezone_;
    std::optional<int32_t> locationType_, uid_;
    std::optional<QString> horizontalAlignment_, verticalAlignment_;
    float offsetX_ = 0, offsetY_ = 0;
    QPointF locationScaled_;
    QPointer<QObject> locationView_, locationLabel_;
};

}  // namespace model
