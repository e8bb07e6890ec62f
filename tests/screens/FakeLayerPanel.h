#pragma once
// A layer panel over a fake globe (temperature on, webcams offered) for a device the test
// gives, shown at `size`: its settings, notification centre, globe and clock live with it, and
// its icons are plain grey squares.
#include <QApplication>
#include <memory>

#include "app/traits/DeviceTraits.h"
#include "platform/NotificationCenter.h"
#include "screens/layers/LayerViewController.h"
#include "tests/screens/FakeLayerMap.h"
#include "tests/screens/FakeWallClock.h"
#include "tests/screens/ScreensTestSupport.h"

namespace screenstest {

class FakeLayerPanel {
public:
    FakeLayerPanel(app::DeviceTraits& traits, screens::StringLookup strings, QSize size) {
        map.temperature = true;
        map.webCamsAvailable = true;
        screens::LayerViewController::Environment environment;
        environment.defaults = defaults.defaults.get();
        environment.strings = std::move(strings);
        environment.images = [](const QString&) {
            QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::gray);
            return image;
        };
        environment.traits = &traits;
        environment.center = &center;
        environment.map = &map;
        environment.wallClock = &clock;
        environment.isStormBadgeEnabled = [] { return false; };
        environment.setStormBadgeEnabled = [](bool) {};
        panel = std::make_unique<screens::LayerViewController>(std::move(environment));
        panel->resize(size);
        panel->show();
        QApplication::processEvents();
    }

    // The globe's weather state is `state` as long as the loading line waits: the line shows
    // what the panel says of it.
    void showWeather(WeatherDataState state) {
        map.weather = state;
        panel->mapViewDidUpdate();
        clock.advanceBy(screens::LayerPanelModel::kLoadingLineDelayMs);
        panel->mapViewDidUpdate();
        QApplication::processEvents();
    }

    TempDefaults defaults;
    platform::NotificationCenter center;
    FakeLayerMap map;
    FakeWallClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc())};
    std::unique_ptr<screens::LayerViewController> panel;
};

}  // namespace screenstest
