// Links and push payloads from outside: a second start's hand-off message (the first byte 0),
// or a scene link's text (1: as given, 2: after the scene prefix). What reads must read alike
// a second time, and every part of a payload must be taken apart without harm. Every scene
// and place read is then shown on a globe screen as the root shows it, and flown to the end:
// a number that stalls the camera shows as a time-out.
#include "app/links/IncomingLinks.h"

#include <QApplication>
#include <QDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/globe/LayerSwitches.h"
#include "app/globe/MapViewController.h"
#include "app/scenes/SceneArchive.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// A globe screen over an engine whose view follows the camera, as the app's does, in a view of
// 400 x 200 points at 30 frames a second.
class Globe {
public:
    Globe() {
        auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
        engine->viewRectFollowsRender = true;
        engine->setIs3DEnabled(true);
        map_.viewDidLoad(std::move(engine));
        frames(2);
    }
    // Flies until the flight ends, at most for as long as a flight of the app takes.
    void fly() {
        for (int n = 0; n < 300 && map_.camera().isViewRectAnimated(); ++n) frames(1);
        frames(2);
    }
    void show(const app::PluviScene& scene) {
        map_.layerSwitches().setScene(scene);
        fly();
    }
    void centre(const app::PushLocation& place) {
        map_.centerOnCoordinate(place.coordinate, place.zoom);
        fly();
    }

private:
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            clock_ += 1.0 / 30;
            map_.update();
            map_.glkViewDrawInRect(0, 400, 200);
        }
    }
    static platform::UserDefaults& defaults() {
        static platform::UserDefaults d(QDir::temp().filePath("fuzz-links.plist").toStdString());
        return d;
    }
    double clock_ = 100.0;
    app::MapViewController map_{defaults(), [this] { return clock_; }};
};

void show(const app::PluviScenePtr& scene) {
    if (scene) Globe().show(*scene);
}

void takeApart(const QVariant& value) {
    show(app::NubiglobeAppDelegate::parsePluviScene(value));
    const QVariantMap map = value.toMap();
    if (map.contains(app::pushkeys::kLocation))
        Globe().centre(app::pushLocation(map.value(app::pushkeys::kLocation)));
    show(app::NubiglobeAppDelegate::parsePluviScene(map.value(app::pushkeys::kScene)));
    (void)QUrl(map.value(app::pushkeys::kLink).toString());
    (void)map.value(app::pushkeys::kDataType).toInt();
}

void showLinked(const QString& link) {
    if (auto scene = app::sceneFromLink(link)) show(*scene);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);  // the globe screen's widgets, kept for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (app::registerSceneArchiveClasses(), true);
    (void)registered;
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
        case 0: {
            auto handOff = app::readHandOffMessage(bytes);
            if (!handOff) return 0;
            auto again = app::readHandOffMessage(app::handOffMessage(*handOff));
            check(again.ok() && *again == *handOff);
            for (const char* key :
                 {app::pushkeys::kScene, app::pushkeys::kStorm, app::pushkeys::kPopup})
                takeApart(handOff->payload.value(key));
            if (!handOff->link.isEmpty()) showLinked(handOff->link);
            break;
        }
        case 1:
            showLinked(QString::fromUtf8(bytes));
            break;
        default: {
            auto scene = app::sceneFromLink(QString::fromLatin1(app::kSceneLinkPrefix) +
                                            QString::fromLatin1(bytes));
            if (!scene) return 0;
            auto link = app::linkForScene(*scene);
            check(link.ok() && app::sceneFromLink(*link).ok());
            show(*scene);
            break;
        }
    }
    return 0;
}
