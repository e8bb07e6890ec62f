#pragma once
// A layer panel over a fake globe (temperature on, webcams offered) for a device the test
// gives, placed in a window as the root places it: its settings, notification centre, globe and
// clock live with it, and its icons are plain grey squares. The window stands in for the root's,
// in which the panel's weather line may reach beyond the panel.
#include <QApplication>
#include <QWidget>
#include <memory>

#include "app/traits/DeviceTraits.h"
#include "platform/NotificationCenter.h"
#include "screens/layers/LayerViewController.h"
#include "tests/screens/FakeLayerMap.h"
#include "tests/screens/FakeWallClock.h"
#include "tests/screens/ScreensTestSupport.h"

namespace screenstest {

// A window and where the panel lies in it.
struct LayerPanelLayout {
    const char* name;
    app::DeviceIdiom idiom;
    QSize window;
    QRect panel;
};

// The panel as the root lays it out: a tablet's column at the right of a landscape window and
// its row at the bottom of a portrait one, a phone's thin row upright and its thin column
// sideways.
inline const LayerPanelLayout kLayerPanelLayouts[] = {
    {"tablet column", app::DeviceIdiom::Tablet, {1280, 800}, {1140, 48, 140, 694}},
    {"tablet row", app::DeviceIdiom::Tablet, {600, 800}, {0, 622, 600, 120}},
    {"phone row", app::DeviceIdiom::Phone, {450, 900}, {0, 782, 450, 60}},
    {"phone column", app::DeviceIdiom::Phone, {900, 450}, {840, 48, 60, 344}}};

class FakeLayerPanel {
public:
    FakeLayerPanel(const LayerPanelLayout& layout, screens::StringLookup strings)
        : traits(layout.idiom) {
        traits.windowDidResize(layout.window);
        map.temperature = true;
        map.webCamsAvailable = true;
        window.resize(layout.window);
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
        panel = std::make_unique<screens::LayerViewController>(std::move(environment), &window);
        panel->setGeometry(layout.panel);
        window.show();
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

    app::DeviceTraits traits;
    TempDefaults defaults;
    platform::NotificationCenter center;
    FakeLayerMap map;
    FakeWallClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc())};
    QWidget window;
    std::unique_ptr<screens::LayerViewController> panel;  // in the window, and gone before it
};

}  // namespace screenstest
