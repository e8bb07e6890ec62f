#pragma once
// Stand-ins for the mirroring's surroundings: screens the test attaches and detaches, and a
// second screen's window whose globe runs over a fake engine.
#include <functional>
#include <vector>

#include "app/globe/MapViewController.h"
#include "app/mirroring/MirrorDisplay.h"
#include "app/mirroring/ScreenProvider.h"
#include "tests/support/FakeGlobeEngine.h"

namespace apptest {

using app::ExternalScreen;
using app::MapViewController;
using testsupport::FakeGlobeEngine;

// Screens the test attaches and detaches.
class FakeScreens : public app::ScreenProvider {
public:
    QList<ExternalScreen> screens() const override { return list; }
    void attach(const ExternalScreen& screen) {
        list.append(screen);
        emit screenDidConnect(screen);
    }
    void detach(quintptr id) {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].id == id) {
                const ExternalScreen gone = list.takeAt(i);
                emit screenDidDisconnect(gone);
                return;
            }
    }
    void changeModes(quintptr id, QList<QSize> modes) {
        for (ExternalScreen& s : list)
            if (s.id == id) {
                s.availableModes = std::move(modes);
                emit screenModeDidChange(s);
            }
    }
    QList<ExternalScreen> list;
};

inline const ExternalScreen kDevice{1, "device", {0, 0, 1024, 768}, 2.0, {{2048, 1536}}};
inline const ExternalScreen kTV{2, "tv", {0, 0, 1920, 1080}, 1.0, {{1280, 720}, {1920, 1080}}};
inline const ExternalScreen kProjector{3, "projector", {0, 0, 1024, 768}, 1.0, {{1024, 768}}};

// The second screen's window: its globe over a fake engine, set up when first shown.
class FakeDisplay : public app::MirrorDisplay {
public:
    FakeDisplay(platform::UserDefaults& defaults, MapViewController::Clock clock)
        : controller(defaults, std::move(clock)) {}
    MapViewController& mapViewController() override { return controller; }
    void showOn(const ExternalScreen& screen) override {
        shownOn.push_back(screen);
        if (controller.isViewLoaded()) return;
        auto fake = std::make_unique<FakeGlobeEngine>();
        engine = fake.get();
        controller.viewDidLoad(std::move(fake));
        engine->setIsBackgroundLayerEnabled(true);
    }
    ~FakeDisplay() override {
        if (onGone) onGone(controller.earthController() == nullptr);
    }
    void shutdown() override { controller.shutdown(); }
    // Told as it goes whether its engine was stopped first (through `shutdown`, where the real
    // window makes its own GL context current).
    std::function<void(bool engineStopped)> onGone;
    MapViewController controller;
    FakeGlobeEngine* engine = nullptr;
    std::vector<ExternalScreen> shownOn;
};

}  // namespace apptest
