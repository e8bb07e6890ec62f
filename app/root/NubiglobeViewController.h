#pragma once
// The root screen: the one composition root of the app window. It owns the globe view, which
// fills it, and lays its bars, containers and panels over the globe, never beside it; the
// heights the bars cover go to the globe screen as its top and bottom border heights (the
// engine leaves those strips out and keeps its insets there). The top bar holds the location
// panel (the current place's name and region, a clock of its time zone, the symbol and
// temperature of its latest observation) and the connection-issue button; the bottom bar the
// time slider with its play button and time stamp (on a phone the time stamp stands above the
// bar). The layer panel lies in its container at the bottom (portrait) or the right
// (landscape); the connection screen covers everything until the globe has its data, and
// again when the data service is lost.
//
// The root makes its children and the screens it opens from the storyboard (by identifier)
// and never names a screen class; the screens library fills the storyboard. It presents
// screens through its presenter, by the device's idiom, and takes the idiom, orientation and
// screen scale from the device traits. Its rules of where the globe goes live in RootFocus,
// what the location panel shows in LocationPanel.
//
// Screens reach the root as the root of their window (`of`), and the globe screen through it.
// The root passes its life cycle (appearing, rotations) and every drawn frame of the globe
// screen on to the screens it holds (ViewController's hooks).
#include <QGeoPositionInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/globe/GlobeScreenLinks.h"
#include "app/globe/GlobeView.h"
#include "app/links/LinkTarget.h"
#include "app/mirroring/ExternalScreenMirroring.h"
#include "app/presentation/ViewController.h"
#include "app/root/HVFavoritesViewControllerDelegate.h"
#include "app/root/LayerViewControllerDelegate.h"
#include "app/root/LocationPanel.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "app/root/RootBar.h"
#include "app/root/RootFocus.h"
#include "app/root/RootLayout.h"
#include "app/root/RootLocate.h"
#include "app/root/RootTips.h"
#include "app/root/ScenePanel.h"
#include "app/root/SettingsBar.h"
#include "app/share/ShareSink.h"
#include "app/storms/HVStormReader.h"
#include "platform/NotificationCenter.h"

class QLabel;
class QToolButton;
class QBoxLayout;
class QHBoxLayout;

namespace model {
class LocationResult;
}
namespace platform {
class UserDefaults;
}
namespace services {
class WeatherService;
}

namespace app {

class ConnectionStatusDisplay;
class DeviceTraits;
class HVSlider;
class NubiglobeAppDelegate;
class PluviScene;
class Presenter;
class RootAnimator;
class Storyboard;
class TimeZoneClock;
class WindowTraitsWatcher;
struct PresentOptions;

class NubiglobeViewController : public QWidget,
                                public LayerViewControllerDelegate,
                                public QuickSettingsViewControllerDelegate,
                                public SceneViewControllerDelegate,
                                public SettingsBarViewControllerDelegate,
                                public GlobeParentController,
                                public HVFavoritesViewControllerDelegate {
    Q_OBJECT
public:
    // The identifier under which the root makes the layer panel.
    static constexpr char kLayerViewController[] = "LayerViewController";
    // The bars' background: white 20/255, opaque.
    static constexpr int kBarGray = RootBar::kGray;
    // The top bar's height: the location panel's clock with a little room.
    static constexpr int kTopBarHeight = 48;
    // The layer container: its height along the bottom (portrait) and its width along the
    // right edge (landscape), on a tablet and on a phone.
    static constexpr int kLayerPanelHeightTablet = kPanelHeightTablet;
    static constexpr int kLayerPanelWidthTablet = kPanelWidthTablet;
    static constexpr int kLayerPanelSizePhone = kPanelSizePhone;
    // Interface orientation masks: every orientation on a tablet, all but upside down on a
    // phone.
    static constexpr int kOrientationMaskAll = 30, kOrientationMaskAllButUpsideDown = 26;

    struct Environment {
        platform::UserDefaults* defaults = nullptr;      // null: the standard ones
        const Storyboard* storyboard = nullptr;          // null: no children
        DeviceTraits* traits = nullptr;                  // null: a tablet of its own
        platform::NotificationCenter* center = nullptr;  // null: the default centre
        // Where the globe's weather comes from (null: none).
        GlobeView::StreamingFactory streamingFactory;
        // Where the globe's webcams come from (none: the webcam layer is never offered).
        std::optional<streaming::WebCamDirectorySettings> webCamDirectory;
        // The current place, shown in the location panel (null: none).
        std::function<std::shared_ptr<model::LocationResult>()> cityObject;
        // The weather store the panel's observation comes from (null: none is shown).
        std::shared_ptr<services::WeatherService> weatherService;
        // The device's position (null: none), and whether the machine has a source of it
        // (null: it has).
        std::function<std::optional<QGeoPositionInfo>()> currentLocation;
        std::function<bool()> hasPositionSource;
        // The globe the root moves; null: its globe screen (and the mirrored partner).
        RootGlobe* globe = nullptr;
        // The screens for mirroring (null: Qt's), the second screen's window (null: a
        // MirrorWindow fed like the device's globe) and the device model (null: the setting).
        ScreenProvider* screens = nullptr;
        std::function<std::unique_ptr<MirrorDisplay>()> makeMirrorDisplay;
        std::optional<QString> machine;
        // Runs work later on the main queue (null: the main queue's own timer): the look for an
        // attached screen after the root shows, the end of a locate's wait for a position, the
        // location panel's next ask for an observation still due.
        std::function<void(double seconds, std::function<void()> work)> after;
        // The buttons' hand-offs: web pages over the root (null: none opens), addresses for
        // the system browser (null: the desktop's), and the tips' clock and timer (null: a
        // steady clock and the main queue).
        std::function<void(NubiglobeViewController&, const WebPageRequest&)> presentWebPage;
        std::function<void(const QUrl&)> openURL;
        RootTips::Clock tipClock;
        RootTips::After tipTimer;
        // Sharing: where a share goes (null: the desktop's sheet through the presenter), how
        // a globe's frame is taken (null: its GL view's framebuffer), and how long a share
        // waits for the globe's frames before it gives up and gives the bars' insets back.
        ShareSink* shareSink = nullptr;
        std::function<QImage(MapViewController&)> grabGlobe;
        double shareDeadline = 5.0;
    };

    explicit NubiglobeViewController(Environment environment, QWidget* parent = nullptr);
    ~NubiglobeViewController() override;

    // The root controller `widget` lies in, or null.
    static NubiglobeViewController* of(const QWidget* widget);

    GlobeView* mapView() const { return mapView_; }
    MapViewController& mapViewController() const { return mapView_->mapViewController(); }
    QWidget* topBar() const { return topBar_; }
    QWidget* bottomBar() const { return bottomBar_; }
    HVSlider* slider() const { return slider_; }
    QToolButton* playPauseButton() const { return playPauseButton_; }
    QLabel* timestamp() const { return timestamp_; }
    QLabel* fpsLabel() const { return fpsLabel_; }
    QLabel* trafficLabel() const { return trafficLabel_; }
    Presenter& presenter() const { return *presenter_; }
    DeviceTraits& traits() const { return *traits_; }
    const Storyboard* storyboard() const { return storyboard_; }
    platform::NotificationCenter& notificationCenter() const { return center_; }
    // The one storm reader of the app: the globe screen reads the feed into it and draws it
    // (and is its events delegate); the storm list is given it when it opens.
    const std::shared_ptr<HVStormReader>& stormReader() const { return stormReader_; }
    // A child made from the storyboard, by its identifier; null when there is none.
    ViewController* childViewController(const QString& identifier) const;

    // The location panel.
    QWidget* clock() const { return clock_; }
    QLabel* locationName() const { return locationName_; }
    QLabel* locationRegion() const { return locationRegion_; }
    QLabel* locationTT() const { return locationTT_; }
    QLabel* locationSymbol() const { return locationSymbol_; }
    // What the panel shows now.
    const LocationPanelContent& locationPanel() const { return locationPanel_; }
    // The panel asks the store again for its observation later (it is due); the wait.
    std::optional<double> observationRetrySeconds() const;
    QToolButton* connectionIssueButton() const { return connectionIssueButton_; }
    QWidget* layerContainerView() const { return layerContainerView_; }
    QToolButton* btnShowLayerView() const { return btnShowLayerView_; }
    // The connection screen, in front of everything (null without a storyboard entry).
    ViewController* connectionScreenViewController() const { return connectionScreen_; }
    // The layer panel (null without a storyboard entry).
    ViewController* layerViewController() const { return layerViewController_; }

    // The application delegate that made the root (null in tests of the root alone); the
    // panels reach the storm badge through it.
    NubiglobeAppDelegate* appDelegate() const { return appDelegate_; }
    void setAppDelegate(NubiglobeAppDelegate* delegate) { appDelegate_ = delegate; }

    // The interface orientations the root turns to, and the status bar (none on the desktop;
    // kept for the screens that ask).
    bool shouldAutorotate() const { return true; }
    int supportedInterfaceOrientations() const;
    int preferredStatusBarStyle() const { return 1; }  // light content
    bool prefersStatusBarHidden() const { return isFullscreen_; }
    int preferredStatusBarUpdateAnimation() const { return 2; }  // slide

    // The life cycle: the window is about to show, shows, goes. The root calls these on its
    // show and hide events; they are public for the tests of the root without a window.
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();

    // The notifications the root observes, by their handlers.
    void pluviUpdated();
    void applicationDidBecomeActive();
    void applicationWillResignActive() {}
    void settingsChanged();
    // The location manager's news: its new fix, or none when it failed. A locate that waited
    // for it ends (RootLocate).
    void locationChanged(const std::optional<QGeoPositionInfo>& location);
    const RootLocate& locate() const { return *locate_; }
    // Fills the location panel for `location` (empty without one).
    void setInfoForLocation(const std::shared_ptr<model::LocationResult>& location);
    // Shows a scene now when the screen shows, else when it next appears.
    void setSceneForDeferredRendering(std::shared_ptr<const PluviScene> scene);
    const RootFocus& focus() const { return focus_; }

    // The globe screen drew a frame: the connection screen, the issue button and the screens
    // follow its state.
    void mapViewDidUpdate();

    // The play button: playback of the forecast hours on or off.
    void btnPlayPauseWasPressed();
    // The user moved the time slider: playback stops.
    void sliderDidChange();
    // The connection-issue button: the issue screen, or closing it when it shows.
    void btnConnectionIssuesWasPressed();
    // Brings a closed layer panel back.
    void btnOpenLayerWasPressed();
    // The settings button (`sender`, null when the tool bar calls): the quick settings panel
    // pointing up at it, or closed when it shows.
    void btnSettingsWasPressed(QWidget* sender);

    // The quick settings panel's requests.
    void dismissQuickSettings(QuickSettingsPanel& panel) override;
    void dismissQuickSettingsAndOpenSettingsRoot(QuickSettingsPanel& panel) override;
    void appleTVEnabledChanged(bool enabled) override;

    // The globe on a second screen (see ExternalScreenMirroring): its screen, window and globe
    // screen are the mirroring's; the overlay covers the device's globe while it runs.
    ExternalScreenMirroring& mirroring() const { return *mirroring_; }
    MapViewController* mirroredMapViewController() const {
        return mirroring_->mirroredMapViewController();
    }
    QWidget* secondScreenOverlay() const { return secondScreenOverlay_; }

    // The layer panel's close button.
    void layerViewControllerShouldHide(LayerPanel& panel) override;

    // Lays the bars and the layer container over the globe and gives the heights the bars
    // cover to the globe screen.
    void layoutBars();

    // Sharing (NubiglobeViewControllerShare.cpp). The share button (`sender`, null when the
    // share comes from elsewhere): the globe (the second screen's while mirroring) draws two
    // frames without the bars' insets, and the second becomes a picture with the logo in its
    // top left corner and the shown date at its bottom left, which the share sink offers with
    // the share text. A second press while the sink's sheet shows closes it; a press while
    // the picture is being taken does nothing. The insets come back with the picture, or,
    // should the globe never draw it, when it drops the request or the deadline passes.
    static constexpr int kShareUpdateCount = 2;
    void openShareMenuForSender(QWidget* sender);
    ShareSink& shareSink() const { return *shareSink_; }
    bool isSharePending() const { return share_.has_value(); }

    // MARK: bars, containers, full screen and layout (NubiglobeViewControllerLayout.cpp)
    //
    // The scene container (tool bar and scene panel) lies under the top bar in portrait and at
    // the left in landscape; the layer container at the bottom or the right (RootLayout). Each
    // slides out when the user closes it and leaves an arrow button that brings it back; the
    // choice is kept in the user defaults outside full-screen mode. Full-screen mode slides the
    // bars and containers out and gives the globe the whole window; a tap on the globe then
    // brings the bottom bar in and out over it (the head-up bar).

    // The user's choices, kept across runs.
    static constexpr char kSceneViewHidden[] = "sceneViewHidden";
    static constexpr char kLayerViewHidden[] = "layerViewHidden";

    QWidget* sceneContainerView() const { return sceneContainerView_; }
    QToolButton* btnShowSceneView() const { return btnShowSceneView_; }
    // Leaves full-screen mode: the top-right corner over the globe, shown while it is on.
    QToolButton* fullscreenButton() const { return fullscreenButton_; }
    // Enters full-screen mode: the top bar's.
    QToolButton* fullscreenBarButton() const { return fullscreenBarButton_; }
    QToolButton* webcamTravelButton() const { return webcamTravelButton_; }
    // The scene panel and the tool bar in the scene container (null without storyboard entry).
    ViewController* sceneViewController() const { return sceneViewController_; }
    ViewController* settingsBarViewController() const { return settingsBarViewController_; }
    SettingsBarPanel* settingsBar() const;
    bool isFullscreen() const { return isFullscreen_; }
    // The root's animations; tests end them at once (duration 0).
    RootAnimator& animator() const { return *animator_; }

    // Lays everything out for the orientation and restores the containers' visibility.
    void layoutScreenItems();
    // A container's frame at `position` (kept with the container) and an arrow button's frame
    // and image.
    void layoutContainerView(QWidget* view, int position);
    void layoutButton(QToolButton* button, int position);
    // A hidden container always slides in; a shown one moves to its frame.
    void showContainerView(QWidget* view, bool animated);
    void hideContainerViewAnimated(QWidget* view, bool animated) {
        hideContainerViewAnimatedShowArrowButton(view, animated, true);
    }
    // Without animation the container just goes (no arrow).
    void hideContainerViewAnimatedShowArrowButton(QWidget* view, bool animated,
                                                  bool showArrowButton);
    void showArrowButtonForContainerView(QWidget* view);
    // The phone's date label, above the bottom bar or the layer container along it, clear of
    // the containers and arrows beside it.
    void layoutDtgAnimated(bool animated);
    // Moves the full-screen exit button clear of the containers and arrows that show.
    void layoutFullscreenButton();
    // A rotation: containers go before it, and come back laid out after it.
    void willRotateToInterfaceOrientation(int orientation);
    void didRotateFromInterfaceOrientation(int fromOrientation);

    void btnFullscreenWasPressed();
    void btnOpenSceneWasPressed();
    // A tap on the globe in full-screen mode: the bottom bar in or out.
    void toggleHUDBar() override;
    // The mini picker in or out of the globe view.
    void btnDataPickerWasPressed();
    void sceneViewControllerShouldHide(ScenePanel& panel) override;
    void settingsBarViewControllerShouldHide(SettingsBarPanel& bar) override;

private:
    void buildContainers();
    RootLayoutGeometry layoutGeometry() const;
    QRect finalGeometry(const QWidget* widget) const;
    // Where the containers and arrow buttons that show end, on the screen.
    std::vector<QRect> shownContainersAndArrows() const;
    QToolButton* arrowButtonForContainerView(const QWidget* view) const;
    void updateScenePanelForClimateView();
    void animateOpacity(QWidget* widget, qreal opacity, std::function<void()> done = {});
    void setOpacity(QWidget* widget, qreal opacity);

    QWidget* sceneContainerView_ = nullptr;
    QBoxLayout* sceneColumn_ = nullptr;
    QToolButton* btnShowSceneView_ = nullptr;
    QToolButton* fullscreenButton_ = nullptr;
    QToolButton* fullscreenBarButton_ = nullptr;
    QToolButton* webcamTravelButton_ = nullptr;
    QPointer<ViewController> sceneViewController_;
    QPointer<ViewController> settingsBarViewController_;
    RootAnimator* animator_ = nullptr;
    // Whether each container was visible in full-screen mode before a rotation; used once.
    bool sceneVisibleBeforeRotation_ = false, layerVisibleBeforeRotation_ = false;
    // Full-screen mode's head-up bar is in (or coming in).
    bool hudBarShown_ = false;
    // The globe's border heights stay as full-screen mode set them (0) until its bars are
    // back: the bars' own moves must not give them back while they slide.
    bool bordersHeld_ = false;
    // MARK: end of bars, containers, full screen and layout

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The screens' news is heeded while the root shows; 3 s after each time it shows (back
    // from the task bar too) an attached screen is looked for.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Popovers are watched: a phone's date label stands aside while one lies over it.
    void childEvent(QChildEvent* event) override;
    void updateDateLabelUnderPopovers();

private:
    class MapRootGlobe;

    void viewDidLoad();
    void buildTopBar();
    ViewController* addChild(const QString& identifier, QWidget* place);
    void observeNotifications();
    // The globe's pickers get the root's widgets and the mini picker.
    void setUpPickers();
    void updateBorderHeights();
    void setPlaying(bool playing);
    void showLocationPanel();
    void forEachChild(const std::function<void(ViewController&)>& action);

    platform::UserDefaults& defaults_;
    const Storyboard* storyboard_;
    std::shared_ptr<HVStormReader> stormReader_;
    QPointer<DeviceTraits> traits_;
    platform::NotificationCenter& center_;
    std::function<std::shared_ptr<model::LocationResult>()> cityObject_;
    std::shared_ptr<services::WeatherService> ws_;
    std::function<std::optional<QGeoPositionInfo>()> currentLocation_;
    GlobeView* mapView_;
    std::unique_ptr<RootGlobe> ownGlobe_;
    RootFocus focus_;
    QWidget* topBar_;
    QWidget* bottomBar_;
    QHBoxLayout* bottomRow_;
    HVSlider* slider_;
    QToolButton* playPauseButton_;
    QLabel* timestamp_;
    QLabel* fpsLabel_;
    QLabel* trafficLabel_;
    QWidget* clock_ = nullptr;
    TimeZoneClock* timeZoneClock_ = nullptr;
    QLabel* locationName_;
    QLabel* locationRegion_;
    QLabel* locationTT_;
    QLabel* locationSymbol_;
    QToolButton* connectionIssueButton_;
    QWidget* layerContainerView_;
    QToolButton* btnShowLayerView_ = nullptr;
    Presenter* presenter_;
    WindowTraitsWatcher* traitsWatcher_;
    QList<QPointer<ViewController>> children_;
    QPointer<ViewController> connectionScreen_;
    ConnectionStatusDisplay* connectionStatus_ = nullptr;
    QPointer<ViewController> layerViewController_;
    NubiglobeAppDelegate* appDelegate_ = nullptr;  // it owns the root
    LocationPanelContent locationPanel_;
    // Asks the store again while the panel's observation is due: a failed download announces
    // nothing, and a window kept in front never becomes active again. The wait runs on
    // `after_`; a stopped one is told by its number.
    std::optional<double> observationWait_;
    quint64 observationWaits_ = 0;
    void stopObservationRetry();
    int observationRetries_ = 0;
    std::optional<int64_t> observationUid_;
    void scheduleObservationRetry(const model::LocationResult* location);
    std::vector<platform::ObserverToken> observers_;
    bool isFullscreen_ = false;
    QWidget* secondScreenOverlay_;
    std::unique_ptr<ScreenProvider> ownScreens_;
    std::unique_ptr<ExternalScreenMirroring> mirroring_;

    // Sharing (NubiglobeViewControllerShare.cpp).
    struct PendingShare {
        quint64 id = 0;
        MapViewController* globe = nullptr;  // whose insets are held at 0
        // The insets to give back; the bars' changes meanwhile land here.
        float topBorderHeight = 0.0f, bottomBorderHeight = 0.0f;
        QRect anchor;  // the sender's frame in the root view
    };
    void setUpSharing(Environment& environment);
    // Where the bars' heights reach the device's globe; held back while a share holds it at 0.
    void setGlobeBorderHeights(float top, float bottom);
    void takeSharePicture(quint64 id);
    void endShare(quint64 id);
    std::unique_ptr<ShareSink> ownShareSink_;
    ShareSink* shareSink_ = nullptr;
    std::function<QImage(MapViewController&)> grabGlobe_;
    double shareDeadline_ = 0.0;
    std::optional<PendingShare> share_;
    quint64 shares_ = 0;

    // --- Buttons, popovers, tips and the panels' requests (NubiglobeViewControllerActions).
    // Screens open through the presenter: a popover on a tablet, a stack with Done on a
    // phone; an action whose screen shows closes it instead. Every action takes the pressed
    // button; the tool bar calls with none, and then popovers and tips point at its item.
public:
    // The top bar's favourites, help (only when the storyboard has the overlay) and product
    // page (tablet only, else null) buttons.
    QToolButton* favoritesButton() const { return favoritesButton_; }
    QToolButton* helpButton() const { return helpButton_; }
    QToolButton* nubiglobeButton() const { return nubiglobeButton_; }
    RootTips& tips() const { return *tips_; }

    void btnNubiglobeWasPressed(QWidget* sender);
    void btnFavoritesWasPressed(QWidget* sender);
    void btnLocateMeWasPressed(QWidget* sender);
    void btnInfoWasPressed(QWidget* sender);
    void bntHelpWasPressed(QWidget* sender);
    // Forecast and climate view: the tip names the view switched to; playback stops and the
    // slider goes to its start.
    void btnClimateWasPressed(QWidget* sender);
    void openWebCamTravel(QWidget* sender);
    // A screen the presenter showed went, whatever the way (replaced, closed by code or by the
    // user): the buttons that showed it open show it closed.
    void presentedViewControllerDidGoAway(const QString& identifier);

    void layerViewControllerShouldShowSettingsForLayer(LayerPanel& panel, int type) override;
    void layerViewControllerShouldHideSettingsForLayer(LayerPanel& panel, int type) override;
    void layerViewControllerDidChangeSelection(LayerPanel& panel) override;
    void layerViewControllerShowStormList(LayerPanel& panel) override;
    void layerViewControllerShouldShowTipForLayerDuration(LayerPanel& panel, int type,
                                                          double duration) override;
    void layerViewControllerShouldHideTipForLayer(LayerPanel& panel, int type) override;
    // A scene of the panel: with a mirrored partner the partner shows it (with the shared scene
    // manager) and the device's globe only flies to its region.
    void sceneViewcontrollerSceneWithIndexWasSelected(ScenePanel& panel, int index) override;
    // Tool items by number; share (6) is not answered here.
    void settingsBarViewControllerDidSelectItem(SettingsBarPanel& bar, int number) override;
    void favoritesViewController(ViewController& screen,
                                 const model::LocationResult& favorite) override;

private:
    void setUpActions(Environment& environment);
    void addTopBarButtons(QHBoxLayout* row);
    // The buttons the layout made: their actions.
    void connectLayoutButtons();
    // The sender's frame in the root view; without one, the tool bar's item `toolItem`.
    QRect anchorFrame(const QWidget* sender, int toolItem) const;
    // The side the tool bar's popovers open on: below its row in portrait, right of its
    // column in landscape (below an item low in the column there is no room).
    int toolBarArrows() const;
    // Layer items: their frame in the root view, the arrows and the popovers' options.
    QRect layerItemFrame(const LayerPanel& panel, int type) const;
    int layerArrows() const;
    PresentOptions layerPopoverOptions() const;
    // The screens the bars' buttons open: presses on the top bar reach its buttons (another
    // button acts at once, its own closes the screen) instead of only closing the popover.
    PresentOptions barPopoverOptions() const;
    void clearStormListViewController();

    RootGlobe* globe_ = nullptr;
    std::function<void(NubiglobeViewController&, const WebPageRequest&)> presentWebPage_;
    std::function<void(const QUrl&)> openURL_;
    std::unique_ptr<RootTips> tips_;
    QToolButton* favoritesButton_ = nullptr;
    QToolButton* helpButton_ = nullptr;
    QToolButton* nubiglobeButton_ = nullptr;
    bool inNoStormTip_ = false;
    // The tips at a tool item point at it from the side the tool bar leaves room on.
    int toolItemTipArrows() const;
    // The locate button's notices, as tips at its item; None takes a shown one away.
    void showLocateNotice(RootLocate::Notice notice);
    std::function<void(double seconds, std::function<void()> work)> after_;
    std::function<bool()> hasPositionSource_;
    std::unique_ptr<RootLocate> locate_;
};

}  // namespace app
