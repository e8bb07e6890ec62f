#pragma once
// What the root screen asks of the pieces it makes from the storyboard and drives itself: the
// connection screen in front of everything, told the globe screen's connection status every
// frame, and the clock of the location panel. The screens library implements them; the root
// finds them on what the storyboard made.
#include <QTimeZone>
#include <vector>

#include "engine/HVEarthController.h"

namespace app {

// The identifiers the root makes these by.
inline constexpr char kConnectionScreenViewController[] = "ConnectionScreenViewController";
inline constexpr char kHVClock[] = "HVClock";
// The screen the connection-issue button opens.
inline constexpr char kConnectionIssueViewController[] = "connectionIssueViewController";
// The legend the info tool opens, and the help overlay laid over the root.
inline constexpr char kLegendInfoViewController[] = "legendInfoViewController";
inline constexpr char kHelpViewController[] = "helpViewController";

class ConnectionStatusDisplay {
public:
    virtual ~ConnectionStatusDisplay() = default;
    // 1 connecting, 2 failed, 3 connected, 4 the service failed; called on every frame, so only
    // a change may act.
    virtual void setConnectionStatus(int status) = 0;
};

class TimeZoneClock {
public:
    virtual ~TimeZoneClock() = default;
    // The zone whose time it shows (invalid: a zone the system does not know).
    virtual void setTimeZone(const QTimeZone& zone, bool animated) = 0;
};

// The legend as the root fills it before it shows: the globe's legend entries, its data
// height (0..1) and whether the forecast's footer shows.
class LegendScreen {
public:
    virtual ~LegendScreen() = default;
    virtual void spectrumImages(std::vector<HVLegendEntry> entries, float heightLevel,
                                bool showFooter) = 0;
};

}  // namespace app
