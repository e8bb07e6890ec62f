#pragma once
// The globe screen's pickers: the mini picker that follows the globe, the point weather panel,
// the favourite labels and the marker of the device's position. The globe screen calls these
// at the places of its set-up, frame draw, camera step and gestures where the pickers act.
//
// The panel is made from the storyboard under "MaxiPicker", "ClimateMaxiPicker" or
// "WebCamMaxiPicker": on a tablet in a popover (a navigation stack with its title bar) that
// points at the panel's point every frame, on a phone as a panel that slides in from the top
// of the window. The mini picker is made by the root and handed over. Both are reached through
// their interfaces (GlobePanels.h).
//
// A plain class, part of its globe screen (MapViewController); the widgets it places are
// handed in by the root (Environment), the favourites and the current place by the app
// (Places). Main thread only.
#include <QPointer>
#include <QPropertyAnimation>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/gestures/GestureEvents.h"
#include "app/globe/GlobePanels.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/ViewController.h"
#include "app/scenes/ViewRect.h"
#include "engine/HVPOIRenderer.h"
#include "platform/NotificationCenter.h"

namespace model {
class LocationResult;
}

namespace app {

class DeviceTraits;
class GlobeEngine;
class MapViewController;
class Storyboard;

// Posted by the place search on a tablet: userInfo "location" holds the picked place, a
// model::LocationResult (a location dictionary is read too).
inline constexpr char kHVFavoriteWasSelectInSearch[] = "HVFavoriteWasSelectInSearch";

class GlobePickers {
public:
    // The panel's slide in and out on a phone.
    static constexpr int kSlideMs = 250;
    // The engine data bits of the panel (all but pressure) and of the climate series (with the
    // precipitation amount, or with the days).
    static constexpr int kPanelDataType = 247;
    static constexpr int kClimateAmountDataType = 23;
    static constexpr int kClimateDaysDataType = 15;
    // The location marker: a blue dot of 8 points with a black rim.
    static constexpr int kMarkerSize = 8;

    // The widgets of the screen around the globe (any may be null).
    struct Environment {
        const Storyboard* storyboard = nullptr;  // null: no panel is made
        const DeviceTraits* traits = nullptr;    // null: a tablet
        QWidget* rootView = nullptr;             // the window's root: popover and panel lie on it
        QWidget* globeView = nullptr;            // the globe's view; the marker lies in it
        QWidget* playPauseButton = nullptr;
    };
    // The places the pickers show: the favourites (location dictionaries) and the current
    // place; the favourites' changes arrive as notifications of `center`. (Webcams come from
    // the screen's webcam client.)
    struct Places {
        std::function<QVariantList()> favorites;
        std::function<std::shared_ptr<model::LocationResult>()> cityObject;
        platform::NotificationCenter* center = nullptr;  // null: the default centre
    };

    explicit GlobePickers(MapViewController& screen);
    ~GlobePickers();
    GlobePickers(const GlobePickers&) = delete;
    GlobePickers& operator=(const GlobePickers&) = delete;

    void setEnvironment(const Environment& environment);
    // Observes "HVFavoritesUpdated", "HVCurrentFavoriteChangedNotification" and
    // "HVFavoriteWasSelectInSearch" from now on, and hands the labels to the engine.
    void setPlaces(Places places);
    // The mini picker the root made (it keeps it); null: none.
    void setPickerController(ViewController* picker);
    GlobeMiniPicker* pickerController() const;
    // The picker button, told "not selected" when the mini picker goes for lack of a layer and
    // when the point panel closes (the tool bar's picker item in the app); empty: none.
    void setPickerButton(std::function<void(bool selected)> setSelected) {
        pickerButton_ = std::move(setSelected);
    }

    // Set-up and "HVFavoritesUpdated": the favourite labels and the active one to the engine.
    void updatePois();
    // The storms' labels (none until storms are read) followed by the favourites, or the
    // favourites alone.
    std::vector<HVPOILocation> poisToDraw() const;
    // "HVCurrentFavoriteChangedNotification": the current place is the active label, and the
    // globe flies to it (zooming in from wide views). A place off the globe is told about in
    // the window; the view stays.
    void currentFavoriteDidChange();
    // "HVFavoriteWasSelectInSearch": the picked place is the active label, and the globe flies
    // to it keeping the view's size. A place off the globe is told about; the view stays.
    void searchFavoriteWasSelected(const QVariantMap& location);

    // The device's position (none hides the marker).
    void updateMyLocationIndicator(std::optional<GeoPoint> location);
    std::optional<GeoPoint> myLocation() const { return myLocation_; }
    QWidget* myLocationLayer() const { return myLocationLayer_; }
    // The marker's opacity as last drawn.
    float myLocationAlpha() const { return myLocationAlpha_; }

    // Every draw, after the frame: the mini picker, the point weather panel and the position
    // marker follow the globe.
    void pickerUpdate();
    void maxiPickerUpdate();
    void myLocationUpdate();

    // The point weather panel for a place in degrees. A point without a title (nothing)
    // differs from a webcam's empty title. Nothing happens before the screen has its play
    // button and time slider.
    void showMaxiPickerForPOITitle(const std::optional<QString>& title, double longitude,
                                   double latitude, uint64_t poiId, bool isWebcam = false);
    // Opens the panel for the centre of the view, without a title.
    void showMaxiPickerAtScreenCenter();
    // Makes and shows the panel of a storyboard identifier (on a phone, a panel of that kind
    // shown already stays; one of another kind is replaced in its place).
    void initMaxiPickerWithViewCtrl(const QString& identifier);
    // Closes the panel (also on the mirrored partner's screen).
    void dismissMaxiPickerAnimated(bool animated);
    // The user closed the panel's popover by a press outside it.
    void popoverControllerDidDismissPopover();

    // The title of the point the panel shows; nothing without one.
    std::optional<QString> currentPOITitle() const { return currentPOITitle_; }
    // The panel while shown (null otherwise), its widget and its popover (tablets).
    GlobePointPanel* maxiPickerController() const;
    ViewController* maxiPickerView() const { return maxiPicker_; }
    PopoverHost* maxiPickerPopover() const { return maxiPickerPopover_; }
    // The panel is shown on a phone, where it follows the view's centre.
    bool isMaxiPickerShownOnPhone() const;
    // Moves the shown panel to a place, forgets its location and brings it up to date.
    void setMaxiPickerCoord(GeoPoint coordinate);
    // A phone's panel slides (in or out): the running slide, null when none runs.
    QPropertyAnimation* maxiPickerSlide() const { return slide_; }

    // The rules on their own.
    // A location dictionary as a label (nothing without a name, or without a position on the
    // globe: a number each, latitude within [-90, 90], longitude as model::isOnGlobe takes it).
    static std::optional<HVPOILocation> poiLocationFromDict(const QVariantMap& dict);
    // The dictionary form of a notification's place: a model::LocationResult or a location
    // dictionary (empty for anything else, or a place without a name or a position).
    static QVariantMap locationDictFromValue(const QVariant& place);
    // The first of `places` whose "uid" is `uid`.
    static std::optional<QVariantMap> locationForUid(const QVariantList& places, uint64_t uid);

private:
    bool isTablet() const;
    GlobeEngine* dataEngine() const;
    std::optional<HVPOILocation> activePOI() const;
    void flyTo(const ViewRect& target);
    void slidePanel(int toY, std::function<void()> done);
    // Where a phone's panel slides in to.
    int phonePanelTop() const;
    void releasePanel();
    void makeMarker();

    MapViewController& screen_;
    Environment env_;
    Places places_;
    std::vector<platform::ObserverToken> observers_;
    QPointer<ViewController> picker_;
    std::function<void(bool selected)> pickerButton_;
    // The mini picker was visible at the last frame.
    bool pickerShown_ = false;
    QPointer<ViewController> maxiPicker_;
    // The storyboard identifier the shown panel was made from: its kind.
    QString maxiPickerIdentifier_;
    QPointer<PopoverHost> maxiPickerPopover_;
    QPointer<QPropertyAnimation> slide_;
    bool slidingOut_ = false;
    std::optional<QString> currentPOITitle_;
    std::optional<GeoPoint> myLocation_;
    QPointer<QWidget> myLocationLayer_;
    float myLocationAlpha_ = 0.0f;
};

}  // namespace app
