#pragma once
// One point of a traced border: its pixel in the framed bitmap of the tracer and the
// direction that leads back to the point before it.
#include <cstdint>

namespace model {

class EPoint {
public:
    // Directions: 0 east, then counter-clockwise in steps of 45 degrees with y growing down
    // (1 north-east, 2 north, 3 north-west, 4 west, 5 south-west, 6 south, 7 south-east).
    static constexpr uint32_t kStartBack = 4;  // the back of a walk's first point
    static constexpr uint32_t kStuckBack = 0;  // the back of a point where the walk could not move

    EPoint() = default;
    EPoint(uint32_t x, uint32_t y, uint32_t back) : x_(x), y_(y), back_(back) {}
    static EPoint initWithX(uint32_t x, uint32_t y, uint32_t back) { return EPoint(x, y, back); }

    uint32_t x() const { return x_; }
    void setX(uint32_t x) { x_ = x; }
    uint32_t y() const { return y_; }
    void setY(uint32_t y) { y_ = y; }
    uint32_t back() const { return back_; }
    void setBack(uint32_t back) { back_ = back; }

    bool samePosition(const EPoint& other) const { return x_ == other.x_ && y_ == other.y_; }
    bool operator==(const EPoint&) const = default;

private:
    uint32_t x_ = 0, y_ = 0, back_ = 0;
};

}  // namespace model
