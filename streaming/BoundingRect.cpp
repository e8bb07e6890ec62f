/*
 * Rectangle arithmetic in degrees, and a holder of two corner points that yields such rectangles.
 * The tests normalise both operands first, so negative sizes give the same answers as their
 * positive form. Each corner value is an atomic of its own and the frame has its own mutex; no
 * lock spans the four corners. Archiving covers the corners and leaves the frame out.
 */
#include "streaming/BoundingRect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace streaming {

GeoRect GeoRect::standardized() const {
    // The origin moves to the lower corner before the size is flipped, since it needs the negative
    // size: x 10, width -4 becomes x 6, width 4.
    GeoRect r = *this;
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

bool GeoRect::intersects(const GeoRect& other) const {
    const GeoRect a = standardized(), b = other.standardized();
    // Strict comparisons leave out shared edges, yet a rectangle of zero width strictly inside the
    // other still counts as intersecting.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

GeoRect GeoRect::intersection(const GeoRect& other) const {
    if (!intersects(other)) return {};
    const GeoRect a = standardized(), b = other.standardized();
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool GeoRect::contains(const GeoRect& other) const {
    const GeoRect a = standardized(), b = other.standardized();
    return b.x >= a.x && b.y >= a.y && b.x + b.width <= a.x + a.width &&
           b.y + b.height <= a.y + a.height;
}

double GeoRect::absArea() const { return std::fabs(double(width) * double(height)); }

GeoRect BoundingRect::frame() const {
    std::lock_guard lock(frameMutex_);
    return frame_;
}

void BoundingRect::setFrame(const GeoRect& frame) {
    std::lock_guard lock(frameMutex_);
    frame_ = frame;
}

GeoRect BoundingRect::boundingFrame() const {
    // Values used twice are read once, so origin and size agree even when a setter runs in
    // between.
    const float lon1 = longitude1_, lat1 = latitude1_;
    return {lon1, lat1, longitude2_ - lon1, latitude2_ - lat1};
}

GeoRect BoundingRect::areaRect() const {
    // With latitudes 40 and 50 this gives y 50, height -10, where boundingFrame() gives y 40,
    // height 10; both normalise to 40..50.
    const float lon1 = longitude1_, lat2 = latitude2_;
    return {lon1, lat2, longitude2_ - lon1, latitude1_ - lat2};
}

void BoundingRect::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeFloat(latitude1_, "latitude1");
    coder.encodeFloat(latitude2_, "latitude2");
    coder.encodeFloat(longitude1_, "longitude1");
    coder.encodeFloat(longitude2_, "longitude2");
}

void BoundingRect::initWithCoder(platform::KeyedUnarchiver& coder) {
    // The keys must stay the same as in encodeWithCoder(), or stored archives no longer read back.
    latitude1_ = coder.decodeFloat("latitude1");
    latitude2_ = coder.decodeFloat("latitude2");
    longitude1_ = coder.decodeFloat("longitude1");
    longitude2_ = coder.decodeFloat("longitude2");
}

std::string BoundingRect::description() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<BoundingRect lat1=%.2f lon1=%.2f lat2=%.2f lon2=%.2f>",
                  double(latitude1_), double(longitude1_), double(latitude2_), double(longitude2_));
    return buf;
}

}  // namespace streaming
