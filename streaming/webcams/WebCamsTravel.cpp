#include "streaming/webcams/WebCamsTravel.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>
#include <utility>

#include "platform/Dispatch.h"
#include "streaming/webcams/WebCamJson.h"

namespace streaming {

// What the answers posted to the main queue share with the client: they may arrive after it
// went away, and then leave it alone.
struct WebCamsTravel::Shared {
    std::atomic<bool> alive{true};
    std::atomic<uint64_t> trafficBytes{0};
};

namespace {

using nlohmann::json;

using webcamjson::idValue;
using webcamjson::numberValue;

// Reads a directory answer as it streams through the JSON parser, keeping only the webcams it
// would keep: {"status": "ok", "webcams": {"webcam": [{"webcamid", "title", "lng", "lat"},
// ...]}}. A key given twice counts with its last value, as a document read whole would have
// it. The webcams kept are the first `limit` inside the area, in the directory's order.
class WebCamAnswerReader : public nlohmann::json_sax<json> {
public:
    WebCamAnswerReader(const ::GeoRect& area, size_t limit) : area_(area), limit_(limit) {}

    std::optional<std::vector<WebCamListing>> result() {
        if (!rootIsObject_ || !statusOk_) return std::nullopt;
        return std::move(kept_);
    }

    bool null() override { return scalar(json()); }
    bool boolean(bool v) override { return scalar(json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(json(v)); }
    bool string(string_t& v) override { return scalar(json(std::move(v))); }
    bool binary(binary_t&) override { return scalar(json()); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Where a value stands: the answer, its "webcams" object, their "webcam" list, one
    // webcam, or anything else (skipped).
    enum class Place { Root, WebCams, List, Entry, Other };

    // A value that starts where the parser stands: what it is for the answer.
    Place placeOfValue(bool isObject, bool isArray) {
        if (stack_.empty()) {
            rootIsObject_ = isObject;
            return isObject ? Place::Root : Place::Other;
        }
        switch (stack_.back()) {
            case Place::Root:
                if (key_ == kWebCamStatusKey) statusOk_ = false;  // set again for a string
                if (key_ == kWebCamsKey) {
                    dropList();  // the last "webcams" counts
                    if (isObject) return Place::WebCams;
                }
                return Place::Other;
            case Place::WebCams:
                if (key_ == kWebCamKey) {
                    dropList();
                    if (isArray) return Place::List;
                }
                return Place::Other;
            case Place::List:
                if (isObject) {
                    entry_ = Entry{};
                    return Place::Entry;
                }
                return Place::Other;
            case Place::Entry:
                // A field that is no plain value reads as none.
                if (json* field = entryField()) *field = json();
                return Place::Other;
            case Place::Other:
                return Place::Other;
        }
        return Place::Other;
    }

    bool open(bool isObject) {
        stack_.push_back(placeOfValue(isObject, !isObject));
        return true;
    }

    bool close() {
        if (stack_.empty()) return false;
        const Place closed = stack_.back();
        stack_.pop_back();
        if (closed == Place::Entry) take();
        return true;
    }

    bool scalar(json v) {
        const bool atRoot = stack_.empty();
        placeOfValue(false, false);
        if (atRoot || stack_.empty()) return true;
        if (stack_.back() == Place::Root && key_ == kWebCamStatusKey)
            statusOk_ = v.is_string() && v.get_ref<const std::string&>() == kWebCamStatusOk;
        else if (stack_.back() == Place::Entry)
            if (json* field = entryField()) *field = std::move(v);
        return true;
    }

    json* entryField() {
        if (key_ == kWebCamIdKey) return &entry_.id;
        if (key_ == kWebCamLongitudeKey) return &entry_.lng;
        if (key_ == kWebCamLatitudeKey) return &entry_.lat;
        if (key_ == kWebCamTitleKey) return &entry_.title;
        return nullptr;
    }

    void dropList() {
        kept_.clear();
        keptIds_.clear();
    }

    // The webcam just read, kept when it is valid, inside the area and among the first.
    void take() {
        if (kept_.size() >= limit_) return;
        const std::optional<uint64_t> webcamId = idValue(entry_.id);
        const std::optional<double> longitude = numberValue(entry_.lng),
                                    latitude = numberValue(entry_.lat);
        if (!webcamId || !longitude || !latitude || std::fabs(*longitude) > 180.0 ||
            std::fabs(*latitude) > 90.0)
            return;
        if (!area_.isNull() && !WebCamsTravel::rectContains(area_, *longitude, *latitude)) return;
        if (!keptIds_.insert(*webcamId).second) return;  // the first one counts
        WebCamListing l;
        l.webcamId = *webcamId;
        l.longitude = *longitude;
        l.latitude = *latitude;
        if (entry_.title.is_string()) l.title = entry_.title.get<std::string>();
        kept_.push_back(std::move(l));
    }

    struct Entry {
        json id, lng, lat, title;
    };

    const ::GeoRect area_;
    const size_t limit_;
    std::vector<Place> stack_;
    std::string key_;
    bool rootIsObject_ = false;
    bool statusOk_ = false;
    Entry entry_;
    std::vector<WebCamListing> kept_;
    std::unordered_set<uint64_t> keptIds_;
};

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
    showWebCamsNearViewRect(rect, is3DEnabled);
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

void WebCamsTravel::showWebCamsNearViewRect(const ::GeoRect& rect, bool is3DEnabled) {
    if (rect.isNull()) return;
    if (rect.x == shownViewRect_.x && rect.y == shownViewRect_.y &&
        rect.width == shownViewRect_.width && rect.height == shownViewRect_.height &&
        is3DEnabled == shownIs3D_)
        return;  // the view did not move: nothing comes or goes
    shownViewRect_ = rect;
    shownIs3D_ = is3DEnabled;
    const ::GeoRect asked = requestRectForViewRect(rect, is3DEnabled);
    nearRect_ = grownRect(asked, kWebCamNearMargin);
    leaveRect_ = grownRect(asked, kWebCamLeaveMargin);
    bool changed = false;
    for (const auto& [id, webCam] : webCams_) {
        const bool shown = webCam->isShown();
        const bool near = isNearView(*webCam, shown);
        if (near == shown) continue;
        webCam->setIsShown(near);  // leaving, it lets its pictures go
        changed = true;
    }
    // The pins follow: those that left go, those that came ask for their pictures.
    if (changed && delegate_) delegate_(*this);
}

bool WebCamsTravel::isNearView(const WebCam& webCam, bool shown) const {
    if (shownViewRect_.isNull()) return true;  // no view yet
    return rectContains(shown ? leaveRect_ : nearRect_, webCam.longitude(), webCam.latitude());
}

int WebCamsTravel::numShownWebCams() const {
    return int(std::count_if(webCams_.begin(), webCams_.end(),
                             [](const auto& entry) { return entry.second->isShown(); }));
}

void WebCamsTravel::executeJSONWebCamRequestForViewRect(const ::GeoRect& rect, int zoomLevel) {
    webCamRequestIsRunning_ = true;
    WebCamRequest(settings_).loadJSONDataAsyncForRect(
        rect, zoomLevel, *queues_, [shared = shared_, self = this, rect](WebCamFetchResult result) {
            shared->trafficBytes += result.bytesReceived;
            std::optional<std::vector<WebCamListing>> listings;
            // Read here, off the main thread: only what the merge keeps comes out.
            if (result.body) listings = parseWebCamDirectoryAnswer(*result.body, rect);
            result.body.reset();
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
        auto webCam = std::make_shared<WebCam>(l.webcamId, l.title, l.longitude, l.latitude,
                                               settings_.imageServer, settings_.isTablet);
        // The view may have moved on while the directory answered.
        if (!isNearView(*webCam, false)) webCam->setIsShown(false);
        webCams_.emplace(l.webcamId, std::move(webCam));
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
                const QImage image = decodeImage(*result.body, kind);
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
    std::string_view body, const ::GeoRect& area, size_t limit) {
    WebCamAnswerReader reader(area, limit);
    if (!json::sax_parse(body.begin(), body.end(), &reader)) return std::nullopt;
    return reader.result();
}

bool WebCamsTravel::rectContains(const ::GeoRect& rect, double longitude, double latitude) {
    if (rect.isNull()) return false;
    // The corners travel as printed decimals: a webcam on an edge may lie a rounding outside.
    constexpr double slack = 1e-5;
    if (!(latitude >= rect.minY() - slack && latitude <= rect.maxY() + slack)) return false;
    const double span = rect.maxX() - rect.minX();
    if (!(span < 360.0)) return span >= 360.0;  // NaN spans take nothing
    const double east = std::fmod(std::fmod(longitude - rect.minX(), 360.0) + 360.0, 360.0);
    return east <= span + slack || east >= 360.0 - slack;
}

::GeoRect WebCamsTravel::grownRect(const ::GeoRect& rect, double margin) {
    if (rect.isNull()) return rect;
    const double w = rect.maxX() - rect.minX(), h = rect.maxY() - rect.minY();
    return {rect.minX() - w * margin, rect.maxY() + h * margin, w * (1 + 2 * margin),
            -h * (1 + 2 * margin)};
}

QImage WebCamsTravel::decodeImage(const std::string& data, int kind) {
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
    if (kind >= 0 && kind < 4) {
        const int fit = kWebCamImageFit[kind];
        if (image.width() > fit || image.height() > fit)
            image = image.scaled(
                image.size().scaled(fit, fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)),
                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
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
