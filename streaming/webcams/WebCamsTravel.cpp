#include "streaming/webcams/WebCamsTravel.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "platform/Dispatch.h"

namespace streaming {

// What the answers posted to the main queue share with the client: they may arrive after it
// went away, and then leave it alone.
struct WebCamsTravel::Shared {
    std::atomic<bool> alive{true};
    std::atomic<uint64_t> trafficBytes{0};
};

namespace {

using nlohmann::json;

// An unsigned 64-bit id from a number or a decimal string.
std::optional<uint64_t> idValue(const json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        if (i < 0) return std::nullopt;
        return uint64_t(i);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!(d >= 0.0 && d < 18446744073709551616.0) || d != std::floor(d)) return std::nullopt;
        return uint64_t(d);
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        uint64_t id = 0;
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), id);
        if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
        return id;
    }
    return std::nullopt;
}

// A finite number from a number or a decimal string.
std::optional<double> numberValue(const json& v) {
    double d = 0;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace

WebCamsTravel::WebCamsTravel(Delegate delegate, WebCamDirectorySettings settings)
    : settings_(std::move(settings)),
      shared_(std::make_shared<Shared>()),
      queues_(std::make_unique<WebCamQueues>()),
      delegate_(std::move(delegate)) {}

WebCamsTravel::~WebCamsTravel() {
    shared_->alive = false;
    queues_.reset();  // stops the downloads, then waits for them and their handlers
}

double WebCamsTravel::now() const {
    if (settings_.now) return settings_.now();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void WebCamsTravel::connect() {
    connectionStatus_ = Connecting;
    executeJSONWebCamRequestForViewRect(::GeoRect::null(), 0);
}

bool WebCamsTravel::reconnectWhenDue() {
    if (connectionStatus_ != Failed || webCamRequestIsRunning_ || now() < reconnectAfter_)
        return false;
    connect();
    return true;
}

std::vector<std::shared_ptr<WebCam>> WebCamsTravel::getWebCams() const {
    std::vector<std::shared_ptr<WebCam>> out;
    out.reserve(webCams_.size());
    for (const auto& entry : webCams_) out.push_back(entry.second);
    return out;
}

std::shared_ptr<WebCam> WebCamsTravel::getWebCamForId(uint64_t webcamId) const {
    const auto it = webCams_.find(webcamId);
    return it == webCams_.end() ? nullptr : it->second;
}

uint64_t WebCamsTravel::traffic() const { return shared_->trafficBytes.load(); }

int WebCamsTravel::zoomLevelForViewScale(float viewScale) {
    if (!(viewScale > 0.0f) || !std::isfinite(viewScale)) return 1;
    return int(std::round(std::log(double(viewScale)) * 1.4426950408889634)) + 1;
}

::GeoRect WebCamsTravel::requestRectForViewRect(const ::GeoRect& rect, bool is3DEnabled) {
    if (!is3DEnabled) return rect;
    const double middle = (rect.y + rect.height / 2.0) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(middle);
    const double factor = c <= 0.1 ? 10.0 : 1.0 / c;
    ::GeoRect wide = rect;
    wide.width = rect.width * factor;
    wide.x = rect.x + rect.width / 2.0 - wide.width / 2.0;
    return wide;
}

void WebCamsTravel::updateWebCamsForViewRect(const ::GeoRect& rect, float deltaTime,
                                             bool is3DEnabled, float viewScale) {
    downloadWebCamImages();
    if (webCamRequestIsRunning_ || rect.isNull()) return;
    const float delay = updateDelay_;
    updateDelay_ = delay - deltaTime;
    viewRectIntersection_ = rect.intersection(lastViewRect_);
    if (!viewRectIntersection_.isNull() && !(delay > 0.0f)) {
        const double common = viewRectIntersection_.area();
        const double r1 = common / rect.area(), r2 = common / lastViewRect_.area();
        const auto alike = [](double r) { return r > 0.8 && r < 1.25; };
        if (alike(r1) && alike(r2)) return;  // not changed enough
        updateDelay_ = 0.5f;
    }
    lastViewRect_ = rect;
    if (updateDelay_ > 0.0f) return;  // wait for the view to settle
    executeJSONWebCamRequestForViewRect(requestRectForViewRect(rect, is3DEnabled),
                                        zoomLevelForViewScale(viewScale));
}

void WebCamsTravel::executeJSONWebCamRequestForViewRect(const ::GeoRect& rect, int zoomLevel) {
    webCamRequestIsRunning_ = true;
    WebCamRequest(settings_).loadJSONDataAsyncForRect(
        rect, zoomLevel, *queues_, [shared = shared_, self = this](WebCamFetchResult result) {
            shared->trafficBytes += result.bytesReceived;
            std::optional<std::vector<WebCamListing>> listings;
            if (result.body) listings = parseWebCamDirectoryAnswer(*result.body);
            platform::dispatchMain([shared, self, listings = std::move(listings)] {
                if (shared->alive) self->mergeWebCams(listings);
            });
        });
}

void WebCamsTravel::mergeWebCams(const std::optional<std::vector<WebCamListing>>& listings) {
    webCamRequestIsRunning_ = false;
    if (!listings) {
        connectionStatus_ = Failed;  // the webcams stay
        reconnectAfter_ = now() + webCamRetryPause(++directoryFailures_);
        // The view that failed is asked again at the first step after a reconnect, however
        // little the view moved meanwhile: its webcams never arrived.
        lastViewRect_ = ::GeoRect::null();
        return;
    }
    connectionStatus_ = Answered;
    directoryFailures_ = 0;
    std::set<uint64_t> listed;
    for (const WebCamListing& l : *listings) listed.insert(l.webcamId);
    bool changed = false;
    for (auto it = webCams_.begin(); it != webCams_.end();) {
        if (listed.count(it->first)) {
            ++it;
        } else {
            picturesFailedInARow_.erase(
                picturesFailedInARow_.lower_bound({it->first, 0}),
                picturesFailedInARow_.lower_bound({it->first, kWebCamImageSlots}));
            it = webCams_.erase(it);
            changed = true;
        }
    }
    // A webcam already here keeps its object and its images.
    for (const WebCamListing& l : *listings) {
        if (webCams_.count(l.webcamId)) continue;
        webCams_.emplace(l.webcamId,
                         std::make_shared<WebCam>(l.webcamId, l.title, l.longitude, l.latitude,
                                                  settings_.imageServer, settings_.isTablet));
        changed = true;
    }
    if (changed && delegate_) delegate_(*this);
}

void WebCamsTravel::downloadWebCamImages() {
    if (numSimultaneousIconUpdates_ > 4) return;
    const double time = now();
    if (pictureServerFailures_ > 0) {
        // The server is failing: one picture asks for it after its pause, the webcam after
        // the one that asked last. A picture known to fail on its own tells nothing of the
        // server, and never asks for it.
        if (pictureServerProbing_ || time < pictureServerRetryAfter_) return;
        auto it = webCams_.upper_bound(lastProbeWebCam_);
        for (size_t n = 0; n < webCams_.size(); ++n, ++it) {
            if (it == webCams_.end()) it = webCams_.begin();
            const auto& webCam = it->second;
            if (webCam->isImageLoading()) continue;
            const std::optional<int> kind = webCam->nextWantedKind(time);
            if (!kind || webCam->isFailingAlone(*kind)) continue;
            lastProbeWebCam_ = it->first;
            pictureServerProbing_ = true;
            startImageDownload(webCam, *kind, true);
            return;
        }
        return;
    }
    for (const auto& [id, webCam] : webCams_) {
        if (webCam->isImageLoading()) continue;
        const std::optional<int> kind = webCam->nextWantedKind(time);
        if (!kind) continue;
        startImageDownload(webCam, *kind, false);
        if (numSimultaneousIconUpdates_ > 4) break;
    }
}

void WebCamsTravel::startImageDownload(const std::shared_ptr<WebCam>& webCam, int kind,
                                       bool probe) {
    webCam->setIsImageLoading(true);
    ++numSimultaneousIconUpdates_;
    webCam->loadImageDataAsyncForImageType(
        kind, settings_.limitsFor(WebCamFetchKind::Picture), *queues_,
        [shared = shared_, self = this, webCam, kind, probe, arrivedBefore = picturesArrived_,
         scale = settings_.screenScale](WebCamFetchResult result) {
            shared->trafficBytes += result.bytesReceived;
            bool stored = false;
            if (result.body) {
                const QImage image = decodeImage(*result.body);
                if (!image.isNull()) {
                    webCam->setImageForType(kind, image);
                    if (kind == WebCamImageThumbnail)
                        webCam->setImageForType(WebCamImagePin, createpickerImage(image, scale));
                    stored = true;
                }
            }
            platform::dispatchMain([shared, self, webCam, kind, stored, probe, arrivedBefore] {
                if (shared->alive)
                    self->imageDownloadFinished(webCam, kind, stored, probe, arrivedBefore);
            });
        });
}

void WebCamsTravel::imageDownloadFinished(const std::shared_ptr<WebCam>& webCam, int kind,
                                          bool stored, bool probe, uint64_t arrivedBefore) {
    --numSimultaneousIconUpdates_;
    webCam->setIsImageLoading(false);
    if (probe) pictureServerProbing_ = false;
    if (stored) {
        ++picturesArrived_;
        // The server answers: what failed since the last picture arrived failed on its own,
        // and the pictures waiting for the server follow.
        for (const auto& [id, failedKind] : picturesFailedInARow_)
            if (const auto failed = getWebCamForId(id)) failed->setFailingAlone(failedKind);
        picturesFailedInARow_.clear();
        pictureServerFailures_ = 0;
        webCam->imageLoaded(kind);
        if (delegate_) delegate_(*this);
        return;
    }
    const double time = now();
    if (webCam->isFailingAlone(kind) || picturesArrived_ != arrivedBefore) {
        // Broken on its own (others arrived meanwhile, or before): it waits out its own
        // pauses, twice a minute at most, and never counts toward the server.
        webCam->setFailingAlone(kind);
        webCam->imageLoadFailed(kind, time);
        return;
    }
    picturesFailedInARow_.emplace(webCam->webcamId(), kind);
    if (probe) {
        // The server's failure, not the picture's: the next picture asks after a longer
        // pause, and this one is asked again with the others once the server answers.
        pictureServerRetryAfter_ = time + webCamRetryPause(++pictureServerFailures_);
        return;
    }
    // Not every step: the image is asked for again after a pause, twice a minute at most.
    webCam->imageLoadFailed(kind, time);
    if (pictureServerFailures_ == 0 &&
        int(picturesFailedInARow_.size()) >= kWebCamServerFailurePictures) {
        pictureServerFailures_ = 1;
        pictureServerRetryAfter_ = time + webCamRetryPause(1);
    }
}

std::optional<std::vector<WebCamListing>> WebCamsTravel::parseWebCamDirectoryAnswer(
    std::string_view body) {
    const json answer = json::parse(body.begin(), body.end(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
    const auto status = answer.find(kWebCamStatusKey);
    if (status == answer.end() || !status->is_string() ||
        status->get_ref<const std::string&>() != kWebCamStatusOk)
        return std::nullopt;
    std::vector<WebCamListing> out;
    const auto webcams = answer.find(kWebCamsKey);
    if (webcams == answer.end() || !webcams->is_object()) return out;
    const auto list = webcams->find(kWebCamKey);
    if (list == webcams->end() || !list->is_array()) return out;
    for (const json& entry : *list) {
        if (!entry.is_object()) continue;
        const auto id = entry.find(kWebCamIdKey);
        const auto lng = entry.find(kWebCamLongitudeKey);
        const auto lat = entry.find(kWebCamLatitudeKey);
        if (id == entry.end() || lng == entry.end() || lat == entry.end()) continue;
        const std::optional<uint64_t> webcamId = idValue(*id);
        const std::optional<double> longitude = numberValue(*lng), latitude = numberValue(*lat);
        if (!webcamId || !longitude || !latitude || std::fabs(*longitude) > 180.0 ||
            std::fabs(*latitude) > 90.0)
            continue;
        WebCamListing l;
        l.webcamId = *webcamId;
        l.longitude = *longitude;
        l.latitude = *latitude;
        const auto title = entry.find(kWebCamTitleKey);
        if (title != entry.end() && title->is_string()) l.title = title->get<std::string>();
        out.push_back(std::move(l));
    }
    return out;
}

QImage WebCamsTravel::decodeImage(const std::string& data) {
    QByteArray bytes = QByteArray::fromRawData(data.data(), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(64);  // megabytes
    // Webcam images are small; a huge one is refused before it is decoded.
    const QSize announced = reader.size();
    if (announced.width() > kMaxWebCamImageSide || announced.height() > kMaxWebCamImageSide)
        return QImage();
    QImage image = reader.read();
    if (image.width() > kMaxWebCamImageSide || image.height() > kMaxWebCamImageSide)
        return QImage();
    return image;
}

QImage WebCamsTravel::maskImage(const QImage& image, const QImage& mask) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage m = mask.convertToFormat(QImage::Format_Grayscale8);
    if (m.size() != out.size()) m = m.scaled(out.size());
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<uint8_t*>(out.scanLine(y));
        const uint8_t* coverage = m.constScanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            const unsigned keep = 255u - coverage[x];  // black shows the image
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = uint8_t((row[x * 4 + c] * keep + 127) / 255);
        }
    }
    return out;
}

QImage WebCamsTravel::makeCircleImage(const QImage& image) {
    QImage mask(image.size(), QImage::Format_RGB32);
    mask.fill(Qt::white);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double r = std::min(image.width(), image.height()) / 2.0;
        p.drawEllipse(QPointF(image.width() / 2.0, image.height() / 2.0), r, r);
    }
    return maskImage(image, mask);
}

QImage WebCamsTravel::createpickerImage(const QImage& thumbnail, float scale) {
    if (thumbnail.isNull()) return QImage();
    if (!(scale > 0.0f)) scale = 1.0f;
    const QImage circle = makeCircleImage(thumbnail);
    const double c = std::min(circle.width(), circle.height()) / 2.0 + 7.0;
    QImage pin(int(std::ceil(2.0 * c * scale)), int(std::ceil((2.0 * c + 20.0) * scale)),
               QImage::Format_ARGB32_Premultiplied);
    pin.setDevicePixelRatio(scale);
    pin.fill(Qt::transparent);
    QPainter p(&pin);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPointF(c - circle.width() / 2.0, c - circle.height() / 2.0), circle);
    const QColor ring = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f);
    p.setPen(QPen(ring, 7.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(c, c), c - 3.5, c - 3.5);
    // The pointer: its tip is the bottom centre of the pin.
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawPolygon(QPolygonF(
        {QPointF(c, 2 * c + 20), QPointF(c - 15, 2 * c - 7), QPointF(c + 15, 2 * c - 7)}));
    return pin;
}

}  // namespace streaming
