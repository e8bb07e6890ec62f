#include "app/globe/GlobeStorms.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>

#include "app/globe/MapViewController.h"
#include "engine/VectorManager.h"
#include "platform/Dispatch.h"

namespace app {
namespace {

constexpr const char* kSuffixes[5] = {"", "_obs", "_fcstC", "_fcstCB", "_fcstS"};

GlobeStorms::VectorNames namesFor(const std::string& base) {
    GlobeStorms::VectorNames names;
    for (size_t i = 0; i < names.size(); ++i) names[i] = base + kSuffixes[i];
    return names;
}

// A shape as the table has it: kinds, widths (times the screen scale where it says s) and
// colours; the rest are the Vector's defaults.
struct ShapeStyle {
    int type, shapeType, scaleType;
    float width;
    bool widthTimesScale;
    float borderWidth;
    float fill[4];
    float border[4];
};

constexpr ShapeStyle kStyles[5] = {
    {0, 1, 0, 30, true, 2, {1, 1, 1, 0.3f}, {0, 0, 0, 1}},                // marker
    {2, 1, 0, 5, true, 2, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},  // observed track
    {3, 1, 1, 1, false, 1, {0, 0, 0, 0.2f}, {0, 0, 0, 0.2f}},             // cone
    {1, 0, 0, 2, true, 0, {1, 1, 1, 0.5f}, {1, 1, 1, 0.5f}},              // cone outline
    {2, 1, 0, 4, true, 2, {0, 0, 0.5f, 1}, {1, 1, 1, 1}},                 // forecast track
};

// Built in this order, the marker last (on top).
constexpr GlobeStorms::Shape kBuildOrder[5] = {GlobeStorms::kObserved, GlobeStorms::kCone,
                                               GlobeStorms::kConeOutline, GlobeStorms::kForecast,
                                               GlobeStorms::kMarker};

Vector* createShape(VectorManager& manager, const std::string& key, const ShapeStyle& style,
                    float screenScale) {
    Vector* v = manager.createVectorForKey(key, style.type, style.shapeType, style.scaleType);
    v->setWidth(style.widthTimesScale ? style.width * screenScale : style.width);
    v->setBorderWidth(style.borderWidth);
    v->setColorR(style.fill[0]);
    v->setColorG(style.fill[1]);
    v->setColorB(style.fill[2]);
    v->setColorA(style.fill[3]);
    v->setColorBorderR(style.border[0]);
    v->setColorBorderG(style.border[1]);
    v->setColorBorderB(style.border[2]);
    v->setColorBorderA(style.border[3]);
    return v;
}

// A longitude in [-180, 180].
double normalized(double longitude) { return std::remainder(longitude, 360.0); }

// Points of one shape, each longitude within 180 degrees of the one before it.
class ContinuousPoints {
public:
    ContinuousPoints(Vector& v, size_t count) : v_(v) { v.setNumPoints(int(count)); }
    void add(double longitude, double latitude) {
        previous_ = index_ == 0 ? normalized(longitude)
                                : previous_ + std::remainder(longitude - previous_, 360.0);
        v_.setPointAtIndex(index_++, float(previous_), float(latitude), 1.0f);
    }

private:
    Vector& v_;
    int index_ = 0;
    double previous_ = 0;
};

void setTrack(Vector& v, const std::vector<HVStormSample>& track) {
    ContinuousPoints points(v, track.size());
    for (const HVStormSample& s : track) points.add(s.longitude(), s.latitude());
}

// The cone as a ring; closed by its first point again for the outline.
void setCone(Vector& v, const std::vector<StormConePoint>& cone, bool closed) {
    ContinuousPoints points(v, cone.empty() ? 0 : cone.size() + (closed ? 1 : 0));
    for (const StormConePoint& p : cone) points.add(p.x, p.y);
    if (closed && !cone.empty()) points.add(cone.front().x, cone.front().y);
}

QDateTime shownDate(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

}  // namespace

// The screen as the reader's delegate, owned by the storms so that the reader's weak link
// expires with the screen.
class GlobeStorms::Events final : public StormEventDelegate {
public:
    explicit Events(GlobeStorms& storms) : storms_(storms) {}
    void focusStorm(const HVStorm& storm, QWidget* evadeView) override {
        storms_.focusStorm(storm, evadeView);
    }

private:
    GlobeStorms& storms_;
};

GlobeStorms::GlobeStorms(MapViewController& screen)
    : screen_(screen), events_(std::make_shared<Events>(*this)) {}

GlobeStorms::~GlobeStorms() = default;

void GlobeStorms::setStormReader(std::shared_ptr<HVStormReader> reader) {
    reader_ = std::move(reader);
    hasNames_ = false;
    reading_.reset();
}

VectorManager* GlobeStorms::vectorManager() const {
    GlobeEngine* engine = screen_.earthController();
    return engine ? engine->vectorManager() : nullptr;
}

// MARK: keys

std::vector<GlobeStorms::VectorNames> GlobeStorms::vectorNamesForStorms(
    const std::vector<HVStorm>& storms) {
    std::vector<VectorNames> all;
    all.reserve(storms.size());
    std::set<std::string, std::less<>> used;
    for (const HVStorm& storm : storms) {
        const std::string name = storm.name().toStdString();
        VectorNames names = namesFor(name);
        for (int n = 2; std::any_of(names.begin(), names.end(),
                                    [&](const std::string& key) { return used.count(key); });
             ++n)
            names = namesFor(name + " #" + std::to_string(n));
        used.insert(names.begin(), names.end());
        all.push_back(std::move(names));
    }
    return all;
}

const GlobeStorms::VectorNames* GlobeStorms::readerNames(const HVStorm& storm) const {
    if (!reader_ || !hasNames_ || namesGeneration_ != reader_->generation()) return nullptr;
    const std::vector<HVStorm>& storms = reader_->storms();
    // Storms of the reader are told apart by where they are, not by their names.
    const auto index =
        std::find_if(storms.begin(), storms.end(), [&](const HVStorm& s) { return &s == &storm; }) -
        storms.begin();
    return size_t(index) < names_.size() ? &names_[size_t(index)] : nullptr;
}

GlobeStorms::VectorNames GlobeStorms::vectorNamesForStorm(const HVStorm& storm) const {
    if (const VectorNames* names = readerNames(storm)) return *names;
    if (reader_ && (!hasNames_ || namesGeneration_ != reader_->generation())) {
        // Keys of a read not yet taken by an update step.
        const std::vector<HVStorm>& storms = reader_->storms();
        for (size_t i = 0; i < storms.size(); ++i)
            if (&storms[i] == &storm) return vectorNamesForStorms(storms)[i];
    }
    return namesFor(storm.name().toStdString());
}

// MARK: showing

bool GlobeStorms::isStormEnabled(const HVStorm& storm) const {
    const VectorManager* manager = vectorManager();
    if (!manager) return false;
    if (const VectorNames* names = readerNames(storm))
        return manager->vectorForKey((*names)[kMarker]) != nullptr;
    return manager->vectorForKey(vectorNamesForStorm(storm)[kMarker]) != nullptr;
}

bool GlobeStorms::isStormEnabled() const {
    return reader_ && !reader_->storms().empty() && isStormEnabled(reader_->storms().front());
}

void GlobeStorms::setStormEnabled(bool on) {
    screen_.forwardToMirrored(
        [&](MapViewController& partner) { partner.storms().setStormEnabled(on); });
    if (on != isStormEnabled() && reader_)
        for (const HVStorm& storm : reader_->storms()) setStormEnabled(on, storm);
    if (on) {
        // Asked for with none to show (the feed not read yet, or down): the first read that
        // has storms shows them.
        if (!isStormEnabled() && vectorManager()) showNextRead_ = true;
        return;
    }
    // Shapes of an earlier read that the update step has not taken away yet.
    for (const VectorNames& names : std::vector<VectorNames>(built_)) removeShapes(names);
    showNextRead_ = false;
}

void GlobeStorms::setStormEnabled(bool on, const HVStorm& storm) {
    screen_.forwardToMirrored(
        [&](MapViewController& partner) { partner.storms().setStormEnabled(on, storm); });
    VectorManager* manager = vectorManager();
    if (!manager) return;
    const VectorNames names = vectorNamesForStorm(storm);
    if (manager->vectorForKey(names[kMarker])) removeShapes(names);
    if (!on) return;
    buildShapes(storm, names);

    // Storms are drawn over the wind when nothing else shows.
    GlobeEngine& e = *screen_.earthController();
    if (!e.isPrecipitationEnabled() && !e.isWindEnabled() && !e.isTemperatureEnabled() &&
        !e.isCloudEnabled() && !e.isIsobareEnabled()) {
        e.setIsWindEnabled(true);
        if (GlobeLayerPanel* panel = screen_.layerViewController()) panel->selectedDataChanged();
    }
}

void GlobeStorms::buildShapes(const HVStorm& storm, const VectorNames& names) {
    VectorManager& manager = *vectorManager();
    const float s = screen_.screenScale();
    static const std::vector<StormConePoint> kNoCone;
    const std::vector<StormConePoint>& cone = storm.cone10() ? *storm.cone10() : kNoCone;
    for (const Shape shape : kBuildOrder) {
        Vector& v = *createShape(manager, names[shape], kStyles[shape], s);
        switch (shape) {
            case kObserved:
                setTrack(v, storm.obs());
                break;
            case kCone:
                setCone(v, cone, false);
                break;
            case kConeOutline:
                setCone(v, cone, true);
                break;
            case kForecast:
                setTrack(v, storm.forecast());
                break;
            case kMarker:
                v.setNumPoints(1);
                v.setPointAtIndex(0, float(normalized(storm.longitude())), float(storm.latitude()),
                                  1.0f);
                break;
        }
    }
    if (std::find(built_.begin(), built_.end(), names) == built_.end()) built_.push_back(names);
}

void GlobeStorms::removeShapes(const VectorNames& names) {
    if (VectorManager* manager = vectorManager())
        for (const std::string& key : names) manager->removeVectorForKey(key);
    built_.erase(std::remove(built_.begin(), built_.end(), names), built_.end());
}

void GlobeStorms::takeStorms() {
    namesGeneration_ = reader_->generation();
    hasNames_ = true;
    names_ = vectorNamesForStorms(reader_->storms());
    const bool wereShown = !built_.empty();
    if (wereShown) {
        for (const VectorNames& names : std::vector<VectorNames>(built_)) removeShapes(names);
        showNextRead_ = true;
    }
    if (showNextRead_ && !reader_->storms().empty() && vectorManager()) {
        showNextRead_ = false;
        for (size_t i = 0; i < names_.size(); ++i) buildShapes(reader_->storms()[i], names_[i]);
        // Storms asked for while none could show: the weather layers stay as they are, and
        // what shows the storms' state follows.
        if (!wereShown)
            if (GlobeLayerPanel* panel = screen_.layerViewController())
                panel->selectedDataChanged();
    }
}

void GlobeStorms::engineReplaced() {
    if (built_.empty() || !vectorManager() || !reader_) return;
    const std::vector<VectorNames> shown = std::move(built_);
    built_.clear();
    const std::vector<HVStorm>& storms = reader_->storms();
    for (const HVStorm& storm : storms) {
        const VectorNames names = vectorNamesForStorm(storm);
        if (std::find(shown.begin(), shown.end(), names) != shown.end()) buildShapes(storm, names);
    }
}

void GlobeStorms::connectionRenewed() {
    if (reader_) reader_->reset();
}

// MARK: the update step

float GlobeStorms::targetAlpha(float sliderValue, const std::optional<QDateTime>& sampleTime,
                               const QDateTime& shown) {
    if (sliderValue == 0.0f) return 1.0f;
    return sampleTime && *sampleTime < shown ? kPastAlpha : 1.0f;
}

float GlobeStorms::easedAlpha(float alpha, float target, float frameDuration) {
    return alpha + (target - alpha) * std::min(1.0f, 5.0f * frameDuration);
}

void GlobeStorms::updateStorms() {
    GlobeEngine* engine = screen_.earthController();
    if (!reader_ || !engine) return;
    if (!isReading()) {
        // A feed that came after a failed one, or a renewed one, is read again; the storms
        // shown stay until the new list replaces them.
        const uint64_t revision = engine->tropicalStormDataRevision();
        const bool newFeed = reader_->isLoaded() && readRevision_ && *readRevision_ != revision;
        if (!reader_->isLoaded() || newFeed) {
            if (const auto& data = engine->tropicalStormData()) {
                readRevision_ = revision;
                readStormData(*data);
            }
        }
    }
    if (!hasNames_ || namesGeneration_ != reader_->generation()) takeStorms();
    if (!isStormEnabled()) return;

    const QDateTime shown = shownDate(engine->dateTime());
    if (list_ && screen_.didDateTimeChangeSignificantly()) list_->setDateTime(shown);
    const float slider = screen_.timeSlider() ? screen_.timeSlider()->value() : 0.0f;
    const float frame = screen_.smoothFrameDuration();
    const std::vector<HVStorm>& storms = reader_->storms();
    for (size_t i = 0; i < storms.size(); ++i)
        updateStorm(storms[i], names_[i], shown, slider, frame);
}

void GlobeStorms::readStormData(const std::vector<uint8_t>& data) {
    // The feed is parsed on a worker; the storms are taken on the main thread, unless the
    // reader was replaced or reset (or read) meanwhile: then the next step reads again.
    reading_ = std::make_shared<ReadTicket>(
        ReadTicket{this, reader_, reader_->generation(), readRevision_});
    platform::dispatchGlobal([ticket = std::weak_ptr<ReadTicket>(reading_),
                              feed = std::string(data.begin(), data.end()),
                              omitBefore = QDateTime::currentDateTimeUtc()]() mutable {
        auto read = std::make_shared<platform::Result<std::vector<HVStorm>>>(
            HVStormReader::parseStormData(feed, omitBefore));
        platform::dispatchMain([ticket = std::move(ticket), read = std::move(read)] {
            const std::shared_ptr<ReadTicket> current = ticket.lock();
            if (!current) return;  // the screen or its reader has gone
            GlobeStorms& storms = *current->owner;
            storms.reading_.reset();
            const auto reader = current->reader.lock();
            if (!reader || reader != storms.reader_ || reader->generation() != current->generation)
                return;
            // A feed that cannot be read leaves the storms shown as they are, and is told to the
            // engine, whose streaming asks for the feed again.
            if (const platform::Status status = reader->takeStormData(std::move(*read)); !status) {
                std::fprintf(stderr, "GlobeStorms: %s\n", status.error().description.c_str());
                if (GlobeEngine* engine = storms.screen_.earthController();
                    engine && current->revision)
                    engine->tropicalStormDataUnreadable(*current->revision);
                return;
            }
            storms.takeStorms();  // storms that were shown show from the new list at once
        });
    });
}

void GlobeStorms::updateStorm(const HVStorm& storm) {
    const GlobeEngine* engine = screen_.earthController();
    if (!engine) return;
    updateStorm(storm, vectorNamesForStorm(storm), shownDate(engine->dateTime()),
                screen_.timeSlider() ? screen_.timeSlider()->value() : 0.0f,
                screen_.smoothFrameDuration());
}

void GlobeStorms::updateStorm(const HVStorm& storm, const VectorNames& names,
                              const QDateTime& shown, float sliderValue, float frameDuration) {
    const VectorManager* manager = vectorManager();
    if (!manager) return;
    const HVStormSample sample = storm.stormSampleForDateTime(shown);
    if (Vector* marker = manager->vectorForKey(names[kMarker]))
        marker->setPointAtIndex(0, float(normalized(sample.longitude())), float(sample.latitude()),
                                1.0f);
    const float target = targetAlpha(sliderValue, sample.validDateTime(), shown);
    for (const std::string& key : names)
        if (Vector* v = manager->vectorForKey(key))
            v->setAlpha(easedAlpha(v->alpha(), target, frameDuration));
}

// MARK: focus

float GlobeStorms::focusLatitude(float latitude, float top, float bottom, float height,
                                 float maxScale) {
    if (!(height > 0.0f)) return latitude;
    // The view's height in degrees at the zoom of the flight (negative, as view rectangles).
    const float h = -180.0f / (kFocusPartOfMaxScale * maxScale);
    if (height - bottom > top) return latitude + (-h * top / height) / 2.0f;
    return latitude + (h * (height - bottom) / height) / 2.0f;
}

void GlobeStorms::focusStorm(const HVStorm& storm, QWidget* evadeView) {
    float top = 0, bottom = 0, height = 0;
    if (QWidget* globe = screen_.view()) {
        height = float(globe->height());
        if (evadeView) {
            // The view's own rectangle, wherever it lies (a popover of another window too).
            const QPoint origin = globe->mapFromGlobal(evadeView->mapToGlobal(QPoint(0, 0)));
            top = float(origin.y());
            bottom = top + float(evadeView->height());
        }
    }
    const float latitude =
        focusLatitude(float(storm.latitude()), top, bottom, height, screen_.camera().maxScale());
    screen_.centerOnCoordinateLong(float(storm.longitude()), latitude, kFocusPartOfMaxScale);
}

}  // namespace app
