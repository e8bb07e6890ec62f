#pragma once
// One rectangle of a product's coverage, in degrees, and the plain rectangle type the area
// tests work on.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/KeyedArchive.h"

namespace streaming {

// A rectangle (x, y, width, height); negative sizes describe the same area as their
// normalised form, which every test below uses.
struct GeoRect {
    float x = 0, y = 0, width = 0, height = 0;

    GeoRect standardized() const;
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    // The common part; nothing when the two only share an edge or lie apart.
    bool intersects(const GeoRect& other) const;
    GeoRect intersection(const GeoRect& other) const;  // zero rectangle when apart
    // True when `other` lies wholly inside, shared edges allowed.
    bool contains(const GeoRect& other) const;
    double absArea() const;
    bool operator==(const GeoRect&) const = default;
};

class BoundingRect : public platform::Codable {
public:
    BoundingRect() = default;
    BoundingRect(float latitude1, float longitude1, float latitude2, float longitude2)
        : latitude1_(latitude1),
          longitude1_(longitude1),
          latitude2_(latitude2),
          longitude2_(longitude2) {}
    BoundingRect(const BoundingRect&) = delete;
    BoundingRect& operator=(const BoundingRect&) = delete;

    float latitude1() const { return latitude1_; }
    void setLatitude1(float v) { latitude1_ = v; }
    float longitude1() const { return longitude1_; }
    void setLongitude1(float v) { longitude1_ = v; }
    float latitude2() const { return latitude2_; }
    void setLatitude2(float v) { latitude2_ = v; }
    float longitude2() const { return longitude2_; }
    void setLongitude2(float v) { longitude2_ = v; }

    GeoRect frame() const;
    void setFrame(const GeoRect& frame);

    // (longitude1, latitude1, longitude2 - longitude1, latitude2 - latitude1).
    GeoRect boundingFrame() const;
    // The same area with its north edge as origin: (longitude1, latitude2,
    // longitude2 - longitude1, latitude1 - latitude2), as the area tests build it.
    GeoRect areaRect() const;

    std::string description() const;
    std::string customDescription() const { return description(); }

    std::string className() const override { return "BoundingRect"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(platform::KeyedUnarchiver& coder);

private:
    std::atomic<float> latitude1_{0}, longitude1_{0}, latitude2_{0}, longitude2_{0};
    mutable std::mutex frameMutex_;
    GeoRect frame_;
};

}  // namespace streaming
