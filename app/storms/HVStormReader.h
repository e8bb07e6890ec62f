#pragma once
// Reads the tropical-storm feed into the storm list that the globe draws and the storm list
// shows, and holds it until the next reset.
//
// The feed is XML, read through the XML-to-dictionary reader: one "stormdata" element per
// storm under the root, with the attributes "name", "basin" and "advdate", the forecast
// samples at "fcst_track.fcst_hour", the observed samples at "obs_track.position" and the
// cone's outline as well-known text in "cone_10". A sample has the attribute "hour" and the
// elements "lon", "lat", "stormtype", "category", "maxwind", "gust", "tcspd" and
// "validtime". Times are "yyyy-MM-dd HH:mm:ss" in UTC.
//
// A track point or cone point whose position is missing, no number, or off the globe
// (latitude outside [-90, 90], longitude not within a turn and a half of 0) is left out, never
// read as 0; a longitude past 180 degrees is brought into [-180, 180]. A storm left without a
// forecast point is left out whole.
//
// What a feed can make the app keep and draw is bounded (see the kMax constants): the first
// storms in feed order, as long as their track and cone points together stay within the feed's
// bounds; the first forecast points and the latest observations of each; a cone of so many
// points (a longer one is left out); a name of so many characters.
//
// A feed that cannot be read (malformed XML, or a field holding elements where text belongs)
// leaves the storms of the last read as they are and still marks the reader loaded, so that a
// broken feed neither drops the storms shown nor is read again every frame; its owner asks
// for the feed again.
//
// Threads: the main thread, except parseStormData(); isLoaded() may be read from any thread.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/storms/HVStorm.h"
#include "app/storms/StormEventDelegate.h"
#include "platform/Result.h"

namespace streaming {
class DateFormatter;
}

namespace app {

inline constexpr char kStormReaderErrorDomain[] = "HVStormReaderError";
enum StormReaderErrorCode : long {
    StormReaderMalformedXML = 1,      // the bytes are no well-formed XML (or past the limits)
    StormReaderMalformedContent = 2,  // a record or field of the wrong kind
};

// Thrown by the steps of the read on content of the wrong kind.
class MalformedStormFeed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HVStormReader {
public:
    // Far above what a real advisory holds (a dozen storms at once, a month of six-hourly
    // observations, cones of a few hundred points), and low enough that the storm list's rows
    // and the globe's shapes stay cheap to make and draw on the main thread: a storm at most,
    // and all storms together (the globe draws every point of every storm in every frame).
    static constexpr size_t kMaxStorms = 64;
    static constexpr size_t kMaxTrackSamples = 512;
    static constexpr size_t kMaxConePoints = 2048;
    static constexpr size_t kMaxFeedTrackSamples = 4096;
    static constexpr size_t kMaxFeedConePoints = 16384;
    static constexpr qsizetype kMaxNameLength = 64;

    HVStormReader();
    HVStormReader(const HVStormReader&) = delete;
    HVStormReader& operator=(const HVStormReader&) = delete;

    // No storms, not loaded: the next update step of the globe reads the feed again.
    void reset();

    // Reads the feed into storms() and marks the reader loaded. Storms without a forecast
    // sample on the globe are left out, and so are storms whose forecast lies wholly before
    // `omitStormsBeforeDate` (a forecast sample at that very moment keeps the storm; an invalid
    // date omits nothing); of the rest the first are kept, up to kMaxStorms and as long as
    // their points together stay within kMaxFeedTrackSamples and kMaxFeedConePoints (the
    // first storm past either bound ends the list). On failure storms() stay those of the last
    // read (none after a reset), the reader is loaded all the same, and the error says why.
    platform::Status readStormData(std::string_view data, const QDateTime& omitStormsBeforeDate);
    // The same in two steps, so that the globe reads the feed off the main thread: the storms
    // of a feed (any thread; touches no reader), and taking them (or the failure) as the
    // reader's own, as readStormData does.
    static platform::Result<std::vector<HVStorm>> parseStormData(
        std::string_view data, const QDateTime& omitStormsBeforeDate);
    platform::Status takeStormData(platform::Result<std::vector<HVStorm>> read);

    // The storms of the last read in feed order; empty before the first and after a reset.
    const std::vector<HVStorm>& storms() const { return storms_; }
    bool isLoaded() const { return isLoaded_.load(); }
    // Changes whenever storms() may have (every read and reset), so that what was made from
    // the storms (the globe's shapes) can tell that it belongs to an earlier list.
    uint64_t generation() const { return generation_; }
    // Told when the user picks a storm; not owned.
    std::weak_ptr<StormEventDelegate> events() const { return events_; }
    void setEvents(std::weak_ptr<StormEventDelegate> events) { events_ = std::move(events); }

    // Steps of the read (public for the tests).

    // The value at the dotted key path: an array as it is, a dictionary as a one-element
    // array, anything else (nothing, a text, a path through a non-dictionary) as an empty
    // array.
    static QVariantList arrayForChildName(const QString& keyPath, const QVariantMap& dict);
    // One sample per record with a position on the globe, in order; a record whose "lon" or
    // "lat" is missing, no number or off the globe gives none (positionOf). Hour, stage,
    // category, wind, gust and motion speed that a record leaves out are those of the record
    // before (at first -1, "", -1 and -1.0), also of one without a position; positions are
    // never carried. The gust is at least the wind. Throws MalformedStormFeed for a record
    // that is no dictionary or a field that is no text ("maxwind", "gust" and "tcspd" of
    // another kind count as missing).
    static std::vector<HVStormSample> parseSamples(const QVariantList& records,
                                                   const streaming::DateFormatter& formatter);
    // A position from the feed's texts: each must begin with a decimal number (trailing text
    // is ignored); nothing when either does not, or the place is off the globe
    // (model::isOnGlobe). A longitude past 180 degrees east or west comes back within
    // [-180, 180].
    struct Position {
        double longitude, latitude;
    };
    static std::optional<Position> positionOf(QStringView longitude, QStringView latitude);
    // The record's text under `key` as a decimal number; `defaultValue` when the key is
    // missing, holds no text, or the number is not finite.
    static double parseDouble(const QVariantMap& record, const QString& key, double defaultValue);
    // The date-line correction of one track: when two consecutive samples are more than 180
    // degrees apart in longitude, positive longitudes of the track move down by 360, so the
    // whole track lies in (-360, 0].
    static void validateTrack(std::vector<HVStormSample>& track);
    // The same over both tracks of a storm as one: when the observed track, the forecast
    // track, or the step from the last observation to the first forecast crosses 180
    // degrees, both tracks move, so that they share one range and the storm does not jump
    // round the globe between its last observation and its first forecast.
    static void validateTracks(std::vector<HVStormSample>& obs,
                               std::vector<HVStormSample>& forecast);
    // The cone's outline from "MULTIPOLYGON(((x y,x y,...)),((...)))" or "POLYGON((...))";
    // nothing for a text too short to be either, or for an outline of more than
    // kMaxConePoints points.
    static std::optional<std::vector<StormConePoint>> parseCone(const QString& text);
    // The first polygon's ring, with the rings of the others merged in; with more than one
    // polygon all x values are wrapped into (-360, 0] as the tracks are. Stops once the
    // outline holds more than kMaxConePoints points (merging costs the outline's length).
    static std::vector<StormConePoint> parseConePolygons(const QStringList& polygons);
    // "x y,x y,..." as points, without the ring's closing point; a piece that is not two
    // numbers split by one blank, or whose place is off the globe, is skipped.
    static std::vector<StormConePoint> parseConePolygon(const QString& text, bool applyWrapAround);
    // Inserts `points`, in order, after the point of `targetPoints` nearest to their first
    // (the earliest of equally near ones); an empty ring or outline changes nothing.
    static std::vector<StormConePoint>& mergePoints(const std::vector<StormConePoint>& points,
                                                    std::vector<StormConePoint>& targetPoints);

private:
    static std::vector<HVStorm> readStorms(const QVariantMap& document,
                                           const QDateTime& omitStormsBeforeDate);

    std::vector<HVStorm> storms_;
    std::atomic<bool> isLoaded_{false};
    uint64_t generation_ = 0;
    std::weak_ptr<StormEventDelegate> events_;
};

}  // namespace app
