// Downloaded webcam images: decoded with Qt's readers, a thumbnail becomes a pin and the pin a
// point of interest, whatever the bytes are.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/POIManager.h"
#include "app/WebCam.h"
#include "app/WebCamsTravel.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QImage image =
        app::WebCamsTravel::decodeImage(std::string(reinterpret_cast<const char*>(data), size));
    if (image.isNull()) return 0;
    if (image.width() > app::kMaxWebCamImageSide || image.height() > app::kMaxWebCamImageSide)
        std::abort();
    const QImage pin = app::WebCamsTravel::createpickerImage(image);
    const int c = std::min(image.width(), image.height()) / 2 + 7;
    if (pin.isNull() || pin.width() < 2 * c || pin.height() < 2 * c + 20) std::abort();
    app::WebCam webCam(1, "fuzz", 0, 0);
    webCam.setImageForType(app::WebCamImagePin, pin);
    const auto poi = app::POIManager::poiForWebCam(webCam);
    if (!poi || !poi->hasImage() ||
        poi->image->pixels.size() != size_t(poi->image->width) * size_t(poi->image->height) * 4)
        std::abort();
    return 0;
}
