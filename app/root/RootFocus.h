#pragma once
// Where the root screen points the globe: the place of the first use once the screen shows,
// the device's position whenever it changes, and a scene handed over by a link or a push
// message, now or once the screen shows. A plain class over the few globe-screen operations
// it needs (RootGlobe), so that tests drive it with a fake globe.
//
// Both the first-use place and a deferred scene are one-shot: used and forgotten by the next
// appearance. A scene applied at once, while the screen shows, is not applied again when it
// next appears.
#include <QGeoPositionInfo>
#include <memory>
#include <optional>

#include "model/Location.h"
#include "model/LocationResult.h"

namespace platform {
class UserDefaults;
}

namespace app {

class PluviScene;

// The globe screen as the root moves it; the centring and the position marker reach the
// mirrored partner too.
class RootGlobe {
public:
    virtual ~RootGlobe() = default;
    virtual void centerOnCoordinate(const std::optional<model::LocationCoordinate2D>& coordinate,
                                    float partOfMaxScale) = 0;
    // The marker of the device's position; none clears it.
    virtual void updateMyLocationIndicator(const std::optional<QGeoPositionInfo>& location) = 0;
    virtual void setScene(const PluviScene& scene) = 0;
    virtual void dismissMaxiPickerAnimated(bool animated) = 0;
};

class RootFocus {
public:
    // Share of the maximum zoom for the first-use place and for the device's position.
    static constexpr float kFirstUsePartOfMaxScale = 0.2f;
    static constexpr float kMyLocationPartOfMaxScale = 1.0f;

    RootFocus(RootGlobe& globe, const platform::UserDefaults& defaults)
        : globe_(globe), defaults_(defaults) {}

    // A place shown in the location panel: on the first use (the globe never saved its
    // zoom, "mapZoomScale") the globe centres on it once the screen shows.
    void noteShownLocation(const std::shared_ptr<const model::LocationResult>& location);
    // The screen shows: the first-use place, then the deferred scene, each once.
    void viewDidAppear();
    // The screen went: a scene handed over now waits for the next appearance.
    void viewWillDisappear() { isShown_ = false; }
    bool isShown() const { return isShown_; }

    // The device's position changed: the globe centres on it at full zoom and moves the
    // marker; without a position only the marker goes.
    void locationChanged(const std::optional<QGeoPositionInfo>& location);

    // A scene to show: the point panel closes; while the screen shows the scene applies at
    // once, else at the next appearance.
    void setSceneForDeferredRendering(std::shared_ptr<const PluviScene> scene);

    const std::shared_ptr<const model::LocationResult>& locationResultToFocusOnStart() const {
        return locationResultToFocusOnStart_;
    }
    const std::shared_ptr<const PluviScene>& sceneToFocusOnStart() const {
        return sceneToFocusOnStart_;
    }

private:
    RootGlobe& globe_;
    const platform::UserDefaults& defaults_;
    bool isShown_ = false;
    std::shared_ptr<const model::LocationResult> locationResultToFocusOnStart_;
    std::shared_ptr<const PluviScene> sceneToFocusOnStart_;
};

}  // namespace app
