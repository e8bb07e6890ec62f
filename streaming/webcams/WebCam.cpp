/*
 * Keeps one webcam's pictures and the list of kinds still to be downloaded. A getter that misses a
 * picture queues its kind through want, nextWantedKind offers it to the downloader, and
 * imageLoaded takes it off the list while imageLoadFailed leaves it there with a pause. Public
 * methods that touch this state lock mutex_ themselves, so none of them may be called with it
 * held.
 */
#include "streaming/webcams/WebCam.h"

#include <algorithm>
#include <utility>

namespace streaming {

const char* webCamImageKindName(int kind) {
    static const char* const names[4] = {"icon", "thumbnail", "toenail", "preview"};
    return kind >= 0 && kind < 4 ? names[kind] : "";
}

WebCam::WebCam(uint64_t webcamId, std::string title, double longitude, double latitude,
               std::string imageServer, bool isTablet)
    : webcamId_(webcamId),
      title_(std::move(title)),
      longitude_(longitude),
      latitude_(latitude),
      imageServer_(std::move(imageServer)),
      isTablet_(isTablet) {}

// Takes no lock itself, because the getters calling it already hold mutex_ and a std::mutex can't
// be locked twice by one thread.
void WebCam::want(int kind) {
    if (kind < 0 || kind > 3 || !shown_) return;
    // A kind already queued keeps its place, so asking every frame neither adds duplicates nor
    // changes the order.
    if (std::find(loadingRequests_.begin(), loadingRequests_.end(), kind) == loadingRequests_.end())
        loadingRequests_.push_back(kind);
}

QImage WebCam::getPOIImage() {
    std::lock_guard lock(mutex_);
    if (image_[WebCamImagePin].isNull()) want(WebCamImageThumbnail);
    return image_[WebCamImagePin];
}

std::shared_ptr<const RgbaImage> WebCam::getPOIPixels(const PinPixelsMaker& make) {
    QImage pin;
    {
        std::lock_guard lock(mutex_);
        pin = image_[WebCamImagePin];
        if (pin.isNull()) {
            want(WebCamImageThumbnail);
            return nullptr;
        }
        // QImage gives changed contents a new cache key, so equal keys mean the kept pixels still
        // belong to this pin.
        if (pinPixels_ && pinPixelsKey_ == pin.cacheKey()) return pinPixels_;
    }
    std::shared_ptr<const RgbaImage> pixels = make(pin);  // outside the lock: a copy per pixel
    std::lock_guard lock(mutex_);
    // While unlocked, the pin may have been replaced or dropped; then the caller still gets these
    // pixels, but they are not kept.
    if (image_[WebCamImagePin].cacheKey() == pin.cacheKey()) {
        pinPixels_ = pixels;
        pinPixelsKey_ = pin.cacheKey();
    }
    return pixels;
}

QImage WebCam::getPreviewImage() {
    std::lock_guard lock(mutex_);
    const int kind = isTablet_ ? WebCamImagePreview : WebCamImageToenail;
    if (!image_[size_t(kind)].isNull()) return image_[size_t(kind)];
    want(kind);
    return image_[WebCamImageThumbnail];
}

QImage WebCam::imageForType(int slot) const {
    std::lock_guard lock(mutex_);
    return slot >= 0 && slot < kWebCamImageSlots ? image_[size_t(slot)] : QImage();
}

void WebCam::setImageForType(int slot, QImage image) {
    if (slot < 0 || slot >= kWebCamImageSlots) return;
    std::lock_guard lock(mutex_);
    if (!shown_) return;  // arrived after the webcam left the view
    image_[size_t(slot)] = std::move(image);
    // Frees the old pin's pixels at once; the next getPOIPixels makes new ones.
    if (slot == WebCamImagePin) pinPixels_.reset();
}

bool WebCam::isShown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

void WebCam::setIsShown(bool shown) {
    std::array<QImage, kWebCamImageSlots> dropped;  // freed outside the lock
    std::shared_ptr<const RgbaImage> droppedPixels;
    // Locals are destroyed in reverse order, so declaring the lock after the two holders releases
    // it before the pictures are freed.
    std::lock_guard lock(mutex_);
    shown_ = shown;
    if (shown) return;
    dropped.swap(image_);
    droppedPixels.swap(pinPixels_);
    loadingRequests_.clear();
}

bool WebCam::hasImages() const {
    std::lock_guard lock(mutex_);
    return pinPixels_ ||
           std::any_of(image_.begin(), image_.end(), [](const QImage& i) { return !i.isNull(); });
}

bool WebCam::hasLoadingRequest() const {
    std::lock_guard lock(mutex_);
    return !loadingRequests_.empty();
}

std::optional<int> WebCam::nextWantedKind(double now) const {
    std::lock_guard lock(mutex_);
    // A kind in its pause is passed over without blocking those behind it. With kinds 1 and 3
    // queued and kind 1 paused until 50, a call at 40 gives 3 and one at 50 gives 1. The index is
    // in range because want queues only 0 to 3.
    for (int kind : loadingRequests_)
        if (retryAfter_[size_t(kind)] <= now) return kind;
    return std::nullopt;
}

void WebCam::imageLoaded(int kind) {
    std::lock_guard lock(mutex_);
    loadingRequests_.erase(std::remove(loadingRequests_.begin(), loadingRequests_.end(), kind),
                           loadingRequests_.end());
    if (kind < 0 || kind > 3) return;
    failures_[size_t(kind)] = 0;
    failingAlone_[size_t(kind)] = false;
}

// The kind stays in loadingRequests_, so it is offered again once the pause is over, unless the
// webcam leaves the view first.
void WebCam::imageLoadFailed(int kind, double now) {
    if (kind < 0 || kind > 3) return;
    std::lock_guard lock(mutex_);
    // Never given up: a picture server that was away must not leave the webcams without
    // pins for the rest of the run.
    const int failures = ++failures_[size_t(kind)];
    // The count is raised first, so the first failure asks for the pause of 1, and an arrival sets
    // it back to 0.
    retryAfter_[size_t(kind)] = now + webCamRetryPause(failures);
}

int WebCam::failureCount(int kind) const {
    std::lock_guard lock(mutex_);
    return kind >= 0 && kind < 4 ? failures_[size_t(kind)] : 0;
}

bool WebCam::isFailingAlone(int kind) const {
    std::lock_guard lock(mutex_);
    return kind >= 0 && kind < 4 && failingAlone_[size_t(kind)];
}

void WebCam::setFailingAlone(int kind) {
    if (kind < 0 || kind > 3) return;
    std::lock_guard lock(mutex_);
    failingAlone_[size_t(kind)] = true;
}

// For webcam 42, kind 1 gives the server followed by /thumbnail/42.jpg, and kind 0 ends in
// /icon/42.png.
std::string WebCam::urlForImageType(int kind) const {
    return imageServer_ + "/" + webCamImageKindName(kind) + "/" + std::to_string(webcamId()) +
           (kind == WebCamImageIcon ? ".png" : ".jpg");
}

// Changes nothing in the webcam: the kind stays wanted until imageLoaded is called or the webcam
// leaves the view.
void WebCam::loadImageDataAsyncForImageType(int kind, const WebCamFetchLimits& limits,
                                            WebCamQueues& queues,
                                            WebCamFetchHandler handler) const {
    webCamFetchAsync(urlForImageType(kind), limits, queues, std::move(handler));
}

}  // namespace streaming
