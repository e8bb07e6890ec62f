#pragma once
// What the root screen asks of the pieces it makes from the storyboard and drives itself: the
// connection screen in front of everything, told the globe screen's connection status every
// frame, and the clock of the location panel. The screens library implements them; the root
// finds them on what the storyboard made.
#include <QTimeZone>

namespace app {

// The identifiers the root makes these by.
inline constexpr char kConnectionScreenViewController[] = "ConnectionScreenViewController";
inline constexpr char kHVClock[] = "HVClock";
// The screen the connection-issue button opens.
inline constexpr char kConnectionIssueViewController[] = "connectionIssueViewController";

class ConnectionStatusDisplay {
public:
    virtual ~ConnectionStatusDisplay() = default;
    // 1 connecting, 2 failed, 3 connected; called on every frame, so only a change may act.
    virtual void setConnectionStatus(int status) = 0;
};

class TimeZoneClock {
public:
    virtual ~TimeZoneClock() = default;
    // The zone whose time it shows (invalid: a zone the system does not know).
    virtual void setTimeZone(const QTimeZone& zone, bool animated) = 0;
};

}  // namespace app
