// Links and push payloads from outside: a second start's hand-off message (the first byte 0),
// or a scene link's text (1: as given, 2: after the scene prefix). What reads must read alike
// a second time, and every part of a payload must be taken apart without harm.
#include "app/links/IncomingLinks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/scenes/SceneArchive.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void takeApart(const QVariant& value) {
    (void)app::NubiglobeAppDelegate::parsePluviScene(value);
    const QVariantMap map = value.toMap();
    (void)app::pushLocation(map.value(app::pushkeys::kLocation));
    (void)app::NubiglobeAppDelegate::parsePluviScene(map.value(app::pushkeys::kScene));
    (void)QUrl(map.value(app::pushkeys::kLink).toString());
    (void)map.value(app::pushkeys::kDataType).toInt();
}

}  // namespace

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
            if (!handOff->link.isEmpty()) (void)app::sceneFromLink(handOff->link);
            break;
        }
        case 1:
            (void)app::sceneFromLink(QString::fromUtf8(bytes));
            break;
        default: {
            auto scene = app::sceneFromLink(QString::fromLatin1(app::kSceneLinkPrefix) +
                                            QString::fromLatin1(bytes));
            if (!scene) return 0;
            auto link = app::linkForScene(*scene);
            check(link.ok() && app::sceneFromLink(*link).ok());
            break;
        }
    }
    return 0;
}
