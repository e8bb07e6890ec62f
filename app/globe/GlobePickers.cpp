#include "app/globe/GlobePickers.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWidget>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/globe/GlobePointRules.h"
#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/ViewController.h"
#include "app/root/Storyboard.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"
#include "model/DataStore.h"
#include "model/LocationResult.h"
#include "platform/AlertPresenter.h"
#include "platform/UserDefaults.h"

namespace app {
namespace {

bool isOffGlobe(GeoPoint p) { return p.longitude == FLT_MAX || p.latitude == FLT_MAX; }

// The marker of the device's position: a blue dot with a black rim, faded towards the rim of
// the globe.
class LocationMarker : public QWidget {
public:
    explicit LocationMarker(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setAlpha(float alpha) {
        if (alpha == alpha_) return;
        alpha_ = alpha;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(alpha_);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::blue);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    float alpha_ = 1.0f;
};

// A chosen place that cannot be flown to: the user is told in the window, and the view stays.
void tellPlaceNotOnGlobe() {
    platform::AlertPresenter::present(localizedString("The place cannot be shown"),
                                      localizedString("Its position is not on the globe."),
                                      localizedString("Ok"));
}

// A coordinate of a location dictionary: a number, or a text that is one (as a favourite
// stored by hand may hold); nothing otherwise.
std::optional<double> coordinateOf(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

// The dictionary form of a place, or none where it lacks a name or a position.
std::optional<QVariantMap> dictOf(const model::LocationResult& location) {
    try {
        return location.asDict();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

GlobePickers::GlobePickers(MapViewController& screen) : screen_(screen) {}

GlobePickers::~GlobePickers() {
    observers_.clear();
    // The panel and its popover lie on the root view, which may outlive the globe screen.
    if (slide_) slide_->stop();
    delete maxiPickerPopover_.data();
    delete maxiPicker_.data();
    delete myLocationLayer_.data();
}

void GlobePickers::setEnvironment(const Environment& environment) {
    env_ = environment;
    makeMarker();
}

void GlobePickers::setPlaces(Places places) {
    places_ = std::move(places);
    observers_.clear();
    platform::NotificationCenter& center =
        places_.center ? *places_.center : platform::NotificationCenter::defaultCenter();
    observers_.push_back(
        center.addObserver(model::kHVFavoritesUpdated, nullptr,
                           [this](const platform::Notification&) { updatePois(); }));
    observers_.push_back(
        center.addObserver(model::kHVCurrentFavoriteChangedNotification, nullptr,
                           [this](const platform::Notification&) { currentFavoriteDidChange(); }));
    observers_.push_back(center.addObserver(
        kHVFavoriteWasSelectInSearch, nullptr, [this](const platform::Notification& n) {
            searchFavoriteWasSelected(
                locationDictFromValue(n.userInfo.value(QStringLiteral("location"))));
        }));
    updatePois();
}

void GlobePickers::setPickerController(ViewController* picker) { picker_ = picker; }

GlobeMiniPicker* GlobePickers::pickerController() const {
    return picker_ ? dynamic_cast<GlobeMiniPicker*>(picker_.data()) : nullptr;
}

GlobePointPanel* GlobePickers::maxiPickerController() const {
    return maxiPicker_ ? dynamic_cast<GlobePointPanel*>(maxiPicker_.data()) : nullptr;
}

bool GlobePickers::isTablet() const { return !env_.traits || env_.traits->isTablet(); }

GlobeEngine* GlobePickers::dataEngine() const {
    MapViewController* partner = screen_.mirrored();
    return partner && partner->earthController() ? partner->earthController()
                                                 : screen_.earthController();
}

// MARK: favourite labels

std::optional<HVPOILocation> GlobePickers::poiLocationFromDict(const QVariantMap& dict) {
    const QVariant name = dict.value(QString::fromLatin1(kHVPOINameKey));
    const QVariant longitude = dict.value(QString::fromLatin1(kHVPOILongitudeKey));
    const QVariant latitude = dict.value(QString::fromLatin1(kHVPOILatitudeKey));
    if (!name.isValid()) return std::nullopt;
    // A label off the globe (a favourite kept by an earlier build from a bad answer) would sit
    // past the pole or at 0, 0: it is not drawn.
    const std::optional<double> east = coordinateOf(longitude), north = coordinateOf(latitude);
    if (!east || !north || !model::isOnGlobe(*north, *east)) return std::nullopt;
    HVPOILocation poi;
    poi.name = name.toString().toStdString();
    poi.longitude = *east;
    poi.latitude = *north;
    poi.uid = dict.value(QString::fromLatin1(kHVPOIUidKey)).toLongLong();
    return poi;
}

QVariantMap GlobePickers::locationDictFromValue(const QVariant& place) {
    // The search posts the record itself; its toMap() would be empty.
    if (place.metaType() == QMetaType::fromType<model::LocationResult>())
        return dictOf(place.value<model::LocationResult>()).value_or(QVariantMap());
    return place.toMap();
}

std::optional<QVariantMap> GlobePickers::locationForUid(const QVariantList& places, uint64_t uid) {
    for (const QVariant& place : places) {
        const QVariantMap dict = place.toMap();
        const QVariant value = dict.value(QString::fromLatin1(kHVPOIUidKey));
        // The uid's integer value, as stored (a number or its text).
        if (value.isValid() && uint64_t(value.toLongLong()) == uid) return dict;
    }
    return std::nullopt;
}

std::vector<HVPOILocation> GlobePickers::poisToDraw() const {
    std::vector<HVPOILocation> pois;
    if (!places_.favorites) return pois;
    for (const QVariant& favourite : places_.favorites())
        if (std::optional<HVPOILocation> poi = poiLocationFromDict(favourite.toMap()))
            pois.push_back(std::move(*poi));
    return pois;
}

std::optional<HVPOILocation> GlobePickers::activePOI() const {
    const std::shared_ptr<model::LocationResult> city =
        places_.cityObject ? places_.cityObject() : nullptr;
    if (!city) return std::nullopt;
    const std::optional<QVariantMap> dict = dictOf(*city);
    return dict ? poiLocationFromDict(*dict) : std::nullopt;
}

void GlobePickers::updatePois() {
    GlobeEngine* engine = screen_.earthController();
    HVPOIRenderer* labels = engine ? engine->uiPOIRenderer() : nullptr;
    if (!labels || !places_.favorites) return;
    labels->setPOIsToDraw(poisToDraw(), activePOI());
}

void GlobePickers::flyTo(const ViewRect& target) {
    if (target.isFinite()) screen_.startAnimationToViewRect(target);
}

void GlobePickers::currentFavoriteDidChange() {
    const std::shared_ptr<model::LocationResult> city =
        places_.cityObject ? places_.cityObject() : nullptr;
    if (!city) return;
    if (!model::isOnGlobe(*city)) {
        // No label is the current place's, nor is the one marked before.
        updatePois();
        tellPlaceNotOnGlobe();
        return;
    }
    GlobeEngine* engine = screen_.earthController();
    if (HVPOIRenderer* labels = engine ? engine->uiPOIRenderer() : nullptr)
        labels->setActivePOI(activePOI());
    flyTo(currentLocationViewRect(screen_.camera().viewRectGeoCoords(), screen_.currentScale(),
                                  float(*city->longitude()), float(*city->latitude())));
}

void GlobePickers::searchFavoriteWasSelected(const QVariantMap& location) {
    const std::optional<HVPOILocation> poi = poiLocationFromDict(location);
    if (!poi) {
        // A place without a name is no place; one with a name is told about.
        if (location.contains(QString::fromLatin1(kHVPOINameKey))) tellPlaceNotOnGlobe();
        return;
    }
    GlobeEngine* engine = screen_.earthController();
    if (HVPOIRenderer* labels = engine ? engine->uiPOIRenderer() : nullptr)
        labels->setActivePOI(poi);
    flyTo(viewRectCenteredOn(screen_.camera().viewRectGeoCoords(), float(poi->longitude),
                             float(poi->latitude)));
}

// MARK: the location marker

void GlobePickers::makeMarker() {
    if (myLocationLayer_ || !env_.globeView) return;
    auto* marker = new LocationMarker(env_.globeView);
    marker->setObjectName(QStringLiteral("myLocationLayer"));
    marker->resize(kMarkerSize, kMarkerSize);
    marker->hide();
    myLocationLayer_ = marker;
}

void GlobePickers::updateMyLocationIndicator(std::optional<GeoPoint> location) {
    myLocation_ = location;
}

void GlobePickers::myLocationUpdate() {
    auto* marker = static_cast<LocationMarker*>(myLocationLayer_.data());
    if (!marker) return;
    if (!myLocation_) {
        marker->hide();
        return;
    }
    ViewPoint at;
    float z = 0.0f;
    screen_.isGeoCoordinateOnScreen(*myLocation_, &at, &z);
    marker->move(int(std::lround(at.x - kMarkerSize / 2.0)),
                 int(std::lround(at.y - kMarkerSize / 2.0)));
    myLocationAlpha_ = depthAlpha(z);
    marker->setAlpha(myLocationAlpha_);
    if (marker->isHidden()) {
        marker->show();
        marker->raise();
    }
}

// MARK: the mini picker

void GlobePickers::pickerUpdate() {
    GlobeMiniPicker* picker = pickerController();
    if (!picker || !picker->isPickerVisible()) {
        // Gone since the last frame without the button's doing (dropped over space): the
        // button hears it here, as nothing else tells it.
        if (std::exchange(pickerShown_, false) && pickerButton_) pickerButton_(false);
        return;
    }
    pickerShown_ = true;
    if (!picker->pickerUpdate() && pickerButton_) pickerButton_(false);
}

// MARK: the point weather panel

void GlobePickers::showMaxiPickerForPOITitle(const std::optional<QString>& title, double longitude,
                                             double latitude, uint64_t poiId, bool isWebcam) {
    if (!env_.playPauseButton || !screen_.timeSlider()) return;
    const GeoPoint place{float(longitude), float(latitude)};
    ViewPoint at;
    screen_.isGeoCoordinateOnScreen(place, &at);

    const bool climate = screen_.layerSwitches().isClimateViewEnabled();
    initMaxiPickerWithViewCtrl(QString::fromLatin1(isWebcam  ? kWebCamMaxiPicker
                                                   : climate ? kClimateMaxiPicker
                                                             : kMaxiPicker));
    GlobePointPanel* panel = maxiPickerController();
    if (!panel) return;
    screen_.centerOnCoordinateLong(place.longitude, place.latitude, 0.0f);

    maxiPicker_->update();
    currentPOITitle_ = title;
    panel->setLocation(nullptr);
    if (!isWebcam && poiId != 0) {
        QVariantList places = places_.favorites ? places_.favorites() : QVariantList();
        if (const std::shared_ptr<model::LocationResult> city =
                places_.cityObject ? places_.cityObject() : nullptr)
            if (const std::optional<QVariantMap> dict = dictOf(*city)) places.append(*dict);
        if (const std::optional<QVariantMap> found = locationForUid(places, poiId))
            panel->setLocation(std::make_shared<model::LocationResult>(*found));
    }
    panel->setCoord(place);
    panel->setScreenCoordinate(at);
    panel->setWebCamId(isWebcam ? poiId : 0);
}

void GlobePickers::showMaxiPickerAtScreenCenter() {
    const ViewRect view = screen_.camera().viewRectGeoCoords();
    if (!view.isFinite()) return;
    showMaxiPickerForPOITitle(QString(""), view.centerX(), view.centerY(), 0);
}

void GlobePickers::initMaxiPickerWithViewCtrl(const QString& identifier) {
    if (!env_.storyboard || !env_.rootView) return;
    if (isTablet()) {
        // A new panel replaces the shown one and its popover.
        releasePanel();
        std::unique_ptr<ViewController> made =
            env_.storyboard->instantiateViewControllerWithIdentifier(identifier);
        auto* panel = dynamic_cast<GlobePointPanel*>(made.get());
        if (!panel) return;
        ViewController* view = made.get();
        view->setMapViewController(&screen_);
        auto* popover = new PopoverHost(env_.rootView);
        panel->setMaxiPickerPopover(popover);
        panel->setGlobeView(env_.globeView);
        const QSize content = view->preferredContentSize();
        auto* stack = new NavigationStack;
        // The popover's translucent chrome shows through below the black bar.
        stack->setAutoFillBackground(false);
        stack->pushViewController(std::move(made));
        popover->setContentViewController(stack);
        popover->setPopoverContentSize(content +
                                       QSize(0, stack->navigationBar()->sizeHint().height()));
        popover->setUseCustomBackground(true);
        popover->setPassthroughViews({env_.playPauseButton, screen_.timeSlider(), env_.globeView});
        QObject::connect(popover, &PopoverHost::popoverDidDismissByUser, popover,
                         [this] { popoverControllerDidDismissPopover(); });
        maxiPicker_ = view;
        maxiPickerPopover_ = popover;
        maxiPickerIdentifier_ = identifier;
        return;
    }

    std::optional<int> startY;
    if (maxiPicker_) {
        if (identifier == maxiPickerIdentifier_) {
            // Opened again while it slides out: it slides back in and stays.
            if (slide_ && slidingOut_) slidePanel(phonePanelTop(), nullptr);
            return;
        }
        // Another kind: each draws only its own data (a webcam's picture in a point panel, a
        // point's weather under a webcam's title), so the shown panel gives way to one of the
        // kind asked for, in its place.
        startY = maxiPicker_->y();
        releasePanel();
    }
    std::unique_ptr<ViewController> made =
        env_.storyboard->instantiateViewControllerWithIdentifier(identifier);
    auto* panel = dynamic_cast<GlobePointPanel*>(made.get());
    if (!panel) return;
    ViewController* view = made.release();
    view->setMapViewController(&screen_);
    view->setParent(env_.rootView);
    view->resize(view->preferredContentSize());
    const int x = int(std::lround(env_.rootView->width() / 2.0)) - view->width() / 2;
    view->move(x, startY.value_or(-view->height()));
    auto* shadow = new QGraphicsDropShadowEffect(view);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(10);
    // Down onto the globe: the panel lies under the top bar, whose lower edge (the place's
    // second line) a shadow cast upwards would darken.
    shadow->setOffset(0, 10);
    view->setGraphicsEffect(shadow);
    panel->setGlobeView(env_.globeView);
    view->show();
    view->raise();
    maxiPicker_ = view;
    maxiPickerIdentifier_ = identifier;
    slidePanel(phonePanelTop(), nullptr);
}

int GlobePickers::phonePanelTop() const {
    // Under the top bar, whose place and weather stay in sight (the whole height in full-screen
    // mode, where the bar is away).
    return int(std::lround(screen_.topBorderHeight()));
}

void GlobePickers::slidePanel(int toY, std::function<void()> done) {
    if (slide_) {
        slide_->stop();
        slide_->deleteLater();
    }
    QWidget* view = maxiPicker_;
    if (!view) return;
    auto* slide = new QPropertyAnimation(view, "pos", view);
    slide->setDuration(kSlideMs);
    slide->setStartValue(view->pos());
    slide->setEndValue(QPoint(view->x(), toY));
    slidingOut_ = toY < 0;
    QObject::connect(slide, &QAbstractAnimation::finished, view, [this, slide, done] {
        if (slide_ != slide) return;
        slide_ = nullptr;
        slidingOut_ = false;
        slide->deleteLater();
        if (done) done();
    });
    slide_ = slide;
    slide->start();
}

void GlobePickers::releasePanel() {
    if (slide_) {
        slide_->stop();
        slide_->deleteLater();
        slide_ = nullptr;
        slidingOut_ = false;
    }
    // Deleted later: the request may come from a button inside the panel.
    if (maxiPickerPopover_) {
        maxiPickerPopover_->dismissPopover();
        maxiPickerPopover_->deleteLater();
    } else if (maxiPicker_) {
        maxiPicker_->hide();
        maxiPicker_->deleteLater();
    }
    maxiPickerPopover_ = nullptr;
    maxiPicker_ = nullptr;
}

void GlobePickers::dismissMaxiPickerAnimated(bool animated) {
    if (isTablet()) {
        // The panel goes whether or not its popover shows (its point may lie behind the globe).
        if (maxiPicker_ || maxiPickerPopover_) {
            releasePanel();
            currentPOITitle_.reset();
            if (pickerButton_) pickerButton_(false);
        }
    } else if (maxiPicker_ && !(slide_ && slidingOut_)) {
        slidePanel(-maxiPicker_->height(), [this] { releasePanel(); });
    }
    currentPOITitle_.reset();
    screen_.forwardToMirrored([animated](MapViewController& partner) {
        partner.pickers().dismissMaxiPickerAnimated(animated);
    });
}

void GlobePickers::popoverControllerDidDismissPopover() {
    currentPOITitle_.reset();
    if (maxiPickerPopover_) maxiPickerPopover_->deleteLater();
    maxiPickerPopover_ = nullptr;
    maxiPicker_ = nullptr;
}

bool GlobePickers::isMaxiPickerShownOnPhone() const { return !isTablet() && maxiPicker_; }

void GlobePickers::setMaxiPickerCoord(GeoPoint coordinate) {
    GlobePointPanel* panel = maxiPickerController();
    if (!panel) return;
    panel->setCoord(coordinate);
    panel->setLocation(nullptr);
    maxiPickerUpdate();
}

void GlobePickers::maxiPickerUpdate() {
    GlobePointPanel* panel = maxiPickerController();
    if (!panel) return;
    const GeoPoint coord = panel->coord();
    if (isOffGlobe(coord)) {
        dismissMaxiPickerAnimated(true);
        return;
    }
    ViewPoint at;
    float z = 0.0f;
    screen_.isGeoCoordinateOnScreen(coord, &at, &z);
    GlobeEngine* engine = dataEngine();
    if (!engine) return;
    if (!(z > 0.0f)) {
        // Behind the globe: the popover goes, the panel stays and comes back with its point.
        if (maxiPickerPopover_) maxiPickerPopover_->dismissPopover();
        return;
    }
    panel->setScreenCoordinate({std::round(at.x), std::round(at.y)});
    if (const uint64_t webcam = panel->webCamId()) {
        std::optional<WebCamPreview> preview = screen_.webCams().webCamPreviewForId(webcam);
        if (!preview) {
            dismissMaxiPickerAnimated(true);
            return;
        }
        panel->setData(std::move(*preview));
    } else if (engine->isClimateViewEnabled()) {
        static const QString climateDataTypeKey = QString::fromLatin1(mapkeys::kClimateDataType);
        const int type = screen_.defaults().integerForKey(climateDataTypeKey) == 1
                             ? kClimateAmountDataType
                             : kClimateDaysDataType;
        panel->setData(engine->dataSeriesAtCoord(coord.longitude, coord.latitude, type));
    } else {
        panel->setData(engine->dataAtCoord(coord.longitude, coord.latitude, kPanelDataType));
    }
}

}  // namespace app
