#pragma once
// The app's one access point to the device position. It asks the position source for a
// coarse fix only when a caller needs one, keeps the last fix while it is fresh (600 s), stops
// the source as soon as a usable fix arrives, and tells the screens through the notification
// "HVLocationManagerDidUpdateLocation". Main thread only.
//
// The source is an NMEA stream named by the environment variable NUBI_NMEA_SOURCE (a file
// replayed as a recorded track, or a pipe or device read as it comes) when there is one, else
// Qt Positioning's default source. The desktop's location service counts as none when the
// system bus does not have it (it would take requests and never answer them).
#include <QDateTime>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <functional>
#include <memory>
#include <optional>

#include "platform/NotificationCenter.h"

namespace model {

inline constexpr char kHVLocationManagerDidUpdateLocation[] = "HVLocationManagerDidUpdateLocation";
inline constexpr char kNewLocationKey[] = "newLocation";  // QGeoPositionInfo
inline constexpr char kOldLocationKey[] = "oldLocation";  // QGeoPositionInfo

// Whether the user lets the app use the position, as the platform reports it.
enum class LocationAuthorizationStatus {
    NotDetermined = 0,
    Restricted = 1,  // parental controls
    Denied = 2,
    Authorized = 3,
};

class HVLocationManager {
public:
    using Clock = std::function<QDateTime()>;

    // A fix older than this many seconds is not used.
    static constexpr qint64 kMaximumAgeSeconds = 600;
    // Coarse positions are enough: the app shows the weather of a town.
    static constexpr double kDesiredAccuracyMeters = 1000.0;

    static HVLocationManager& sharedManager();
    // The source the shared manager asks: the NMEA stream NUBI_NMEA_SOURCE names when it can
    // be read, else Qt's default source; null when the machine has none that answers.
    static std::unique_ptr<QGeoPositionInfoSource> makeDefaultSource();

    // A manager over `source` (null: the machine has none, and every request fails). `clock`
    // answers the current time (the system clock by default); notifications go to `center`
    // (the default centre by default).
    explicit HVLocationManager(std::unique_ptr<QGeoPositionInfoSource> source, Clock clock = {},
                               platform::NotificationCenter* center = nullptr);
    ~HVLocationManager();
    HVLocationManager(const HVLocationManager&) = delete;
    HVLocationManager& operator=(const HVLocationManager&) = delete;

    // The platform's authorisation; the source's access errors set it to Denied and a fix to
    // Authorized.
    static LocationAuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(LocationAuthorizationStatus status);
    // False when the authorisation is Restricted or Denied.
    static bool locationServicesEnabled();
    // The alert for a Denied or Restricted authorisation; nothing for the others.
    static void showNoLocationServicesMessage();
    // The "Not Found" alert.
    static void showLocationErrorMessage();

    // The valid fix, or nothing; without one, updates start and the answer comes through the
    // notification.
    std::optional<QGeoPositionInfo> currentLocation();
    // The valid fix, or nothing, without starting anything.
    std::optional<QGeoPositionInfo> currentLocationOrNil() const;
    // Starts updates when there is no valid fix.
    void updateLocationIfStale();
    // A fix exists and is at most 600 s old.
    bool isLocationValid(const std::optional<QGeoPositionInfo>& location) const;
    // Stops updates.
    void prepareForBackground();

    // The source's reports: a new fix (with the one it delivered before), or a failure.
    void locationManagerDidUpdateToLocation(const QGeoPositionInfo& newLocation,
                                            const std::optional<QGeoPositionInfo>& oldLocation);
    void locationManagerDidFailWithError(QGeoPositionInfoSource::Error error);

    bool isUpdating() const { return updating_; }
    // Whether the machine has a position source to ask; without one every request fails.
    bool hasPositionSource() const { return source_ != nullptr; }

private:
    void startUpdates();
    void stopUpdates();
    void attach();
    void detach();

    std::unique_ptr<QGeoPositionInfoSource> source_;
    Clock clock_;
    platform::NotificationCenter& center_;
    // Receives the source's signals while this object is its delegate (attached_), and the
    // queued failure of a machine without a source.
    std::unique_ptr<QObject> context_;
    bool attached_ = false;
    std::optional<QGeoPositionInfo> currentLocation_;
    std::optional<QGeoPositionInfo> lastDelivered_;
    bool updating_ = false;
};

}  // namespace model
