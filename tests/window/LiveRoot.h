#pragma once
// The root screen over the live globe in the window tests: the map service and the webcam
// directory at the stand-in, given through the environment as the app reads them.
#include <QByteArray>
#include <QtGlobal>

#include "app/delegate/AppWiring.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "platform/UserDefaults.h"
#include "tests/support/StandinProcess.h"

namespace windowtest {

inline constexpr const char* kStandinSettings[] = {"NUBI_MAP_SERVICE_URL", "NUBI_WEBCAM_REST_URL",
                                                   "NUBI_WEBCAM_IMAGES_URL",
                                                   "NUBI_WEBCAM_DEVELOPER_ID"};

inline void useStandinSettings(const testsupport::StandinProcess& standin) {
    qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin.base()));
    qputenv("NUBI_WEBCAM_REST_URL", QByteArray::fromStdString(standin.url("/webcams/rest")));
    qputenv("NUBI_WEBCAM_IMAGES_URL", QByteArray::fromStdString(standin.url("/webcams/images")));
    qputenv("NUBI_WEBCAM_DEVELOPER_ID", "window test");
}

inline void forgetStandinSettings() {
    for (const char* name : kStandinSettings) qunsetenv(name);
}

// The root's environment with the app's screens and no weather service: the globe draws no
// weather.
inline app::NubiglobeViewController::Environment rootEnvironment(platform::UserDefaults& defaults,
                                                                 app::Storyboard& storyboard,
                                                                 app::DeviceTraits& traits) {
    app::NubiglobeViewController::Environment environment;
    environment.defaults = &defaults;
    environment.storyboard = &storyboard;
    environment.traits = &traits;
    return environment;
}

// The root's environment with the app's streaming and the webcam directory's settings; call
// after useStandinSettings.
inline app::NubiglobeViewController::Environment liveRootEnvironment(
    platform::UserDefaults& defaults, app::Storyboard& storyboard, app::DeviceTraits& traits) {
    app::NubiglobeViewController::Environment environment =
        rootEnvironment(defaults, storyboard, traits);
    environment.streamingFactory = app::makeStreamingService;
    environment.webCamDirectory = app::webCamDirectorySettings();
    return environment;
}

}  // namespace windowtest
