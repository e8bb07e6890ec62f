#pragma once
// One webcam of the public webcam directory: its id, title and place, and its images, which
// are downloaded from the directory's image server on demand. A getter that finds an image
// missing asks for it; WebCamsTravel downloads what is asked for, at most five at a time.
//
// Images that fail to arrive or to decode are asked for again after a pause that doubles up
// to kWebCamRetryPauseMax (webCamRetryPause), for as long as they are wanted: a picture server that
// was away for a while is back in the pins within that pause, and a broken image costs a few
// requests a minute, not one per frame.
//
// A webcam away from the view holds no pictures and wants none (setIsShown): its pictures go
// when it leaves the view, and a picture that arrives after that is not kept. Its failures and
// their pauses stay, so a broken picture that comes into view again still waits out its pause.
//
// Threads: the images, the wanted kinds and whether it is shown are guarded (the point-of-interest
// list is built on a worker); everything else belongs to the main thread.
#include <QImage>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/RgbaImage.h"
#include "streaming/webcams/WebCamRequest.h"

namespace streaming {

// Image slots; 0 to 3 are the kinds of the image server, the pin is made here.
enum WebCamImageType : int {
    WebCamImageIcon = 0,       // "icon", ".png"
    WebCamImageThumbnail = 1,  // "thumbnail", ".jpg"
    WebCamImageToenail = 2,    // "toenail", ".jpg"
    WebCamImagePreview = 3,    // "preview", ".jpg"
    WebCamImagePin = 4,        // made from the thumbnail
};
inline constexpr int kWebCamImageSlots = 5;
// "icon", "thumbnail", "toenail", "preview".
const char* webCamImageKindName(int kind);

class WebCam {
public:
    // `imageServer` is the base URL of the images; `isTablet` picks the larger preview.
    WebCam(uint64_t webcamId, std::string title, double longitude, double latitude,
           std::string imageServer = {}, bool isTablet = false);

    uint64_t webcamId() const { return webcamId_.load(); }
    const std::string& title() const { return title_; }
    double longitude() const { return longitude_.load(); }
    double latitude() const { return latitude_.load(); }

    // The pin; when missing, asks for the thumbnail it is made from and gives a null image.
    QImage getPOIImage();
    // The pin as the globe draws it, made by `make` once per pin and kept with it: the pins'
    // list is made anew whenever a picture arrives, and shares these instead of converting
    // every pin again. Null (and the thumbnail asked for) without a pin.
    using PinPixelsMaker = std::function<std::shared_ptr<const RgbaImage>(const QImage&)>;
    std::shared_ptr<const RgbaImage> getPOIPixels(const PinPixelsMaker& make);
    // The preview ("preview" on a tablet, else "toenail"); when missing, asks for it and gives
    // the thumbnail (possibly null) meanwhile.
    QImage getPreviewImage();
    QImage imageForType(int slot) const;
    void setImageForType(int slot, QImage image);

    // Whether the webcam is near the view (true from the start). Leaving it drops its
    // pictures and what it wanted; while away, nothing is wanted or kept.
    bool isShown() const;
    void setIsShown(bool shown);
    // Whether any picture is held (the pin and the kinds of the image server).
    bool hasImages() const;

    // Whether any kind is wanted (including kinds waiting out a pause).
    bool hasLoadingRequest() const;
    // The oldest wanted kind whose pause has ended at `now` (seconds), if any.
    std::optional<int> nextWantedKind(double now) const;
    // Bookkeeping of a download of `kind`: it arrived (no longer wanted), or it failed at
    // `now` (wanted again after a pause).
    void imageLoaded(int kind);
    void imageLoadFailed(int kind, double now);
    int failureCount(int kind) const;
    // Whether the image of `kind` fails on its own: it failed while the server sent other
    // pictures. Then its failures are its own and say nothing of the server's. Cleared when
    // it arrives.
    bool isFailingAlone(int kind) const;
    void setFailingAlone(int kind);

    bool isImageLoading() const { return isImageLoading_.load(); }
    void setIsImageLoading(bool loading) { isImageLoading_.store(loading); }

    // The image server's URL of `kind` (0..3): server, kind, "/", the id in decimal, extension.
    std::string urlForImageType(int kind) const;
    // GETs the image of `kind` within `limits`; `handler` runs on the handler queue (see
    // webCamFetchAsync).
    void loadImageDataAsyncForImageType(int kind, const WebCamFetchLimits& limits,
                                        WebCamQueues& queues, WebCamFetchHandler handler) const;

private:
    void want(int kind);  // with mutex_ held

    std::atomic<uint64_t> webcamId_;
    const std::string title_;
    std::atomic<double> longitude_, latitude_;
    const std::string imageServer_;
    const bool isTablet_;
    std::atomic<bool> isImageLoading_{false};

    mutable std::mutex mutex_;  // guards what follows
    bool shown_ = true;
    std::array<QImage, kWebCamImageSlots> image_;
    std::shared_ptr<const RgbaImage> pinPixels_;  // of the pin whose cache key follows
    qint64 pinPixelsKey_ = 0;
    std::deque<int> loadingRequests_;  // wanted kinds, oldest first
    std::array<int, 4> failures_{};
    std::array<double, 4> retryAfter_{};
    std::array<bool, 4> failingAlone_{};
};

}  // namespace streaming
