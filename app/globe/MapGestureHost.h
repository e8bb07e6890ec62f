#pragma once
// What the globe's gestures ask of the globe screen beyond its camera: the favourite label or
// webcam pin under a point (the engine's overlays), the point weather panel (the screen's
// pickers), the bars (the parent screen) and the scene panel.
#include "app/gestures/GlobeGestures.h"

namespace app {

class MapViewController;

class MapGestureHost : public GlobeGestureHost {
public:
    explicit MapGestureHost(MapViewController& screen) : screen_(screen) {}

    std::shared_ptr<HVPOI> favouriteLabelForPoint(ViewPoint location) const override;
    std::optional<uint64_t> webCamPinForPoint(ViewPoint location) const override;
    // The webcam of a pin, as the screen's webcam client knows it.
    std::optional<WebCamPlace> getWebCamForId(uint64_t webcamId) const override;

    void showMaxiPickerForPOITitle(const std::optional<QString>& title, double longitude,
                                   double latitude, uint64_t poiId, bool isWebcam) override;
    void dismissMaxiPickerAnimated(bool animated) override;
    std::optional<QString> currentPOITitle() const override;
    bool isMaxiPickerShownOnPhone() const override;
    void setMaxiPickerCoord(GeoPoint coordinate) override;

    void toggleHUDBar() override;
    void notifyUserInteraction() override;

private:
    MapViewController& screen_;
};

}  // namespace app
