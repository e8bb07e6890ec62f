/*
 * Decides when the globe is mirrored, and builds or ends the mirror. Screen news, the delayed
 * look-up, a Yes to the question and the settings switch lead to setupMirroringForScreen, which
 * checks the device, then the stored setting, and only then changes anything. It and
 * disableMirroringOnCurrentScreen are a pair: one turns the device's background layers off, shows
 * the overlay and links the two globes, the other undoes this. The presence of mirroredWindow_ and
 * mirroredScreen_ tells the handlers whether a mirror is running and on which screen.
 */
#include "app/mirroring/ExternalScreenMirroring.h"

#include "app/globe/MapViewController.h"
#include "app/mirroring/DeviceModel.h"
#include "app/mirroring/ScreenModes.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "app/strings/LocalizedStrings.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

namespace app {

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
}  // namespace

// defaults_ and machine_ are read from env_, not from the moved-from parameter, so env_ must stay
// declared before them in the class. The machine string is fixed here; a later change of the
// environment variable has no effect.
ExternalScreenMirroring::ExternalScreenMirroring(MapViewController& device,
                                                 Environment environment, QObject* parent)
    : QObject(parent),
      device_(device),
      env_(std::move(environment)),
      defaults_(env_.defaults ? *env_.defaults : platform::UserDefaults::standardUserDefaults()),
      machine_(env_.machine ? *env_.machine : hardwareMachine()) {
    Q_ASSERT(env_.screens && env_.makeDisplay);
}

// The provider is disconnected first, so no screen news can start a mirror during teardown. The
// device's globe is touched only if a window exists.
ExternalScreenMirroring::~ExternalScreenMirroring() {
    setObservingScreens(false);
    if (mirroredWindow_) disableMirroringOnCurrentScreen();
}

bool ExternalScreenMirroring::checkIfDeviceIsSecondScreenCapable() const {
    return isSecondScreenCapable(machine_);
}

MapViewController* ExternalScreenMirroring::mirroredMapViewController() const {
    return mirroredWindow_ ? &mirroredWindow_->mapViewController() : nullptr;
}

void ExternalScreenMirroring::askToEnableExternalScreen() {
    // questionShows_ stops a second question while one is open, for example when a screen connects
    // and the delayed look-up fires before the user answers.
    if (questionShows_ || defaults_.boolForKey(key(kAskedForEnableExternalScreenKey))) return;
    questionShows_ = true;
    // The answer can come after this object is gone; the QPointer is then null and the answer is
    // dropped.
    QPointer<ExternalScreenMirroring> self(this);
    auto answer = [self](int buttonIndex) {
        if (self) self->alertViewDidDismissWithButtonIndex(buttonIndex);
    };
    const QString title = localizedString("Apple TV");
    const QString message = localizedString("Enable Apple TV external screen?");
    const QStringList yes{localizedString("Yes")};
    if (env_.alerts)
        env_.alerts->showQuestion(title, message, localizedString("No"), yes, answer);
    else
        platform::AlertPresenter::ask(title, message, localizedString("No"), yes, answer);
}

// The setting is stored before setupOutputScreen runs, because setupMirroringForScreen reads it
// and would otherwise ask again. A Yes leaves the asked key alone, so only a No silences later
// questions.
void ExternalScreenMirroring::alertViewDidDismissWithButtonIndex(int buttonIndex) {
    questionShows_ = false;
    if (buttonIndex == 1) {
        defaults_.setBool(true, key(kAppleTVKey));
        setupOutputScreen();
    } else {
        defaults_.setBool(false, key(kAppleTVKey));
        defaults_.setBool(true, key(kAskedForEnableExternalScreenKey));
    }
}

std::optional<ExternalScreen> ExternalScreenMirroring::findExternalScreen() const {
    const QList<ExternalScreen> screens = env_.screens->screens();
    if (screens.size() < 2) return std::nullopt;
    return screens[1];  // the device's own comes first
}

void ExternalScreenMirroring::setupOutputScreen() {
    if (const auto screen = findExternalScreen()) setupMirroringForScreen(*screen);
}

void ExternalScreenMirroring::scheduleSetupOutputScreen() {
    // Each schedule takes a new number and runs only if it is still the latest. Scheduled at 0 s
    // and again at 1 s, the first wakes at 3 s, finds 2 instead of its own 1 and does nothing; the
    // second runs at 4 s.
    const quint64 lookup = ++outputScreenLookups_;
    auto work = [self = QPointer<ExternalScreenMirroring>(this), lookup] {
        if (self && self->outputScreenLookups_ == lookup) self->setupOutputScreen();
    };
    if (env_.after)
        env_.after(kSetupOutputScreenDelay, std::move(work));
    else
        platform::dispatchMainAfter(kSetupOutputScreenDelay, std::move(work));
}

void ExternalScreenMirroring::setObservingScreens(bool observing) {
    // A repeated true would connect the signals twice and run each handler twice per event.
    if (observing == observing_) return;
    observing_ = observing;
    if (!observing) {
        // Only the connections kept in observed_ are cut, so others to the same provider stay.
        for (const QMetaObject::Connection& c : observed_) disconnect(c);
        observed_.clear();
        return;
    }
    ScreenProvider* p = env_.screens;
    observed_ = {
        connect(p, &ScreenProvider::screenDidConnect, this,
                &ExternalScreenMirroring::screenDidConnect),
        connect(p, &ScreenProvider::screenDidDisconnect, this,
                &ExternalScreenMirroring::screenDidDisconnect),
        connect(p, &ScreenProvider::screenModeDidChange, this,
                &ExternalScreenMirroring::screenModeDidChange),
    };
}

void ExternalScreenMirroring::screenDidConnect(const ExternalScreen& screen) {
    setupMirroringForScreen(screen);
}

// With nothing mirrored the call still goes through, and merely restores the layers and hides the
// overlay again.
void ExternalScreenMirroring::screenDidDisconnect(const ExternalScreen& screen) {
    // Another screen leaving takes nothing away.
    if (mirroredScreen_ && mirroredScreen_->id != screen.id) return;
    disableMirroringOnCurrentScreen();
}

void ExternalScreenMirroring::screenModeDidChange(const ExternalScreen& screen) {
    // The device's own screen changing is no reason to mirror onto it, nor another screen's
    // change a reason to leave the mirrored one.
    const QList<ExternalScreen> screens = env_.screens->screens();
    if (!screens.isEmpty() && screens.first().id == screen.id) return;
    if (mirroredScreen_ && mirroredScreen_->id != screen.id) return;
    // The teardown drops the window, so the set-up makes a fresh display; set-up alone would reuse
    // the old one. If nothing was mirrored yet, this acts like a newly attached screen.
    disableMirroringOnCurrentScreen();
    setupMirroringForScreen(screen);
}

void ExternalScreenMirroring::setupMirroringForScreen(const ExternalScreen& screen) {
    if (!checkIfDeviceIsSecondScreenCapable()) return;
    // Without the setting nothing is changed yet. A Yes comes back here through setupOutputScreen,
    // with the setting now on.
    if (!defaults_.boolForKey(key(kAppleTVKey))) {
        askToEnableExternalScreen();
        return;
    }
    device_.layerSwitches().setBackgroundLayerEnabled(false);
    setOverlayVisible(true);
    mirroredScreen_ = screen;
    // Qt cannot switch the screen's mode: the choice is kept, the window takes the screen.
    mirroredMode_ = chooseScreenMode(screen.availableModes);
    // An existing window is kept and moved by showOn, so calling this again for another screen
    // keeps the same globe.
    if (!mirroredWindow_) mirroredWindow_ = env_.makeDisplay();
    MapViewController& mirrored = mirroredWindow_->mapViewController();
    // Before its set-up, which happens once its window shows.
    mirrored.setScreenScale(float(screen.scale));
    // The second globe gets the device's own scene manager, not a copy, so both work on the same
    // saved scenes.
    mirrored.setSceneMgr(device_.sceneMgr());
    mirroredWindow_->showOn(screen);
    device_.setMirrored(&mirrored);
}

// May be called with nothing mirrored: the window steps are skipped and the rest sets the
// unmirrored state again.
void ExternalScreenMirroring::disableMirroringOnCurrentScreen() {
    if (mirroredWindow_) {
        // Shutdown comes before the reset because the engine frees its GL objects in the display's
        // context, which must still exist.
        mirroredWindow_->shutdown();
        mirroredWindow_.reset();  // closes its window
    }
    mirroredScreen_.reset();
    mirroredMode_ = QSize();
    device_.setMirrored(nullptr);
    device_.layerSwitches().setBackgroundLayerEnabled(true);
    setOverlayVisible(false);
}

// Switching off ends the mirror at once but leaves the stored setting as it is. Switching on shows
// nothing until a second screen is found.
void ExternalScreenMirroring::appleTVEnabledChanged(bool enabled) {
    if (!enabled) {
        disableMirroringOnCurrentScreen();
        return;
    }
    if (!checkIfDeviceIsSecondScreenCapable()) {
        platform::AlertPresenter* alerts = env_.alerts;
        const QString title = localizedString("Not possible");
        const QString message =
            localizedString("Sorry, unfortunately your device does not support screen mirroring.");
        if (alerts)
            alerts->showAlert(title, message, localizedString("Ok"));
        else
            platform::AlertPresenter::present(title, message, localizedString("Ok"));
        // The setting is put back to off, so that it does not claim a mirror this device cannot
        // give.
        defaults_.setBool(false, key(kAppleTVKey));
        if (env_.dismissQuickSettings) env_.dismissQuickSettings();
    }
    setupOutputScreen();
}

void ExternalScreenMirroring::setOverlayVisible(bool visible) {
    // The state is kept even without a callback, so isSecondScreenOverlayVisible still answers.
    overlayVisible_ = visible;
    if (env_.setOverlayVisible) env_.setOverlayVisible(visible);
}

}  // namespace app
