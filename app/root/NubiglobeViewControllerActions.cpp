// The root screen's buttons, popovers and tips, and what it answers the panels: the layer
// panel's options, storm list and tips, the scene panel's scenes, the tool bar's items and the
// favourites screen's choice.
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QStyle>
#include <QToolButton>

#include "app/globe/MapViewController.h"
#include "app/links/DesktopURLs.h"
#include "app/presentation/Presenter.h"
#include "app/root/LayerSettingsScreens.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootScreens.h"
#include "app/root/Storyboard.h"
#include "app/slider/HVSlider.h"
#include "app/storms/StormListScreen.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"
#include "model/HVLocationManager.h"
#include "services/WebPages.h"

namespace app {
namespace {

// The webcam directory's main site, opened in the browser: a setting, with its scheme.
constexpr char kWebCamSiteEnvironment[] = "NUBI_WEBCAM_SITE_URL";
constexpr char kDefaultWebCamSite[] = "https://www.webcams.example";
constexpr char kProductPageSection[] = "nubiglobe_broadcast";
// Seconds the tips of the climate switch and of an empty storm list stay.
constexpr double kClimateTipDuration = 1.0;
constexpr double kNoStormTipDuration = 2.0;
constexpr int kHelpFadeInMs = 300;
// Room the layer popovers keep from the bars and the edges.
constexpr int kLayerPopoverMargin = 10;

// The bar is the button's Qt parent and so deletes it; callers keep plain pointers and still have
// to connect the button and add it to the row.
QToolButton* makeTopBarButton(QWidget* bar, const QString& toolTip) {
    auto* button = new QToolButton(bar);
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    return button;
}

}  // namespace

// Takes the buttons' hand-offs out of `environment` by moving them, so nothing may read those
// members from it afterwards. It reads `ownGlobe_`, `after_`, `presenter_` and `mapView_`, which
// all have to be set before this runs.
void NubiglobeViewController::setUpActions(Environment& environment) {
    // A plain pointer either way: a globe passed in stays the caller's and must outlive its use
    // here, while the root's own one is held by `ownGlobe_`.
    globe_ = environment.globe ? environment.globe : ownGlobe_.get();
    presentWebPage_ = std::move(environment.presentWebPage);
    openURL_ = std::move(environment.openURL);
    tips_ = std::make_unique<RootTips>(this, std::move(environment.tipClock),
                                       std::move(environment.tipTimer));
    hasPositionSource_ = std::move(environment.hasPositionSource);
    // The callback captures `this`, which holds because the root itself owns `locate_`.
    locate_ = std::make_unique<RootLocate>(
        after_, [this](RootLocate::Notice notice) { showLocateNotice(notice); });
    // This is how the buttons learn that a screen closed without their help, for instance when the
    // user pressed Escape or another screen replaced it.
    connect(presenter_, &Presenter::presentedViewControllerDidGoAway, this,
            [this](const QString& identifier) { presentedViewControllerDidGoAway(identifier); });
    // The globe draws less while a modal screen is in front of it, and waits while that
    // screen loads.
    connect(
        presenter_, &Presenter::modalPresentationChanged, mapView_,
        [view = mapView_](bool modal) { view->mapViewController().setIsBehindModalScreen(modal); });
    // The globe view is the connection's context object, here and above. Qt drops the connection
    // when that view is destroyed, so the captured pointer is not used after it.
    connect(presenter_, &Presenter::modalScreenLoadingChanged, mapView_,
            [view = mapView_](bool loading) {
                view->mapViewController().setIsModalScreenLoading(loading);
            });
}

void NubiglobeViewController::connectLayoutButtons() {
    // The webcam directory's button shows while the webcams are on.
    webcamTravelButton_->setToolTip(QStringLiteral("webcams.travel"));
    connect(webcamTravelButton_, &QToolButton::clicked, this,
            [this] { openWebCamTravel(webcamTravelButton_); });
}

// Adds the buttons in the order favourites, help, product page. One that is left out keeps its
// null pointer: a phone whose storyboard has no help overlay gets the favourites button alone.
void NubiglobeViewController::addTopBarButtons(QHBoxLayout* row) {
    favoritesButton_ = makeTopBarButton(topBar_, localizedString("Favorites"));
    favoritesButton_->setText(QStringLiteral("\u2605"));
    connect(favoritesButton_, &QToolButton::clicked, this,
            [this] { btnFavoritesWasPressed(favoritesButton_); });
    row->addWidget(favoritesButton_);
    // A button that opens nothing is left out.
    if (storyboard_ && storyboard_->hasViewController(QString::fromLatin1(kHelpViewController))) {
        helpButton_ = makeTopBarButton(topBar_, localizedString("Help"));
        helpButton_->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
        connect(helpButton_, &QToolButton::clicked, this,
                [this] { bntHelpWasPressed(helpButton_); });
        row->addWidget(helpButton_);
    }
    // The idiom is read once, while the bar is built; a later change of the traits adds or removes
    // no button.
    if (traits_->isTablet()) {
        nubiglobeButton_ = makeTopBarButton(topBar_, localizedString("Nubiglobe"));
        nubiglobeButton_->setText(QStringLiteral("Nubiglobe"));
        connect(nubiglobeButton_, &QToolButton::clicked, this,
                [this] { btnNubiglobeWasPressed(nubiglobeButton_); });
        row->addWidget(nubiglobeButton_);
    }
}

// Popovers and tips need their anchor in the root's coordinates. `sender` must be a descendant of
// the root, since `mapTo` only converts to an ancestor.
QRect NubiglobeViewController::anchorFrame(const QWidget* sender, int toolItem) const {
    if (sender) return QRect(sender->mapTo(this, QPoint(0, 0)), sender->size());
    SettingsBarPanel* bar = settingsBar();
    // Casting a null bar gives null as well, so a missing tool bar and one that is no widget both
    // end in the empty rectangle below.
    auto* view = dynamic_cast<QWidget*>(bar);
    if (!view) return {};
    // The item's rectangle is relative to the tool bar. With the bar at (0, 48) in the root and an
    // item at (0, 80), the anchor starts at (0, 128) and keeps the item's size.
    const QRect item = bar->rectForItem(toolItem);
    return QRect(view->mapTo(this, item.topLeft()), item.size());
}

// MARK: buttons

void NubiglobeViewController::btnNubiglobeWasPressed(QWidget*) {
    // Only a popover is closed here, and that happens even when there is no hand-off to open the
    // page with.
    if (presenter_->popover()) presenter_->dismiss();
    if (!presentWebPage_) return;
    WebPageRequest request;
    request.url =
        services::pageURL(services::WebPageSites::fromSettings().product,
                          QString::fromLatin1(kProductPageSection), services::pageLanguage());
    request.title = QStringLiteral("Nubiglobe");
    request.sheet = WebPageRequest::Sheet::Form;
    presentWebPage_(*this, request);
}

// Works as a toggle: the first press opens the list and a press while it shows closes it. The
// screen is made before anything is replaced, so when the storyboard cannot supply it, whatever
// shows now stays.
void NubiglobeViewController::btnFavoritesWasPressed(QWidget* sender) {
    if (!storyboard_) return;
    const QString identifier = QString::fromLatin1(kFavoritesViewController);
    if (presenter_->isShowing(identifier)) {
        presenter_->dismiss();
        return;
    }
    std::unique_ptr<ViewController> favorites =
        storyboard_->instantiateViewControllerWithIdentifier(identifier);
    if (!favorites) return;
    // The delegate is set before the screen shows; the user's choice comes back through
    // `favoritesViewController`.
    if (auto* screen = dynamic_cast<FavoritesScreen*>(favorites.get())) screen->setDelegate(this);
    // Favourites have no item in the tool bar, so there is nothing for `anchorFrame` to fall back
    // on; without a sender the anchor is empty.
    const QRect at = sender ? QRect(sender->mapTo(this, QPoint(0, 0)), sender->size()) : QRect();
    presenter_->replace(std::move(favorites), at, kPopoverArrowDirectionAny, barPopoverOptions());
}

// A press ends in one of three ways: a valid position moves the globe there at once, switched-off
// location services bring up a message, and otherwise a wait for a position begins.
void NubiglobeViewController::btnLocateMeWasPressed(QWidget*) {
    if (presenter_->popover()) presenter_->dismiss();
    const std::optional<QGeoPositionInfo> location =
        currentLocation_ ? currentLocation_() : std::nullopt;
    // A position object can exist without usable coordinates; a default-made one is invalid. It
    // then counts as no position and falls through to the other branches.
    if (location && location->coordinate().isValid()) {
        locate_->answered();
        const QGeoCoordinate c = location->coordinate();
        globe_->centerOnCoordinate(model::LocationCoordinate2D{c.latitude(), c.longitude()},
                                   RootFocus::kMyLocationPartOfMaxScale);
    } else if (!model::HVLocationManager::locationServicesEnabled()) {
        locate_->answered();
        model::HVLocationManager::showNoLocationServicesMessage();
    } else {
        // Asking started the position source: its answer comes as the location manager's
        // news, and the window says meanwhile that it looks.
        locate_->look(!hasPositionSource_ || hasPositionSource_());
    }
    // Runs after all three outcomes, so the indicator also hears that there is no position.
    globe_->updateMyLocationIndicator(location);
}

void NubiglobeViewController::showLocateNotice(RootLocate::Notice notice) {
    // Lists the notices that appear as tips. A new one has to be added here too, or `None` will
    // not take it away.
    static constexpr RootLocate::Notice kAll[] = {
        RootLocate::Notice::Looking, RootLocate::Notice::Unavailable, RootLocate::Notice::NotFound};
    if (notice == RootLocate::Notice::None) {
        // Only the locate's own notice goes: a layer's tip may have taken its place.
        for (const RootLocate::Notice shown : kAll)
            if (tips_->isShowingText(RootLocate::text(shown))) tips_->dismiss();
        return;
    }
    // Looking has no length of its own and is given 0, because its end comes from `locate_`, as
    // `None` or as another notice. The other two get a fixed number of seconds.
    const double duration =
        notice == RootLocate::Notice::Looking ? 0.0 : RootLocate::kNoticeSeconds;
    tips_->showTipText(RootLocate::text(notice), this, anchorFrame(nullptr, kToolItemLocate),
                       toolItemTipArrows(), duration);
}

// On a tablet the two directions are joined as a mask, leaving the choice between above and below
// the item open; on a phone the single direction of the tool bar's popovers is used.
int NubiglobeViewController::toolItemTipArrows() const {
    return traits_->isPhone() ? toolBarArrows()
                              : kPopoverArrowDirectionUp | kPopoverArrowDirectionDown;
}

void NubiglobeViewController::btnInfoWasPressed(QWidget* sender) {
    const QString identifier = QString::fromLatin1(kLegendInfoViewController);
    // Tested before the legend entries are fetched, so an open legend can still be closed when the
    // layers shown meanwhile have no legend.
    if (presenter_->isShowing(identifier)) {
        presenter_->dismiss();
        return;
    }
    MapViewController& map = mapViewController();
    std::vector<HVLegendEntry> entries = map.getDataColorImages();
    // With nothing to explain, no empty screen opens and whatever shows now stays.
    if (entries.empty() || !storyboard_) return;
    std::unique_ptr<ViewController> legend =
        storyboard_->instantiateViewControllerWithIdentifier(identifier);
    // `legend` keeps ownership. The cast gives null both when the storyboard has no such screen
    // and when it is of another type, and the early return then frees whatever was made.
    auto* screen = dynamic_cast<LegendScreen*>(legend.get());
    if (!screen) return;
    // The screen is filled before it is presented. The last argument is true in the forecast view
    // and false in the climate view.
    screen->spectrumImages(std::move(entries), map.altitude(),
                           !map.layerSwitches().isClimateViewEnabled());
    presenter_->replace(std::move(legend), anchorFrame(sender, kToolItemInfo), toolBarArrows(),
                        barPopoverOptions());
}

// Help is a plain child widget laid over the whole root. It does not go through the presenter, so
// `isShowing` and `dismiss` are not used for it.
void NubiglobeViewController::bntHelpWasPressed(QWidget*) {
    if (!storyboard_) return;
    std::unique_ptr<ViewController> help = storyboard_->instantiateViewControllerWithIdentifier(
        QString::fromLatin1(kHelpViewController));
    if (!help) return;
    // It fades itself out and leaves when closed.
    ViewController* overlay = help.release();
    // From here the root owns the overlay. `setParent` also hides a widget, which is why `show`
    // has to come after it; `raise` then puts it above its siblings.
    overlay->setParent(this);
    overlay->setGeometry(rect());
    auto* opacity = new QGraphicsOpacityEffect(overlay);
    // Set before the overlay shows, so that it does not flash up at full strength for a moment.
    opacity->setOpacity(0.0);
    overlay->setGraphicsEffect(opacity);
    overlay->show();
    overlay->raise();
    // No start value is given, so the fade runs from the current opacity, 0, to 1. As the
    // overlay's child the animation also goes if the overlay is deleted early.
    auto* fade = new QPropertyAnimation(opacity, "opacity", overlay);
    fade->setDuration(kHelpFadeInMs);
    fade->setEndValue(1.0);
    // The overlay's own fade-out sets its own effect.
    connect(fade, &QPropertyAnimation::finished, overlay,
            [overlay] { overlay->setGraphicsEffect(nullptr); });
    // The animation deletes itself at its end, after `finished` has removed the effect.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void NubiglobeViewController::btnClimateWasPressed(QWidget* sender) {
    presenter_->dismiss();
    MapViewController& map = mapViewController();
    // The old state is kept, as the tip, the switch and the button all need its opposite. In the
    // climate view `wasClimate` is true: the tip reads "Forecast View", the climate view is turned
    // off and the button is unchecked.
    const bool wasClimate = map.layerSwitches().isClimateViewEnabled();
    const QString tip = localizedString(wasClimate ? "Forecast View" : "Climate View");
    tips_->showTipText(tip, this, anchorFrame(sender, kToolItemClimate), toolItemTipArrows(),
                       kClimateTipDuration);
    map.layerSwitches().setClimateViewEnabled(!wasClimate);
    // The tool bar passes no sender; the cast of null is null and the button is skipped.
    // `setChecked` does not emit `clicked`, so it cannot start this action again through that
    // signal.
    if (auto* button = qobject_cast<QToolButton*>(sender); button && button->isCheckable())
        button->setChecked(!wasClimate);
    setPlaying(false);
    slider_->setValue(0);
    // Comes after the switch above, so that the scene panel is updated for the new view and not
    // for the one just left.
    updateScenePanelForClimateView();
}

void NubiglobeViewController::openWebCamTravel(QWidget*) {
    // A value of nothing but spaces counts as unset and gives way to the default site.
    QString site = qEnvironmentVariable(kWebCamSiteEnvironment).trimmed();
    if (site.isEmpty()) site = QString::fromLatin1(kDefaultWebCamSite);
    // Strict mode rejects a malformed address, where Qt's default mode would try to repair it.
    const QUrl url(site, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) return;
    if (openURL_)
        openURL_(url);
    else
        openURLInBrowser(url);
}

void NubiglobeViewController::presentedViewControllerDidGoAway(const QString& identifier) {
    auto* panel = dynamic_cast<LayerPanel*>(layerViewController_.data());
    if (identifier == QLatin1String(kStormListViewController)) {
        // May run a second time for the same list, as the methods that close it clear it too; that
        // only sets null again.
        clearStormListViewController();
        if (panel) panel->settingsForLayerClosed(kLayerTropicalCyclones);
        return;
    }
    // Layer options gone (replaced by another screen, closed by the panel, the user or
    // Escape): their item's button shows them closed again, and opens them at the next press.
    if (!panel) return;
    // The loop does not stop at a match, so layers that share one options screen are all marked
    // closed. It relies on the layer types being consecutive numbers between these two;
    // identifiers of other screens, such as favourites, simply match none.
    for (int type = kLayerTemperature; type <= kLayerClimateSunshine; ++type)
        if (layerSettingsIdentifierForType(type) == identifier) panel->settingsForLayerClosed(type);
}

// MARK: the layer panel

QRect NubiglobeViewController::layerItemFrame(const LayerPanel& panel, int type) const {
    // The panel gives the item in its own coordinates; a panel that is no widget is taken to fill
    // the layer container. An item at (10, 5) in a panel at (0, 700) becomes (10, 705) in the
    // root.
    const QRect item = panel.rectForLayerItem(type);
    const auto* view = dynamic_cast<const QWidget*>(&panel);
    if (!view) view = layerContainerView_;
    return QRect(view->mapTo(this, item.topLeft()), item.size());
}

// The value says where the arrow points, and the popover lies on the opposite side of the item: an
// arrow pointing up means a popover below it.
int NubiglobeViewController::toolBarArrows() const {
    return traits_->isLandscape() ? kPopoverArrowDirectionLeft : kPopoverArrowDirectionUp;
}

// The opposite of the tool bar's directions, because the layer container lies at the opposite
// edge: popovers open above it in portrait and to its left in landscape.
int NubiglobeViewController::layerArrows() const {
    return traits_->isLandscape() ? kPopoverArrowDirectionRight : kPopoverArrowDirectionDown;
}

PresentOptions NubiglobeViewController::barPopoverOptions() const {
    PresentOptions options;
    options.passthroughViews = {topBar_};
    return options;
}

PresentOptions NubiglobeViewController::layerPopoverOptions() const {
    PresentOptions options;
    // While layer options are open, presses still reach the other layer items and the time slider,
    // so the user can switch layers or change the hour without closing them first.
    options.passthroughViews = {layerContainerView_, bottomBar_};
    // Built from the bars' heights at the moment of the call, so the options must be made anew for
    // each popover. A top bar 48 high gives a top margin of 58.
    options.layoutMargins =
        QMargins(kLayerPopoverMargin, topBar_->height() + kLayerPopoverMargin, kLayerPopoverMargin,
                 bottomBar_->height() + kLayerPopoverMargin);
    // Phones get a popover here as well, not the stack that other screens open in.
    options.popoverOnEveryIdiom = true;
    return options;
}

void NubiglobeViewController::layerViewControllerShouldShowSettingsForLayer(LayerPanel& panel,
                                                                            int type) {
    // Tropical cyclones have no options screen of their own; their button leads to the storm list.
    if (type == kLayerTropicalCyclones) {
        layerViewControllerShowStormList(panel);
        return;
    }
    // A second press on the same layer's button closes its options. Options of another layer do
    // not match and are replaced further down.
    if (presenter_->popover() && layerSettingsType(presenter_->presentedViewController()) == type) {
        presenter_->dismiss();
        return;
    }
    if (!storyboard_) return;
    std::unique_ptr<ViewController> options =
        makeLayerSettingsViewController(*storyboard_, type, mapViewController());
    // A layer without an options screen leaves the current one in place.
    if (!options) return;
    presenter_->replace(std::move(options), layerItemFrame(panel, type), layerArrows(),
                        layerPopoverOptions());
}

void NubiglobeViewController::layerViewControllerShouldHideSettingsForLayer(LayerPanel&, int type) {
    // The storm list's options button closes the list; it never opens it.
    if (type == kLayerTropicalCyclones) {
        if (presenter_->isShowing(QString::fromLatin1(kStormListViewController))) {
            presenter_->dismiss();
            clearStormListViewController();
        }
        return;
    }
    // Empty when the screen that shows is not layer options, so even a request for `kAnyLayer`
    // leaves, say, the favourites open.
    const std::optional<int> shown = layerSettingsType(presenter_->presentedViewController());
    if (shown && (type == kAnyLayer || *shown == type)) presenter_->dismiss();
}

void NubiglobeViewController::layerViewControllerDidChangeSelection(LayerPanel&) {
    if (SettingsBarPanel* bar = settingsBar()) bar->selectedDataChanged();
    // On a phone this method leaves the button's visibility alone.
    if (traits_->isTablet())
        webcamTravelButton_->setVisible(mapViewController().layerSwitches().isWebCamLayerShown());
}

// Both globes hold the list as a plain pointer while the presenter owns the screen, so this has to
// be called whenever the list closes, or they would keep pointing at a deleted one.
void NubiglobeViewController::clearStormListViewController() {
    mapViewController().forwardToMirrored(
        [](MapViewController& partner) { partner.storms().setStormListViewController(nullptr); });
    mapViewController().storms().setStormListViewController(nullptr);
}

void NubiglobeViewController::layerViewControllerShowStormList(LayerPanel& panel) {
    if (presenter_->isPresenting()) {
        // Read before the dismissal, after which the answer would be lost. If the list itself was
        // open, this press was meant to close it and the method ends there; any other screen just
        // makes room for it.
        const bool wasList = presenter_->isShowing(QString::fromLatin1(kStormListViewController));
        presenter_->dismiss();
        clearStormListViewController();
        if (wasList) return;
    }
    const QRect item = layerItemFrame(panel, kLayerTropicalCyclones);
    if (!stormReader_->storms().empty()) {
        if (!storyboard_) return;
        std::unique_ptr<ViewController> controller =
            storyboard_->instantiateViewControllerWithIdentifier(
                QString::fromLatin1(kStormListViewController));
        // Stays valid after `controller` is moved into the presenter below, since moving a
        // `unique_ptr` hands over ownership and leaves the object where it is.
        auto* list = dynamic_cast<StormListScreen*>(controller.get());
        if (!list) return;
        // The reader and both globes are connected to the list before it is presented.
        list->setStormReader(stormReader_);
        mapViewController().forwardToMirrored([list](MapViewController& partner) {
            partner.storms().setStormListViewController(list);
        });
        mapViewController().storms().setStormListViewController(list);
        presenter_->replace(std::move(controller), item, layerArrows(), layerPopoverOptions());
        return;
    }
    // The panel's sync below may ask for the list again while the storm layer is on.
    if (inNoStormTip_) return;
    // If the panel's sync calls this method again, that inner call stops at the test above. One
    // press therefore shows one tip and the two methods do not call each other endlessly.
    inNoStormTip_ = true;
    tips_->showTipText(localizedString("There are currently no tropical storms on rampage."), this,
                       item, layerArrows(), kNoStormTipDuration);
    panel.selectedDataChanged();
    inNoStormTip_ = false;
}

void NubiglobeViewController::layerViewControllerShouldShowTipForLayerDuration(LayerPanel& panel,
                                                                               int type,
                                                                               double duration) {
    // With no storms the notice from `layerViewControllerShowStormList` is the tip for this item;
    // the layer's name would take its place.
    if (type == kLayerTropicalCyclones && stormReader_->storms().empty()) return;
    const std::optional<QString> name = panel.nameForLayerItem(type);
    if (!name) return;
    tips_->showTipText(*name, this, layerItemFrame(panel, type), layerArrows(), duration);
}

void NubiglobeViewController::layerViewControllerShouldHideTipForLayer(LayerPanel& panel,
                                                                       int type) {
    // The tip is told by its text, so this has to be the same name that showing it used.
    tips_->hideTipText(panel.nameForLayerItem(type).value_or(QString()));
}

// MARK: the scene panel, the tool bar and the favourites

void NubiglobeViewController::sceneViewcontrollerSceneWithIndexWasSelected(ScenePanel&, int index) {
    MapViewController& map = mapViewController();
    MapViewController* partner = map.mirrored();
    // Without a second screen the device's globe does it all: it shows the scene itself.
    if (!partner) {
        map.sceneWithIndexWasSelected(index);
        return;
    }
    // Set before the index is passed on, so that both globes take the index from the same scene
    // manager.
    partner->setSceneMgr(map.sceneMgr());
    partner->sceneWithIndexWasSelected(index);
    map.sceneWithIndexWasSelectedMoveToRegionOnly(index);
}

// Actions that need an anchor are called without a sender and find their item's frame through the
// tool bar. Numbers without a case are ignored.
void NubiglobeViewController::settingsBarViewControllerDidSelectItem(SettingsBarPanel&,
                                                                     int number) {
    LayerSwitches& layers = mapViewController().layerSwitches();
    switch (number) {
        case kToolItemClimate:
            btnClimateWasPressed(nullptr);
            break;
        case kToolItem3D:
            // 3D and lighting are plain switches: the current state is read and its opposite set,
            // with no screen or tip.
            layers.set3DEnabled(!layers.is3DEnabled());
            break;
        case kToolItemLighting:
            layers.setLightingEnabled(!layers.isLightingEnabled());
            break;
        case kToolItemPicker:
            btnDataPickerWasPressed();
            break;
        case kToolItemInfo:
            btnInfoWasPressed(nullptr);
            break;
        case kToolItemLocate:
            btnLocateMeWasPressed(nullptr);
            break;
        case kToolItemShare:
            openShareMenuForSender(nullptr);
            break;
        case kToolItemSettings:
            btnSettingsWasPressed(nullptr);
            break;
        default:
            break;
    }
}

void NubiglobeViewController::favoritesViewController(ViewController&,
                                                      const model::LocationResult& favorite) {
    // The check keeps a choice that arrives after the list has gone from closing some other
    // screen.
    if (presenter_->isShowing(QString::fromLatin1(kFavoritesViewController))) presenter_->dismiss();
    // The panel gets a copy of its own in a shared pointer, so what it shows does not depend on
    // how long the favourites screen lives.
    setInfoForLocation(std::make_shared<model::LocationResult>(favorite));
}

}  // namespace app
