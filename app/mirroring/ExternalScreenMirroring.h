#pragma once
// The globe on a second screen, the root screen's part: when a screen is attached (or 3 s
// after each time the root screen shows, or when the user switches "appleTV" on) a capable device
// whose user agreed shows the globe there through a second globe screen of its own, in a
// window of its own; the device keeps its globe without the background layers, under an
// overlay. The second globe shares the device's saved scenes, is handed the device's time
// slider, follows its layer switches by their forwarding, and takes its whole layer state
// 2.0 s after it starts (MapViewController::delayedMirroredConfiguration). A screen detached
// ends it; a screen's mode change builds it again.
//
// The user is asked once, through the alert presenter; a No is kept under
// "askedForEnableExternalScreen" and the question does not come back.
//
// A plain class over a screen provider and a display factory, so that tests drive it with a
// fake screen list and globes over fake engines. Main thread only.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "app/mirroring/MirrorDisplay.h"
#include "app/mirroring/ScreenProvider.h"

namespace platform {
class AlertPresenter;
class UserDefaults;
}  // namespace platform

namespace app {

class MapViewController;

inline constexpr char kAskedForEnableExternalScreenKey[] = "askedForEnableExternalScreen";

class ExternalScreenMirroring : public QObject {
    Q_OBJECT
public:
    // The time after the root screen shows at which an attached screen is looked for.
    static constexpr double kSetupOutputScreenDelay = 3.0;

    struct Environment {
        platform::UserDefaults* defaults = nullptr;  // null: the standard ones
        ScreenProvider* screens = nullptr;           // required; outlives this
        platform::AlertPresenter* alerts = nullptr;  // null: the installed one
        std::optional<QString> machine;              // null: the "hw.machine" setting
        // Makes the second screen's window with its globe (required).
        std::function<std::unique_ptr<MirrorDisplay>()> makeDisplay;
        // Shows or hides the overlay over the device's globe.
        std::function<void(bool visible)> setOverlayVisible;
        // Closes the quick settings panel (after a refused switch).
        std::function<void()> dismissQuickSettings;
        // Runs work after a delay in seconds (null: on the main queue).
        std::function<void(double seconds, std::function<void()> work)> after;
    };

    // `device` is the device screen's globe; it outlives this.
    ExternalScreenMirroring(MapViewController& device, Environment environment,
                            QObject* parent = nullptr);
    ~ExternalScreenMirroring() override;

    bool checkIfDeviceIsSecondScreenCapable() const;
    // Asks once (nothing after a No, nor while the question shows).
    void askToEnableExternalScreen();
    // The answer: 1 Yes, anything else No.
    void alertViewDidDismissWithButtonIndex(int buttonIndex);
    // The first attached screen that is not the device's; nothing with a single screen.
    std::optional<ExternalScreen> findExternalScreen() const;
    // Mirrors to the attached screen when there is one.
    void setupOutputScreen();
    // The root screen shows (first, or back from the task bar): setupOutputScreen 3 s later.
    // A screen attached while it was away (and so unheard) is mirrored then. A later schedule
    // replaces one still waiting.
    void scheduleSetupOutputScreen();
    // The provider's news, heeded while observing (the root screen is visible).
    void setObservingScreens(bool observing);
    bool isObservingScreens() const { return observing_; }
    void screenDidConnect(const ExternalScreen& screen);
    void screenDidDisconnect(const ExternalScreen& screen);
    void screenModeDidChange(const ExternalScreen& screen);
    void setupMirroringForScreen(const ExternalScreen& screen);
    void disableMirroringOnCurrentScreen();
    // The quick settings' switch.
    void appleTVEnabledChanged(bool enabled);

    const std::optional<ExternalScreen>& mirroredScreen() const { return mirroredScreen_; }
    MirrorDisplay* mirroredWindow() const { return mirroredWindow_.get(); }
    MapViewController* mirroredMapViewController() const;
    // The mode chosen for the mirrored screen (invalid when none).
    QSize mirroredMode() const { return mirroredMode_; }
    bool isSecondScreenOverlayVisible() const { return overlayVisible_; }

private:
    void setOverlayVisible(bool visible);

    MapViewController& device_;
    Environment env_;
    platform::UserDefaults& defaults_;
    QString machine_;
    bool observing_ = false;
    bool questionShows_ = false;
    quint64 outputScreenLookups_ = 0;  // the schedule whose look-up may run
    bool overlayVisible_ = false;
    std::optional<ExternalScreen> mirroredScreen_;
    QSize mirroredMode_;
    std::unique_ptr<MirrorDisplay> mirroredWindow_;
    QList<QMetaObject::Connection> observed_;
};

}  // namespace app
