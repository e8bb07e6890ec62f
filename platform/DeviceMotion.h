#pragma once
// The device's attitude as the motion sensors report it. The base class is the source of a
// device without motion sensors (the desktop): it is never available and reports nothing.
#include <optional>

namespace platform {

// Attitude quaternion.
struct Attitude {
    double x = 0, y = 0, z = 0, w = 0;
};

struct DeviceMotion {
    std::optional<Attitude> attitude;
};

class DeviceMotionSource {
public:
    virtual ~DeviceMotionSource() = default;
    virtual bool isDeviceMotionAvailable() const { return false; }
    // Updates every `interval` seconds, attitude referenced to an arbitrary X and a vertical Z.
    virtual void startDeviceMotionUpdates(double interval) {}
    virtual void startAccelerometerUpdates(double interval) {}
    virtual void stopDeviceMotionUpdates() {}
    virtual void stopAccelerometerUpdates() {}
    // The latest sample, or nothing before the first one.
    virtual std::optional<DeviceMotion> deviceMotion() const { return std::nullopt; }
};

}  // namespace platform
