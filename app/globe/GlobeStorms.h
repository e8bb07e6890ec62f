#pragma once
// The tropical storms on the globe screen. The storm reader (made by the root, shared with the
// storm list) reads the engine's storm feed from the first update step that has it; each storm
// is drawn as five keyed vector shapes of the engine: its observed track, its forecast cone
// with an outline, its forecast track and a marker that the update step moves along the
// tracks to the shown time. A storm whose data end before the shown time fades to 0.3.
// The screen is the reader's events delegate: a storm picked in the storm list is flown to,
// clear of the list.
//
// The engine holds what is shown: a storm is shown while its marker exists. Storms are shown
// as a whole, and each show or hide goes to the mirrored partner first.
//
// Shape keys are the storm's name and the name with "_obs", "_fcstC", "_fcstCB" and "_fcstS";
// a storm whose keys another storm of the same read already uses (an empty or repeated name)
// gets its name with " #2", " #3", ... instead, so that no two storms share a shape.
// Longitudes of a shape are made continuous (each within 180 degrees of the one before, the
// first in [-180, 180]), so a track or cone that crosses 180 or 0 degrees never tears.
//
// After a new read, storms that were shown are shown from the new list: the old shapes go
// (those of storms no longer in the feed too), the new storms' shapes come. A new engine (a
// new GL context) gets the shown storms again.
//
// Main thread; the feed is parsed on a worker. The update step allocates only when a read
// starts or ends.
#include <QDateTime>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/storms/HVStormReader.h"
#include "app/storms/StormEventDelegate.h"
#include "app/storms/StormListScreen.h"

class QWidget;
class VectorManager;

namespace app {

class MapViewController;

class GlobeStorms {
public:
    // The shapes of a storm, by their place in VectorNames.
    enum Shape { kMarker = 0, kObserved = 1, kCone = 2, kConeOutline = 3, kForecast = 4 };
    using VectorNames = std::array<std::string, 5>;
    // The share of the maximum zoom the globe flies to when focusing a storm.
    static constexpr float kFocusPartOfMaxScale = 0.08f;
    // The alpha of a storm whose data end before the shown time.
    static constexpr float kPastAlpha = 0.3f;

    explicit GlobeStorms(MapViewController& screen);
    ~GlobeStorms();
    GlobeStorms(const GlobeStorms&) = delete;
    GlobeStorms& operator=(const GlobeStorms&) = delete;

    // The storms drawn; none: no storms (the root hands its reader to the screen).
    const std::shared_ptr<HVStormReader>& stormReader() const { return reader_; }
    void setStormReader(std::shared_ptr<HVStormReader> reader);
    // The screen as the reader's events delegate; it expires with the screen.
    std::weak_ptr<StormEventDelegate> eventDelegate() const { return events_; }

    // The storm list while it shows, told the shown date (not owned; null when it has gone).
    StormListScreen* stormListViewController() const { return list_; }
    void setStormListViewController(StormListScreen* list) { list_ = list; }

    // The five shape keys of a storm of the reader (of any other storm: by its name alone).
    VectorNames vectorNamesForStorm(const HVStorm& storm) const;
    // The storm's marker exists in the engine.
    bool isStormEnabled(const HVStorm& storm) const;
    // The reader has storms and the first one is shown.
    bool isStormEnabled() const;
    // Shown, or asked for and waiting for a read with storms.
    bool isStormWanted() const { return showNextRead_ || isStormEnabled(); }
    // Shows or hides every storm of the reader (when that changes anything). Asked for while
    // there are none to show (the feed not read yet, or its service down), they show with
    // the first read that has some; hiding them forgets that.
    void setStormEnabled(bool on);
    // Hides a shown storm and, with `on`, builds its shapes anew. Showing a storm while none of
    // the main layers is on switches the wind layer on.
    void setStormEnabled(bool on, const HVStorm& storm);

    // Every update step: starts reading the feed (on a worker) while the reader is not loaded,
    // or when the engine has a new feed (one asked again after a failure, a renewed one), and
    // no read is under way; keeps the storm list's date, moves and fades every shown storm.
    void updateStorms();
    // Moves one storm's marker to the shown time and eases its shapes' alpha.
    void updateStorm(const HVStorm& storm);

    // Flies to the storm so that it stays clear of `evadeView` (none: centred).
    void focusStorm(const HVStorm& storm, QWidget* evadeView);

    // A read of the engine's feed is under way on a worker.
    bool isReading() const { return reading_ != nullptr; }

    // The data service was renewed: the reader reads the new service's feed.
    void connectionRenewed();
    // The engine was made anew: it gets the shown storms again.
    void engineReplaced();

    // The rules on their own.
    // Keys for the storms of one read, in order, unique over all of them.
    static std::vector<VectorNames> vectorNamesForStorms(const std::vector<HVStorm>& storms);
    // The centre latitude that keeps a storm at `latitude` clear of a view from `top` to
    // `bottom` in a globe view `height` points high, at kFocusPartOfMaxScale of `maxScale`.
    static float focusLatitude(float latitude, float top, float bottom, float height,
                               float maxScale);
    // Full alpha at the present (slider at 0) and while the storm has data for the shown
    // time; kPastAlpha when its sample ends before it.
    static float targetAlpha(float sliderValue, const std::optional<QDateTime>& sampleTime,
                             const QDateTime& shown);
    // One frame of easing towards `target`.
    static float easedAlpha(float alpha, float target, float frameDuration);

private:
    class Events;

    VectorManager* vectorManager() const;
    // The keys of the reader's storm at `storm` (null for a storm of no current read).
    const VectorNames* readerNames(const HVStorm& storm) const;
    // Takes a new read: keys anew, and the shown storms shown from the new list.
    void takeStorms();
    void buildShapes(const HVStorm& storm, const VectorNames& names);
    void removeShapes(const VectorNames& names);
    void updateStorm(const HVStorm& storm, const VectorNames& names, const QDateTime& shown,
                     float sliderValue, float ease);
    // Parses the feed on a worker and hands the storms to the reader on the main thread.
    void readStormData(const std::vector<uint8_t>& data);

    // The read under way: whose it is, for which reader and which of its generations. The
    // worker's answer holds it weakly, so an answer for a screen or reader gone is dropped.
    struct ReadTicket {
        GlobeStorms* owner;
        std::weak_ptr<HVStormReader> reader;
        uint64_t generation;
        std::optional<uint64_t> revision;  // of the engine's feed being read
    };

    MapViewController& screen_;
    std::shared_ptr<HVStormReader> reader_;
    std::shared_ptr<StormEventDelegate> events_;
    QPointer<StormListScreen> list_;
    // The keys of the reader's storms, for its generation `namesGeneration_`.
    std::vector<VectorNames> names_;
    uint64_t namesGeneration_ = 0;
    bool hasNames_ = false;
    // The storms whose shapes this screen put into the engine.
    std::vector<VectorNames> built_;
    // Storms asked for are not shown (they went with a reset, or there were none to show):
    // the next read with storms shows them.
    bool showNextRead_ = false;
    std::shared_ptr<ReadTicket> reading_;
    // The engine's feed revision last read.
    std::optional<uint64_t> readRevision_;
};

}  // namespace app
