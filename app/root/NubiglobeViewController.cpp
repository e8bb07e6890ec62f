#include "app/root/NubiglobeViewController.h"

#include <QChildEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/globe/GlobePanels.h"
#include "app/mirroring/MirrorWindow.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/Presenter.h"
#include "app/presentation/ViewController.h"
#include "app/root/RootAnimator.h"
#include "app/root/RootBar.h"
#include "app/root/RootKeys.h"
#include "app/root/RootScreens.h"
#include "app/root/SettingsPresentation.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviScene.h"
#include "app/slider/HVSlider.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"
#include "app/traits/WindowTraitsWatcher.h"
#include "model/HVCompoundSymbol.h"
#include "model/HVLocationManager.h"
#include "model/LocationResult.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "services/WeatherRecords.h"
#include "services/WeatherService.h"

namespace app {
namespace {

constexpr int kSymbolSize = 36;
constexpr int kPlayGlyphSize = 22;

QLabel* makeLabel(QWidget* parent, int pixelSize, bool bold) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

// The root's own globe screen. The camera passes a centring on to the mirrored partner
// itself; the position marker goes to both.
class NubiglobeViewController::MapRootGlobe : public RootGlobe {
public:
    explicit MapRootGlobe(MapViewController& map) : map_(map) {}
    void centerOnCoordinate(const std::optional<model::LocationCoordinate2D>& coordinate,
                            float partOfMaxScale) override {
        map_.centerOnCoordinate(coordinate, partOfMaxScale);
    }
    void updateMyLocationIndicator(const std::optional<QGeoPositionInfo>& location) override {
        std::optional<GeoPoint> point;
        if (location && location->coordinate().isValid())
            point = GeoPoint{float(location->coordinate().longitude()),
                             float(location->coordinate().latitude())};
        map_.forwardToMirrored([&](MapViewController& partner) {
            partner.pickers().updateMyLocationIndicator(point);
        });
        map_.pickers().updateMyLocationIndicator(point);
    }
    void setScene(const PluviScene& scene) override { map_.layerSwitches().setScene(scene); }
    void dismissMaxiPickerAnimated(bool animated) override {
        map_.pickers().dismissMaxiPickerAnimated(animated);
    }

private:
    MapViewController& map_;
};

NubiglobeViewController::NubiglobeViewController(Environment environment, QWidget* parent)
    : QWidget(parent),
      defaults_(environment.defaults ? *environment.defaults
                                     : platform::UserDefaults::standardUserDefaults()),
      storyboard_(environment.storyboard),
      traits_(environment.traits ? environment.traits
                                 : new DeviceTraits(DeviceIdiom::Tablet, this)),
      center_(environment.center ? *environment.center
                                 : platform::NotificationCenter::defaultCenter()),
      cityObject_(std::move(environment.cityObject)),
      ws_(std::move(environment.weatherService)),
      currentLocation_(std::move(environment.currentLocation)),
      mapView_(new GlobeView(defaults_, this)),
      ownGlobe_(environment.globe ? nullptr
                                  : std::make_unique<MapRootGlobe>(mapView_->mapViewController())),
      focus_(environment.globe ? *environment.globe : *ownGlobe_, defaults_),
      topBar_(new RootBar(this)),
      bottomBar_(new RootBar(this)),
      bottomRow_(new QHBoxLayout(bottomBar_)),
      slider_(new HVSlider(bottomBar_)),
      playPauseButton_(new QToolButton(bottomBar_)),
      timestamp_(new QLabel(bottomBar_)),
      fpsLabel_(new QLabel(bottomBar_)),
      trafficLabel_(new QLabel(bottomBar_)),
      locationName_(makeLabel(topBar_, 15, true)),
      locationRegion_(makeLabel(topBar_, 12, false)),
      locationTT_(makeLabel(topBar_, 20, false)),
      locationSymbol_(new QLabel(topBar_)),
      connectionIssueButton_(new QToolButton(topBar_)),
      layerContainerView_(new QWidget(this)),
      presenter_(new Presenter(this, *traits_)),
      traitsWatcher_(nullptr),
      secondScreenOverlay_(new QWidget(this)) {
    setWindowTitle(QStringLiteral("nubiglobe"));
    after_ = environment.after ? std::move(environment.after)
                               : [](double seconds, std::function<void()> work) {
                                     platform::dispatchMainAfter(seconds, std::move(work));
                                 };
    animator_ = new RootAnimator(this);
    setUpActions(environment);
    installRootKeys(*this);
    mapView_->setTraits(traits_);
    // Day names in full on a tablet's long bar, short on a phone's.
    SliderScaleFormats formats;
    formats.longDayNames = traits_->isTablet();
    slider_->annotationsView()->setFormats(formats);
    mapView_->setStreamingFactory(environment.streamingFactory);
    mapView_->setWebCamDirectory(environment.webCamDirectory);
    setUpSharing(environment);

    // The device's globe dims while the second screen shows it.
    secondScreenOverlay_->setAutoFillBackground(true);
    QPalette dim = secondScreenOverlay_->palette();
    dim.setColor(QPalette::Window, QColor(0, 0, 0, 160));
    secondScreenOverlay_->setPalette(dim);
    secondScreenOverlay_->hide();
    ExternalScreenMirroring::Environment mirroring;
    mirroring.defaults = &defaults_;
    if (!environment.screens) ownScreens_ = std::make_unique<QtScreenProvider>();
    mirroring.screens = environment.screens ? environment.screens : ownScreens_.get();
    mirroring.machine = environment.machine;
    mirroring.makeDisplay = environment.makeMirrorDisplay;
    if (!mirroring.makeDisplay)
        mirroring.makeDisplay = [this, streaming = environment.streamingFactory,
                                 webCams = environment.webCamDirectory] {
            auto display = std::make_unique<MirrorWindow>(defaults_, streaming, storyboard_);
            display->mapView()->setWebCamDirectory(webCams);
            return display;
        };
    mirroring.setOverlayVisible = [this](bool visible) {
        secondScreenOverlay_->setVisible(visible);
    };
    mirroring.dismissQuickSettings = [this] { app::dismissQuickSettings(*presenter_); };
    mirroring.after = after_;
    mirroring_ =
        std::make_unique<ExternalScreenMirroring>(mapViewController(), std::move(mirroring));
    viewDidLoad();
    // After the children: the first reading of the window already reaches them.
    traitsWatcher_ = new WindowTraitsWatcher(this, *traits_);
}

NubiglobeViewController::~NubiglobeViewController() {
    // The second screen's globe goes while the device's is there to unlink from.
    mirroring_.reset();
    observers_.clear();
    // The screens go before the globe screen they are wired to.
    QList<QPointer<ViewController>> screens;
    for (ViewController* screen : findChildren<ViewController*>()) screens.append(screen);
    for (const QPointer<ViewController>& screen : screens) delete screen.data();
}

NubiglobeViewController* NubiglobeViewController::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* root = qobject_cast<NubiglobeViewController*>(const_cast<QWidget*>(w)))
            return root;
    return nullptr;
}

int NubiglobeViewController::supportedInterfaceOrientations() const {
    return traits_->isTablet() ? kOrientationMaskAll : kOrientationMaskAllButUpsideDown;
}

void NubiglobeViewController::viewDidLoad() {
    // The bottom bar: play button, time slider, benchmark labels, time stamp.
    playPauseButton_->setCheckable(true);
    playPauseButton_->setAutoRaise(true);
    setPlaying(false);
    timestamp_->setMinimumWidth(160);
    timestamp_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fpsLabel_->hide();
    trafficLabel_->hide();
    bottomRow_->setContentsMargins(6, 2, 10, 2);
    bottomRow_->addWidget(playPauseButton_);
    bottomRow_->addWidget(slider_, 1);
    bottomRow_->addWidget(fpsLabel_);
    bottomRow_->addWidget(trafficLabel_);
    // A phone's bar has no room for the date: it stands over the globe, above the bar.
    if (traits_->isPhone()) {
        timestamp_->setParent(this);
        timestamp_->setMinimumWidth(0);
        timestamp_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Only text over what lies under it: presses reach the globe and the panels.
        timestamp_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = timestamp_->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        timestamp_->setPalette(palette);
    } else {
        bottomRow_->addWidget(timestamp_);
    }
    buildTopBar();
    for (QWidget* bar : {topBar_, bottomBar_}) bar->installEventFilter(this);

    buildContainers();
    connectLayoutButtons();

    // The globe screen gets the slider and the labels.
    MapViewController& map = mapViewController();
    map.setTimeSlider(slider_);
    map.setLabels(timestamp_, fpsLabel_, trafficLabel_, nullptr);
    stormReader_ = std::make_shared<HVStormReader>();
    map.storms().setStormReader(stormReader_);
    stormReader_->setEvents(map.storms().eventDelegate());
    connect(playPauseButton_, &QToolButton::clicked, this, [this] { btnPlayPauseWasPressed(); });
    connect(slider_, &HVSlider::valueChanged, this, [this] { sliderDidChange(); });

    // The children, by the identifiers the storyboard knows them by.
    layerViewController_ = addChild(QString::fromLatin1(kLayerViewController), layerContainerView_);
    if (auto* panel = dynamic_cast<LayerPanel*>(layerViewController_.data()))
        panel->setDelegate(this);
    // The scene container: the tool bar first, then the scene panel.
    settingsBarViewController_ =
        addChild(QString::fromLatin1(kSettingsBarViewController), sceneContainerView_);
    if (SettingsBarPanel* bar = settingsBar()) {
        bar->setDelegate(this);
        bar->setMapViewController(&mapViewController());
    }
    sceneViewController_ = addChild(QString::fromLatin1(kSceneViewController), sceneContainerView_);
    linkScenePanel(sceneViewController_, this, mapViewController());
    // A tablet's tool bar takes the length it asks for; a phone's strip, or a bar that asks
    // for none (it scrolls), is shared half and half.
    if (settingsBarViewController_) {
        const bool ownLength =
            traits_->isTablet() && settingsBarViewController_->sizeHint().isValid();
        sceneColumn_->setStretchFactor(settingsBarViewController_, ownLength ? 0 : 1);
    }
    if (sceneViewController_) sceneColumn_->setStretchFactor(sceneViewController_, 1);
    mapViewController().setParentController(this);
    connectionScreen_ = addChild(QString::fromLatin1(kConnectionScreenViewController), this);
    connectionStatus_ = dynamic_cast<ConnectionStatusDisplay*>(connectionScreen_.data());
    setUpPickers();

    // The children hear when the globe screen's engine exists and when it drew a frame.
    connect(mapView_, &GlobeView::engineCreated, this,
            [this] { forEachChild([](ViewController& child) { child.mapViewDidLoad(); }); });
    connect(mapView_, &GlobeView::frameDrawn, this, [this] { mapViewDidUpdate(); });
    // The children turn first, then the root lays its items out around them.
    connect(traits_, &DeviceTraits::willRotateToInterfaceOrientation, this, [this](int to) {
        forEachChild(
            [to](ViewController& child) { child.willRotateToInterfaceOrientation(to, 0); });
        willRotateToInterfaceOrientation(to);
    });
    connect(traits_, &DeviceTraits::didRotateFromInterfaceOrientation, this, [this](int from) {
        forEachChild(
            [from](ViewController& child) { child.didRotateFromInterfaceOrientation(from); });
        didRotateFromInterfaceOrientation(from);
    });

    // Stacked once, over the globe: the containers, their arrows, the webcam button, the bars,
    // the phone's date, the full-screen button, then the connection screen in front of all of
    // them. Popovers come later, above.
    for (QWidget* item :
         {sceneContainerView_, layerContainerView_, static_cast<QWidget*>(btnShowSceneView_),
          static_cast<QWidget*>(btnShowLayerView_), static_cast<QWidget*>(webcamTravelButton_),
          topBar_, bottomBar_, static_cast<QWidget*>(timestamp_),
          static_cast<QWidget*>(fullscreenButton_)})
        if (item->parentWidget() == this) item->raise();
    if (connectionScreen_) connectionScreen_->raise();
    // Over the globe and its panels, under the containers and the bars.
    secondScreenOverlay_->stackUnder(sceneContainerView_);

    setInfoForLocation(cityObject_ ? cityObject_() : nullptr);
    observeNotifications();
    layoutBars();
}

void NubiglobeViewController::buildTopBar() {
    // The location panel at the left: clock, name over region, symbol, temperature; the
    // connection-issue button at the right.
    // Of a fixed height: what shows in it (the issue button comes and goes) never moves the
    // globe's border.
    topBar_->setFixedHeight(kTopBarHeight);
    auto* row = new QHBoxLayout(topBar_);
    row->setContentsMargins(8, 2, 10, 2);
    row->setSpacing(8);
    if (storyboard_) {
        std::unique_ptr<QWidget> clock =
            storyboard_->instantiateViewWithClassName(QString::fromLatin1(kHVClock));
        timeZoneClock_ = dynamic_cast<TimeZoneClock*>(clock.get());
        if (clock) {
            clock_ = clock.release();
            clock_->setParent(topBar_);
            row->addWidget(clock_);
        }
    }
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(locationName_);
    names->addWidget(locationRegion_);
    row->addLayout(names);
    // Aligned: its fixed size must not cap the bar's height.
    locationSymbol_->setFixedSize(kSymbolSize, kSymbolSize);
    row->addWidget(locationSymbol_, 0, Qt::AlignVCenter);
    row->addWidget(locationTT_);
    row->addStretch(1);
    addTopBarButtons(row);
    connectionIssueButton_->setAutoRaise(true);
    connectionIssueButton_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    connectionIssueButton_->setToolTip(localizedString("Network Connection Issue"));
    connectionIssueButton_->hide();  // until the globe screen reports issues
    fullscreenBarButton_ = new QToolButton(topBar_);
    fullscreenBarButton_->setAutoRaise(true);
    // A light glyph: the platform's title bar icon is dark, unseen on the dark bar.
    fullscreenBarButton_->setIcon(
        barGlyphIcon(BarGlyph::EnterFullScreen, fullscreenBarButton_->iconSize().width()));
    fullscreenBarButton_->setToolTip(localizedString("Full Screen"));
    connect(fullscreenBarButton_, &QToolButton::clicked, this,
            [this] { btnFullscreenWasPressed(); });
    row->addWidget(fullscreenBarButton_);
    connect(connectionIssueButton_, &QToolButton::clicked, this,
            [this] { btnConnectionIssuesWasPressed(); });
    row->addWidget(connectionIssueButton_);
}

void NubiglobeViewController::setUpPickers() {
    GlobePickers& pickers = mapViewController().pickers();
    GlobePickers::Environment environment;
    environment.storyboard = storyboard_;
    environment.traits = traits_;
    environment.rootView = this;
    environment.globeView = mapView_;
    environment.playPauseButton = playPauseButton_;
    pickers.setEnvironment(environment);
    // The globe's picker button is the tool bar's picker item, which stands for the mini
    // picker: it goes unselected unless the picker stays in (closing the point panel leaves
    // the mini picker where it is).
    pickers.setPickerButton([this](bool selected) {
        const GlobeMiniPicker* picker = mapViewController().pickers().pickerController();
        const bool stays = picker && picker->isPickerVisible() && picker->isPickerOnScreen();
        if (SettingsBarPanel* bar = settingsBar()) bar->setPickerItemSelected(selected || stays);
    });
    // The mini picker lives as long as the root; the tool bar shows it in the globe view.
    if (!storyboard_) return;
    std::unique_ptr<ViewController> picker = storyboard_->instantiateViewControllerWithIdentifier(
        QString::fromLatin1(kNGPickerController));
    if (!picker) return;
    picker->setMapViewController(&mapViewController());
    picker->setParent(this);
    picker->hide();
    pickers.setPickerController(picker.release());
}

ViewController* NubiglobeViewController::addChild(const QString& identifier, QWidget* place) {
    if (!storyboard_) return nullptr;
    std::unique_ptr<ViewController> child =
        storyboard_->instantiateViewControllerWithIdentifier(identifier);
    if (!child) return nullptr;
    child->setMapViewController(&mapViewController());
    ViewController* c = child.release();
    if (place->layout())
        place->layout()->addWidget(c);
    else
        c->setParent(place);
    children_.append(c);
    return c;
}

void NubiglobeViewController::forEachChild(const std::function<void(ViewController&)>& action) {
    // A copy: a child may go while it is told.
    const QList<QPointer<ViewController>> children = children_;
    for (const QPointer<ViewController>& child : children)
        if (child) action(*child);
}

ViewController* NubiglobeViewController::childViewController(const QString& identifier) const {
    for (const QPointer<ViewController>& child : children_)
        if (child && child->identifier() == identifier) return child;
    return nullptr;
}

void NubiglobeViewController::observeNotifications() {
    const auto observe = [this](const char* name, void (NubiglobeViewController::*handler)()) {
        observers_.push_back(center_.addObserver(
            name, nullptr, [this, handler](const platform::Notification&) { (this->*handler)(); }));
    };
    observe(services::kHVPluviContentDidMergeNotification, &NubiglobeViewController::pluviUpdated);
    // The fix the news carries: asking the manager again would start it anew after a failure,
    // and without a position source it fails at once, over and over.
    observers_.push_back(center_.addObserver(
        model::kHVLocationManagerDidUpdateLocation, nullptr,
        [this](const platform::Notification& notification) {
            const QVariant fix = notification.userInfo.value(model::kNewLocationKey);
            locationChanged(fix.canConvert<QGeoPositionInfo>()
                                ? std::optional<QGeoPositionInfo>(fix.value<QGeoPositionInfo>())
                                : std::nullopt);
        }));
    observe(services::kHVUserDefaultsDidChangeNotification,
            &NubiglobeViewController::settingsChanged);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        applicationDidBecomeActive();
                    else
                        applicationWillResignActive();
                });
}

// MARK: life cycle

void NubiglobeViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    mirroring_->setObservingScreens(true);
    // At every appearance: a screen attached while the window was away was not heard.
    mirroring_->scheduleSetupOutputScreen();
    if (event->spontaneous()) return;  // a window coming back from the task bar
    viewWillAppear();
    // After the show: the children are on screen when they hear it.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) viewDidAppear();
    });
}

void NubiglobeViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    mirroring_->setObservingScreens(false);
    if (!event->spontaneous()) viewWillDisappear();
}

void NubiglobeViewController::viewWillAppear() {
    layoutScreenItems();
    forEachChild([](ViewController& child) { child.viewWillAppear(); });
}

void NubiglobeViewController::viewDidAppear() {
    focus_.viewDidAppear();
    forEachChild([](ViewController& child) { child.viewDidAppear(); });
}

void NubiglobeViewController::viewWillDisappear() {
    focus_.viewWillDisappear();
    forEachChild([](ViewController& child) { child.viewWillDisappear(); });
}

// MARK: notifications and the location panel

void NubiglobeViewController::pluviUpdated() {
    setInfoForLocation(cityObject_ ? cityObject_() : nullptr);
}
void NubiglobeViewController::applicationDidBecomeActive() { pluviUpdated(); }
void NubiglobeViewController::settingsChanged() { pluviUpdated(); }

void NubiglobeViewController::locationChanged(const std::optional<QGeoPositionInfo>& location) {
    focus_.locationChanged(location);
    locate_->news(location && location->coordinate().isValid(),
                  !model::HVLocationManager::locationServicesEnabled());
}

void NubiglobeViewController::setInfoForLocation(
    const std::shared_ptr<model::LocationResult>& location) {
    focus_.noteShownLocation(location);
    locationPanel_ = locationPanelContent(location.get(), ws_.get());
    showLocationPanel();
    scheduleObservationRetry(location.get());
}

void NubiglobeViewController::scheduleObservationRetry(const model::LocationResult* location) {
    const std::optional<int64_t> uid = location ? location->uid() : std::nullopt;
    if (uid != observationUid_) {
        // Another place: its own waits from the first.
        observationUid_ = uid;
        observationRetries_ = 0;
        stopObservationRetry();
    }
    if (!locationPanel_.observationDue) {
        observationRetries_ = 0;
        stopObservationRetry();
        return;
    }
    // A refresh for another reason (a merge of another place) leaves the wait running, so
    // that the waits still grow.
    if (observationWait_) return;
    observationWait_ = observationRetryDelaySeconds(observationRetries_);
    after_(*observationWait_,
           [self = QPointer<NubiglobeViewController>(this), wait = ++observationWaits_] {
               if (!self || !self->observationWait_ || self->observationWaits_ != wait) return;
               self->observationWait_.reset();
               ++self->observationRetries_;
               self->pluviUpdated();
           });
}

void NubiglobeViewController::stopObservationRetry() {
    observationWait_.reset();
    ++observationWaits_;
}

std::optional<double> NubiglobeViewController::observationRetrySeconds() const {
    return observationWait_;
}

void NubiglobeViewController::showLocationPanel() {
    const LocationPanelContent& panel = locationPanel_;
    locationName_->setText(panel.name);
    locationRegion_->setText(panel.region);
    if (timeZoneClock_) timeZoneClock_->setTimeZone(panel.timeZone, true);
    const std::optional<LocationPanelObservation>& obs = panel.observation;
    QPixmap symbol;
    if (obs && obs->symbol) {
        model::HVCompoundSymbol composer;
        composer.setUseCache(true);
        QImage image =
            composer.symbolForCode(*obs->symbol, QSizeF(locationSymbol_->size()), obs->date);
        image.setDevicePixelRatio(composer.winscale());
        symbol = QPixmap::fromImage(std::move(image));
    }
    locationSymbol_->setPixmap(symbol);
    locationTT_->setText(obs ? obs->temperature : QString());
}

void NubiglobeViewController::setSceneForDeferredRendering(
    std::shared_ptr<const PluviScene> scene) {
    focus_.setSceneForDeferredRendering(std::move(scene));
}

// MARK: frames

void NubiglobeViewController::mapViewDidUpdate() {
    const MapViewController& map = mapViewController();
    if (connectionStatus_) connectionStatus_->setConnectionStatus(map.connectionScreenStatus());
    const bool issues = !map.isConnectionIssueButtonHidden();
    if (connectionIssueButton_->isVisibleTo(this) != issues)
        connectionIssueButton_->setVisible(issues);
    forEachChild([](ViewController& child) { child.mapViewDidUpdate(); });
}

void NubiglobeViewController::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // Polished: made whole, before it first shows.
    if (event->type() == QEvent::ChildPolished && qobject_cast<PopoverHost*>(event->child()))
        event->child()->installEventFilter(this);
    // One that went without hiding first: once it is gone.
    if (event->type() == QEvent::ChildRemoved && traits_->isPhone())
        QTimer::singleShot(0, this, [this] { updateDateLabelUnderPopovers(); });
}

void NubiglobeViewController::updateDateLabelUnderPopovers() {
    if (!traits_->isPhone() || timestamp_->parentWidget() != this) return;
    // Popovers are translucent: the date would show through one that lies over it.
    bool covered = false;
    for (const PopoverHost* popover : findChildren<PopoverHost*>(Qt::FindDirectChildrenOnly))
        covered = covered || (popover->isVisibleTo(this) &&
                              popover->geometry().intersects(timestamp_->geometry()));
    timestamp_->setVisible(!covered);
}

bool NubiglobeViewController::eventFilter(QObject* watched, QEvent* event) {
    if (qobject_cast<PopoverHost*>(watched)) {
        switch (event->type()) {
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
            case QEvent::Move:
            case QEvent::Resize:
                updateDateLabelUnderPopovers();
                break;
            default:
                break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == topBar_ || watched == bottomBar_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
            case QEvent::Move:
            case QEvent::Resize:
                updateBorderHeights();
                break;
            case QEvent::LayoutRequest:
                layoutBars();  // the bar's contents changed its height
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// MARK: actions

void NubiglobeViewController::btnPlayPauseWasPressed() {
    setPlaying(!mapViewController().isTimeIndexRunning());
}

void NubiglobeViewController::sliderDidChange() {
    if (mapViewController().isTimeIndexRunning()) setPlaying(false);
}

void NubiglobeViewController::btnSettingsWasPressed(QWidget* sender) {
    if (!storyboard_) return;
    presentQuickSettings(*presenter_, *storyboard_, this, anchorFrame(sender, kToolItemSettings),
                         barPopoverOptions(), toolBarArrows());
}

void NubiglobeViewController::dismissQuickSettings(QuickSettingsPanel&) {
    app::dismissQuickSettings(*presenter_);
}

void NubiglobeViewController::dismissQuickSettingsAndOpenSettingsRoot(QuickSettingsPanel&) {
    if (storyboard_) presentSettingsRoot(*presenter_, *storyboard_);
}

void NubiglobeViewController::appleTVEnabledChanged(bool enabled) {
    mirroring_->appleTVEnabledChanged(enabled);
}

void NubiglobeViewController::setPlaying(bool playing) {
    mapViewController().forwardToMirrored(
        [playing](MapViewController& partner) { partner.setIsTimeIndexRunning(playing); });
    mapViewController().setIsTimeIndexRunning(playing);
    playPauseButton_->setChecked(playing);
    // White on the bar's dark grey, as the slider and the date are.
    playPauseButton_->setIconSize({kPlayGlyphSize, kPlayGlyphSize});
    playPauseButton_->setIcon(
        barGlyphIcon(playing ? BarGlyph::Pause : BarGlyph::Play, kPlayGlyphSize));
    playPauseButton_->setToolTip(localizedString(playing ? "Pause" : "Play"));
}

void NubiglobeViewController::btnConnectionIssuesWasPressed() {
    if (!storyboard_) return;
    std::unique_ptr<ViewController> issue = storyboard_->instantiateViewControllerWithIdentifier(
        QString::fromLatin1(kConnectionIssueViewController));
    if (!issue) return;
    const QRect at(connectionIssueButton_->mapTo(this, QPoint(0, 0)),
                   connectionIssueButton_->size());
    presenter_->present(std::move(issue), at, kPopoverArrowDirectionUp, barPopoverOptions());
}

}  // namespace app
