#pragma once
// What the settings and quick settings tests share: a web view that only records what it is
// asked to load, the settings screens over a test's defaults, texts and sites, and a stand-in
// for the root screen that opens them through the presenter as the root does.
#include <QCoreApplication>
#include <QEvent>
#include <QRect>
#include <QWidget>
#include <vector>

#include "app/presentation/Presenter.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "app/root/SettingsPresentation.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/web/WebView.h"
#include "tests/screens/ScreensTestSupport.h"

namespace screenstest {

class RecordingWebView : public screens::WebView {
public:
    QWidget page;
    QUrl requested;
    QWidget* widget() override { return &page; }
    void loadRequest(const QUrl& url) override { requested = url; }
    QUrl url() const override { return requested; }
    void stopLoading() override {}
    bool isLoading() const override { return false; }
    bool canGoBack() const override { return false; }
    bool canGoForward() const override { return false; }
    void goBack() override {}
    void goForward() override {}
};

// Widgets closed with deleteLater go now.
inline void deleteLaterNow() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The settings screens over the test's defaults and notification queue, the app's English
// texts, German as the page language and sites of the test's.
inline screens::SettingsScreensEnvironment settingsEnvironment(platform::UserDefaults& defaults,
                                                               platform::NotificationQueue* queue,
                                                               bool isPhone) {
    screens::SettingsScreensEnvironment environment;
    environment.strings = appStrings();
    environment.defaults = &defaults;
    environment.queue = queue;
    environment.isPhone = [isPhone] { return isPhone; };
    environment.version = [] { return QStringLiteral("2.4.1 (907)"); };
    environment.sites = {"http://pages.test:8080", "https://company.test",
                         QUrl("https://social.test/@nubiglobe")};
    environment.webViews = [] { return std::make_unique<RecordingWebView>(); };
    environment.localizations = [] { return QStringList{"en", "de"}; };
    environment.locale = [] { return QLocale(QLocale::German, QLocale::Germany); };
    return environment;
}

// The root screen's part in the settings: its settings button opens the quick settings panel
// as the root does, and it answers the panel as the root does. External-screen mirroring is
// a stand-in that refuses when told to, as a device that cannot mirror does: it stores NO
// and closes the panel.
class SettingsRootStandIn : public app::QuickSettingsViewControllerDelegate {
public:
    SettingsRootStandIn(platform::UserDefaults& defaults, bool isPhone,
                        platform::NotificationQueue* queue = nullptr)
        : defaults_(defaults),
          traits_(isPhone ? app::DeviceIdiom::Phone : app::DeviceIdiom::Tablet),
          presenter_(&host_, traits_) {
        host_.resize(isPhone ? 414 : 1024, isPhone ? 736 : 768);
        screens::registerSettingsScreens(storyboard_,
                                         settingsEnvironment(defaults, queue, isPhone));
    }

    QWidget& host() { return host_; }
    app::Presenter& presenter() { return presenter_; }
    const app::Storyboard& storyboard() const { return storyboard_; }
    static QRect settingsButtonFrame() { return {900, 10, 40, 40}; }

    bool btnSettingsWasPressed() {
        return app::presentQuickSettings(presenter_, storyboard_, this, settingsButtonFrame());
    }
    void dismissQuickSettingsAndOpenSettingsRoot(app::QuickSettingsPanel&) override {
        app::presentSettingsRoot(presenter_, storyboard_);
    }
    void dismissQuickSettings(app::QuickSettingsPanel&) override {
        app::dismissQuickSettings(presenter_);
    }
    void appleTVEnabledChanged(bool enabled) override {
        mirroringRequests.push_back(enabled);
        if (enabled && !canMirror) {
            defaults_.setBool(false, QString::fromLatin1(app::kAppleTVKey));
            app::dismissQuickSettings(presenter_);
        }
    }

    bool canMirror = true;
    std::vector<bool> mirroringRequests;

private:
    platform::UserDefaults& defaults_;
    QWidget host_;
    app::DeviceTraits traits_;
    app::Presenter presenter_;
    app::Storyboard storyboard_;
};

}  // namespace screenstest
