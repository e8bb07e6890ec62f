// Downloaded webcam images: decoded with Qt's readers (and kept at most at their kind's size), a
// thumbnail becomes a pin and the pin a point of interest, whatever the bytes are.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "streaming/poi/POIManager.h"
#include "streaming/webcams/WebCam.h"
#include "streaming/webcams/WebCamsTravel.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QImage image = streaming::WebCamsTravel::decodeImage(
        std::string(reinterpret_cast<const char*>(data), size));
    if (image.isNull()) return 0;
    // Decoded as a picture of a kind, it fits that kind's size.
    const int kind = int(size % 4);
    const QImage fitted = streaming::WebCamsTravel::decodeImage(
        std::string(reinterpret_cast<const char*>(data), size), kind);
    if (fitted.isNull() || fitted.width() > streaming::kWebCamImageFit[kind] ||
        fitted.height() > streaming::kWebCamImageFit[kind])
        std::abort();
    if (image.width() > streaming::kMaxWebCamImageSide ||
        image.height() > streaming::kMaxWebCamImageSide)
        std::abort();
    const QImage pin = streaming::WebCamsTravel::createpickerImage(image);
    const int c = std::min(image.width(), image.height()) / 2 + 7;
    if (pin.isNull() || pin.width() < 2 * c || pin.height() < 2 * c + 20) std::abort();
    streaming::WebCam webCam(1, "fuzz", 0, 0);
    webCam.setImageForType(streaming::WebCamImagePin, pin);
    const auto poi = streaming::POIManager::poiForWebCam(webCam);
    if (!poi || !poi->hasImage() ||
        poi->image->pixels.size() != size_t(poi->image->width) * size_t(poi->image->height) * 4)
        std::abort();
    return 0;
}
