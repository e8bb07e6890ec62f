/*
 * Builds the list of webcam points on a worker and passes it to the renderer in a later update.
 * Worker and manager meet only in shared_: the worker leaves a finished list in poisToSet under
 * the mutex, and update takes it out from there. A rebuild starts only when updatePOIs_ is set, as
 * it is at first.
 */
#include "streaming/poi/POIManager.h"

#include <QImage>
#include <cstring>
#include <utility>

#include "engine/HVEarthController.h"
#include "engine/POIRenderer.h"
#include "platform/Dispatch.h"
#include "streaming/webcams/WebCam.h"
#include "streaming/webcams/WebCamsTravel.h"

namespace streaming {

namespace {

// The image at its size in points as straight RGBA, top row first.
std::shared_ptr<const RgbaImage> rgbaImage(const QImage& image) {
    QImage points = image;
    // An image of 40 by 40 pixels with a ratio of 2 becomes 20 by 20 here.
    if (image.devicePixelRatio() != 1.0) {
        points = image.scaled(image.deviceIndependentSize().toSize(), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
        points.setDevicePixelRatio(1.0);
    }
    points = points.convertToFormat(QImage::Format_RGBA8888);
    auto out = std::make_shared<RgbaImage>();
    out->width = points.width();
    out->height = points.height();
    out->pixels.resize(size_t(out->width) * size_t(out->height) * 4);
    // Copying row by row keeps the output tightly packed whatever the stride of the QImage.
    for (int y = 0; y < out->height; ++y)
        std::memcpy(&out->pixels[size_t(y) * size_t(out->width) * 4], points.constScanLine(y),
                    size_t(out->width) * 4);
    return out;
}

}  // namespace

POIManager::POIManager() = default;

void POIManager::update(WebCamsTravel* webCams, HVEarthController& earthCtrl) {
    update(webCams, *earthCtrl.poiRenderer());
}

void POIManager::update(WebCamsTravel* webCams, POIRenderer& renderer) {
    std::optional<std::vector<std::shared_ptr<POI>>> finished;
    {
        std::lock_guard lock(shared_->mutex);
        // The swap empties poisToSet, so each list is handed over once, and the renderer is called
        // without the lock held.
        finished.swap(shared_->poisToSet);
    }
    if (finished) renderer.setPOIs(std::move(*finished));
    if (updatePOIs_) {
        // Runs after the hand-over, so the list started here reaches the renderer in a later
        // update at the earliest.
        updatePOIsWithWebCams(webCams ? std::optional(webCams->getWebCams()) : std::nullopt);
        updatePOIs_ = false;
    }
}

std::shared_ptr<POI> POIManager::poiForWebCam(WebCam& webCam) {
    std::shared_ptr<const RgbaImage> image = webCam.getPOIPixels(rgbaImage);
    if (!image) return nullptr;
    // Read before the image pointer is moved into the point below.
    const float w = float(image->width), h = float(image->height);
    auto poi = POI::initWithImage(std::move(image), float(webCam.longitude()),
                                  float(webCam.latitude()), webCam.webcamId());
    poi->occludesOthers = false;
    poi->autoPivot = false;
    poi->pivotX = w / 2;  // the bottom centre sits on the webcam
    poi->pivotY = h;
    return poi;
}

void POIManager::updatePOIsWithWebCams(
    std::optional<std::vector<std::shared_ptr<WebCam>>> webCams) {
    // The job holds its own references to the shared state and the webcams, not to the manager, so
    // it may outlive the manager.
    platform::dispatchGlobal([shared = shared_, webCams = std::move(webCams)] {
        shared->addedWebCams = webCams.has_value();
        std::vector<std::shared_ptr<POI>> pois;
        if (webCams)
            for (const auto& webCam : *webCams)
                if (auto poi = poiForWebCam(*webCam)) pois.push_back(std::move(poi));
        std::lock_guard lock(shared->mutex);
        // Replaces a list that no update has taken yet.
        shared->poisToSet = std::move(pois);
    });
}

}  // namespace streaming
