#pragma once
// The tropical storms on the globe screen: read from the engine's storm feed by the storm
// reader, drawn as keyed vector shapes and moved with the shown time. The globe screen calls
// `updateStorms` in every update step; the reader and the shapes arrive with the storms.
// Until then there are no storms, and storms are not shown.
namespace app {

class GlobeStorms {
public:
    // Every update step.
    void updateStorms() {}
    // Storms are shown: the reader has storms and the first one's shapes exist (never without
    // a reader).
    bool isStormEnabled() const { return false; }
    // Shows or hides the storms (forwarded to the mirrored partner); with no reader there is
    // nothing to show.
    void setStormEnabled(bool /*on*/) {}
};

}  // namespace app
