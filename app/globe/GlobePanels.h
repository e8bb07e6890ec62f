#pragma once
// What the globe screen asks of the two panels that follow a point on the globe: the mini
// picker (the bubble that reads the shown layer) and the point weather panel. The screens
// library implements them on what the storyboard makes under these identifiers; the globe
// screen finds them on the made screen and never names a screen class.
#include <QImage>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <memory>
#include <variant>

#include "app/gestures/GestureEvents.h"
#include "engine/HVEarthController.h"

namespace model {
class LocationResult;
}

namespace app {

class PopoverHost;

// The storyboard identifiers of the mini picker and the panel's three kinds.
inline constexpr char kNGPickerController[] = "NGPickerController";
inline constexpr char kMaxiPicker[] = "MaxiPicker";
inline constexpr char kClimateMaxiPicker[] = "ClimateMaxiPicker";
inline constexpr char kWebCamMaxiPicker[] = "WebCamMaxiPicker";

// The mini picker. The root shows it in the globe view; every draw the globe screen lets it
// follow its place and read out the first main layer that is on.
class GlobeMiniPicker {
public:
    virtual ~GlobeMiniPicker() = default;
    // In the globe view (until it popped out or was dropped over space); the picker's
    // `isVisible`, named apart from the widget's.
    virtual bool isPickerVisible() const = 0;
    // Opaque over a place on the visible side of the globe (the picker's `isOnScreen`).
    virtual bool isPickerOnScreen() const = 0;
    // Adds the bubble to the globe view, on top.
    virtual void showInView(QWidget* globeView) = 0;
    // Moves the bubble's centre to a point of the globe view and takes the place under it.
    virtual void setPosition(QPointF point) = 0;
    virtual void popIn() = 0;
    virtual void popOut() = 0;
    // The frame's step; answers false when no main layer is on (the picker pops out).
    virtual bool pickerUpdate() = 0;
};

// A webcam as the panel shows it.
struct WebCamPreview {
    QString title;
    QImage image;
};

// What the panel is handed every frame: the layers' values at its point, the point's climate
// in the climate view, or a webcam's preview.
using MaxiPickerData = std::variant<HVPointData, HVClimateSeries, WebCamPreview>;

// The point weather panel.
class GlobePointPanel {
public:
    virtual ~GlobePointPanel() = default;
    // The point in degrees; both components the largest float for none.
    virtual GeoPoint coord() const = 0;
    virtual void setCoord(GeoPoint coordinate) = 0;
    // The webcam shown; 0 for none.
    virtual uint64_t webCamId() const = 0;
    virtual void setWebCamId(uint64_t webcamId) = 0;
    // The place shown, or none for a free point (the title then shows the coordinates).
    virtual void setLocation(std::shared_ptr<const model::LocationResult> location) = 0;
    // Where the point is in the globe view, in points; the panel's popover points there.
    virtual void setScreenCoordinate(ViewPoint point) = 0;
    virtual void setData(const MaxiPickerData& data) = 0;
    // The popover that holds the panel on a tablet (null on a phone).
    virtual void setMaxiPickerPopover(PopoverHost* popover) = 0;
    // The globe's view, whose points the screen coordinate is in.
    virtual void setGlobeView(QWidget* view) = 0;
    // Height of the close button, which the phone's shadow is offset by.
    virtual int closeButtonHeight() const = 0;
};

}  // namespace app
