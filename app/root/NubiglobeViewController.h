#pragma once
// The root screen: the one composition root of the app window. It owns the globe view, which
// fills it, and lays its bars, containers and panels over the globe, never beside it; the
// heights the bars cover go to the globe screen as its top and bottom border heights (the
// engine leaves those strips out and keeps its insets there). The bottom bar holds the time
// slider with its play button and time stamp (on a phone the time stamp stands above the bar),
// and the place of the layer panel.
//
// The root makes its children and the screens it opens from the storyboard (by identifier)
// and never names a screen class; the screens library fills the storyboard. It presents
// screens through its presenter, by the device's idiom, and takes the idiom, orientation and
// screen scale from the device traits.
//
// Screens reach the root as the root of their window (`of`), and the globe screen through it.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/globe/GlobeView.h"
#include "app/mirroring/ExternalScreenMirroring.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "app/storms/HVStormReader.h"

class QLabel;
class QToolButton;
class QHBoxLayout;

namespace platform {
class UserDefaults;
}

namespace app {

class DeviceTraits;
class HVSlider;
class Presenter;
class Storyboard;
class ViewController;
class WindowTraitsWatcher;

class NubiglobeViewController : public QWidget, public QuickSettingsViewControllerDelegate {
    Q_OBJECT
public:
    // The identifier under which the root makes the layer panel; the screens library gives
    // the bar's temperature switch in its place until the panel exists.
    static constexpr char kLayerViewController[] = "LayerViewController";
    // The bars' background: white 20/255, opaque.
    static constexpr int kBarGray = 20;

    struct Environment {
        platform::UserDefaults* defaults = nullptr;  // null: the standard ones
        const Storyboard* storyboard = nullptr;      // null: no children
        DeviceTraits* traits = nullptr;              // null: a tablet of its own
        // Where the globe's weather comes from (null: none).
        GlobeView::StreamingFactory streamingFactory;
        // The screens for mirroring (null: Qt's), the second screen's window (null: a
        // MirrorWindow fed like the device's globe) and the device model (null: the setting).
        ScreenProvider* screens = nullptr;
        std::function<std::unique_ptr<MirrorDisplay>()> makeMirrorDisplay;
        std::optional<QString> machine;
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
    // The one storm reader of the app: the globe screen reads the feed into it and draws it
    // (and is its events delegate); the storm list is given it when it opens.
    const std::shared_ptr<HVStormReader>& stormReader() const { return stormReader_; }
    // A child made from the storyboard, by its identifier; null when there is none.
    ViewController* childViewController(const QString& identifier) const;

    // The play button: playback of the forecast hours on or off.
    void btnPlayPauseWasPressed();
    // The user moved the time slider: playback stops.
    void sliderDidChange();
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

    // Lays the bars over the globe and gives the heights they cover to the globe screen.
    void layoutBars();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The screens' news is heeded while the root shows; 3 s after it first shows an attached
    // screen is looked for.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    void addChild(const QString& identifier, QWidget* place);
    // The globe's pickers get the root's widgets and the mini picker.
    void setUpPickers();
    void updateBorderHeights();
    void setPlaying(bool playing);

    platform::UserDefaults& defaults_;
    const Storyboard* storyboard_;
    std::shared_ptr<HVStormReader> stormReader_;
    QPointer<DeviceTraits> traits_;
    GlobeView* mapView_;
    QWidget* topBar_;
    QWidget* bottomBar_;
    QHBoxLayout* bottomRow_;
    HVSlider* slider_;
    QToolButton* playPauseButton_;
    QLabel* timestamp_;
    QLabel* fpsLabel_;
    QLabel* trafficLabel_;
    QWidget* layerPlace_;
    Presenter* presenter_;
    WindowTraitsWatcher* traitsWatcher_;
    QList<QPointer<ViewController>> children_;
    QWidget* secondScreenOverlay_;
    std::unique_ptr<ScreenProvider> ownScreens_;
    std::unique_ptr<ExternalScreenMirroring> mirroring_;
    bool hasAppeared_ = false;
};

}  // namespace app
