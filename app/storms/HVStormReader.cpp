/*
 * Turns the bytes of the storm feed into a list of storms and holds that list until the next one
 * replaces it. parseStormData makes nested dictionaries of the XML, and readStorms walks them,
 * passing each storm's records through the sample, cone and date-line steps. These steps are
 * static and work on their arguments, so the costly part can run off the main thread;
 * takeStormData then puts the result into the reader's members. Content of the wrong kind is
 * thrown as an exception deep in the walk and becomes an error result in parseStormData, so one
 * such field gives up the whole read.
 */
#include "app/storms/HVStormReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "model/LocationResult.h"
#include "platform/XmlDictionary.h"
#include "streaming/DateFormatter.h"
#include "streaming/FeedText.h"

namespace app {

namespace {

// The feed's text under `key`; nothing when missing. Elements where text belongs make the
// feed malformed.
std::optional<QString> textValue(const QVariantMap& record, const QString& key) {
    const auto it = record.constFind(key);
    // A missing key is no error: the callers put an empty text, no date or the previous record's
    // value in its place.
    if (it == record.constEnd()) return std::nullopt;
    if (it->typeId() != QMetaType::QString)
        throw MalformedStormFeed("\"" + key.toStdString() + "\" holds elements, not text");
    return it->toString();
}

QVariantMap recordValue(const QVariant& value, const char* what) {
    // A lone text child never gets here from readStorms, since arrayForChildName gives an empty
    // list for it; this catches a text entry inside a list.
    if (value.typeId() != QMetaType::QVariantMap)
        throw MalformedStormFeed(std::string("a ") + what + " without content");
    return value.toMap();
}

// The leading decimal number of a text (trailing text ignored); nothing for a text that does
// not begin with one ("NaN", "inf", a word, nothing at all) or a number past the type's range.
std::optional<double> leadingNumber(QStringView text) {
    const std::optional<double> v = streaming::feedNumber(text.toString().toStdString());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// A name cut to the reader's bound, never inside a character.
QString boundedName(QString name) {
    if (name.size() <= HVStormReader::kMaxNameLength) return name;
    qsizetype n = HVStormReader::kMaxNameLength;
    // With a high surrogate as the 64th unit, its partner would be cut off, so the name ends after
    // 63 units instead.
    if (name[n - 1].isHighSurrogate()) --n;
    name.truncate(n);
    return name;
}

int32_t intValue(const QString& text) {
    const long long v = streaming::feedIntegerValue(text.toStdString());
    // Clamped while still 64 bits wide: 3000000000 becomes 2147483647, where a bare cast would
    // wrap round to a negative number.
    return int32_t(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

std::optional<QDateTime> dateValue(const std::optional<QString>& text,
                                   const streaming::DateFormatter& formatter) {
    if (!text) return std::nullopt;
    return formatter.parse(text->toStdString());
}

// Into (-360, 0]: positive longitudes move down by 360, the rest stay.
double wrapped(double longitude) { return std::fmod(longitude - 360.0, 360.0); }
// fmod keeps the sign of its first operand, so 170 gives fmod(-190, 360) = -190, while -170 gives
// fmod(-530, 360) = -170 and is unchanged.
float wrapped(float x) { return std::fmod(x - 360.0f, 360.0f); }

// Neighbours at 179 and -179 differ by 358 though they lie 2 degrees apart, so a gap of more than
// half a turn is taken as a step over the date line. A gap of exactly 180 is not.
bool crossesDateLine(double from, double to) { return std::abs(from - to) > 180.0; }

bool crossesDateLine(const std::vector<HVStormSample>& track) {
    // Starting at 1 makes an empty track or a single sample count as not crossing.
    for (size_t i = 1; i < track.size(); ++i)
        if (crossesDateLine(track[i - 1].longitude(), track[i].longitude())) return true;
    return false;
}

void wrapTrack(std::vector<HVStormSample>& track) {
    for (auto& s : track) s.setLongitude(wrapped(s.longitude()));
}

}  // namespace

HVStormReader::HVStormReader() { reset(); }

void HVStormReader::reset() {
    storms_.clear();
    isLoaded_ = false;
    // The constructor comes through here too, so a new reader already has generation 1. The event
    // delegate is left in place.
    ++generation_;
}

platform::Result<std::vector<HVStorm>> HVStormReader::parseStormData(
    std::string_view data, const QDateTime& omitStormsBeforeDate) {
    auto fail = [](StormReaderErrorCode code, std::string why) {
        return platform::Error{kStormReaderErrorDomain, code, "storm feed: " + why};
    };
    const auto document = platform::dictionaryForXMLData(data);
    if (!document) return fail(StormReaderMalformedXML, document.error().description);
    // Catches every standard exception, not just MalformedStormFeed, so that none leaves the
    // thread doing the parse; storms built before the throw are dropped with it.
    try {
        return readStorms(*document, omitStormsBeforeDate);
    } catch (const std::exception& e) {
        return fail(StormReaderMalformedContent, e.what());
    }
}

platform::Status HVStormReader::takeStormData(platform::Result<std::vector<HVStorm>> read) {
    // generation_ stays as it is on this path because storms_ does not change, so shapes made from
    // the list remain valid.
    if (!read) {
        // The storms at hand stay: a feed that cannot be read says nothing of them.
        isLoaded_ = true;
        return read.error();
    }
    storms_ = std::move(read).value();
    ++generation_;
    isLoaded_ = true;
    return {};
}

platform::Status HVStormReader::readStormData(std::string_view data,
                                              const QDateTime& omitStormsBeforeDate) {
    return takeStormData(parseStormData(data, omitStormsBeforeDate));
}

std::vector<HVStorm> HVStormReader::readStorms(const QVariantMap& document,
                                               const QDateTime& omitStormsBeforeDate) {
    // Made anew for each read, so that parses on different threads share no formatter.
    streaming::DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    formatter.setAmSymbol("");
    formatter.setPmSymbol("");

    // The root element's name does not matter; a root with text only holds no storms.
    const QVariant root = document.isEmpty() ? QVariant() : document.first();
    // A root that is no dictionary becomes an empty map here, which leads to an empty list of
    // storms and not to an error.
    const QVariantMap rootMap = root.toMap();
    std::vector<HVStorm> storms;
    size_t trackSamples = 0, conePoints = 0;  // of the storms kept
    for (const QVariant& value : arrayForChildName(QStringLiteral("stormdata"), rootMap)) {
        // Counts the storms kept, so omitted ones use up no room. Records after the last one kept
        // are not looked at, and wrong content in them does not fail the read.
        if (storms.size() == kMaxStorms) break;
        const QVariantMap record = recordValue(value, "storm");
        HVStorm storm;
        storm.setName(boundedName(textValue(record, QStringLiteral("_name")).value_or(QString())));
        storm.setBasin(textValue(record, QStringLiteral("_basin")).value_or(QString()));
        storm.setValidDateTime(dateValue(textValue(record, QStringLiteral("_advdate")), formatter));

        // The forecast from its start, the observations up to their end: the two meet at the
        // storm's present.
        auto forecast = parseSamples(
            arrayForChildName(QStringLiteral("fcst_track.fcst_hour"), record), formatter);
        // Cut before the age check below, so only the samples that are kept can show the storm to
        // be current.
        if (forecast.size() > kMaxTrackSamples)
            forecast.erase(forecast.begin() + std::ptrdiff_t(kMaxTrackSamples), forecast.end());
        if (forecast.empty()) continue;
        // Taken before validateTracks may move the track: a first sample at 170 stays 170 here
        // even if the track then holds -190.
        storm.setLongitude(forecast.front().longitude());
        storm.setLatitude(forecast.front().latitude());
        // Samples without a time say nothing about whether the storm is over.
        const bool current =
            !omitStormsBeforeDate.isValid() ||
            std::any_of(forecast.begin(), forecast.end(), [&](const HVStormSample& s) {
                // A forecast in which no sample has a time therefore fails this test, and its
                // storm is omitted whenever the cut-off date is valid.
                return s.validDateTime() && *s.validDateTime() >= omitStormsBeforeDate;
            });
        if (!current) continue;

        auto obs = parseSamples(arrayForChildName(QStringLiteral("obs_track.position"), record),
                                formatter);
        // Drops from the front, the oldest end: of 600 observations the first 88 go, and the track
        // still reaches up to the forecast.
        if (obs.size() > kMaxTrackSamples)
            obs.erase(obs.begin(), obs.end() - std::ptrdiff_t(kMaxTrackSamples));
        if (const auto cone = textValue(record, QStringLiteral("cone_10")))
            storm.setCone10(parseCone(*cone));
        const size_t coneSize = storm.cone10() ? storm.cone10()->size() : 0;
        // Leaves the loop instead of skipping the storm, so the list is an unbroken run of the
        // eligible storms. Four storms with 512 samples in each track fill the 4096 exactly, and a
        // fifth ends the list.
        if (trackSamples + obs.size() + forecast.size() > kMaxFeedTrackSamples ||
            conePoints + coneSize > kMaxFeedConePoints)
            break;
        trackSamples += obs.size() + forecast.size();
        conePoints += coneSize;
        // Must come before the tracks are moved into the storm. The cone is not touched here;
        // parseConePolygons wraps it by a rule of its own.
        validateTracks(obs, forecast);
        storm.setForecast(std::move(forecast));
        storm.setObs(std::move(obs));
        storms.push_back(std::move(storm));
    }
    return storms;
}

QVariantList HVStormReader::arrayForChildName(const QString& keyPath, const QVariantMap& dict) {
    QVariant value = dict;
    for (const auto& key : QStringView(keyPath).split(u'.')) {
        // A list partway along the path ends the walk as well; only the last key may hold one.
        if (value.typeId() != QMetaType::QVariantMap) return {};
        value = value.toMap().value(key.toString());
    }
    if (value.typeId() == QMetaType::QVariantList) return value.toList();
    if (value.typeId() == QMetaType::QVariantMap) return {value};
    return {};
}

std::vector<HVStormSample> HVStormReader::parseSamples(const QVariantList& records,
                                                       const streaming::DateFormatter& formatter) {
    // These hold the values of the record before, and the first record falls back on the starting
    // values.
    int32_t lastHour = -1;
    QString lastStage = QStringLiteral("");
    int32_t lastCategory = -1;
    double lastWind = -1.0, lastGust = -1.0, lastSpeed = -1.0;

    std::vector<HVStormSample> samples;
    samples.reserve(size_t(records.size()));
    for (const QVariant& value : records) {
        const QVariantMap record = recordValue(value, "track sample");
        HVStormSample s;
        const auto hour = textValue(record, QStringLiteral("_hour"));
        s.setHour(hour ? intValue(*hour) : lastHour);
        const auto position =
            positionOf(textValue(record, QStringLiteral("lon")).value_or(QString()),
                       textValue(record, QStringLiteral("lat")).value_or(QString()));
        if (position) {
            s.setLongitude(position->longitude);
            s.setLatitude(position->latitude);
        }
        s.setStage(textValue(record, QStringLiteral("stormtype")).value_or(lastStage));
        const auto category = textValue(record, QStringLiteral("category"));
        s.setCategory(category ? intValue(*category) : lastCategory);
        s.setWind_kt(parseDouble(record, QStringLiteral("maxwind"), lastWind));
        // The wind has to be set first, as it is the lower bound: wind 80 with a carried gust of
        // 60 gives a gust of 80.
        s.setGust_kt(std::max(s.wind_kt(), parseDouble(record, QStringLiteral("gust"), lastGust)));
        s.setSpeed_kt(parseDouble(record, QStringLiteral("tcspd"), lastSpeed));
        s.setValidDateTime(dateValue(textValue(record, QStringLiteral("validtime")), formatter));

        lastHour = s.hour();
        lastStage = s.stage();
        lastCategory = s.category();
        lastWind = s.wind_kt();
        // Carries the gust after it was raised to the wind, so a following record with wind 50 and
        // no gust gets 80 in that example.
        lastGust = s.gust_kt();
        lastSpeed = s.speed_kt();
        // Without a place the sample cannot be drawn or flown to; its values still carry.
        if (position) samples.push_back(std::move(s));
    }
    return samples;
}

std::optional<HVStormReader::Position> HVStormReader::positionOf(QStringView longitude,
                                                                 QStringView latitude) {
    const std::optional<double> east = leadingNumber(longitude);
    const std::optional<double> north = leadingNumber(latitude);
    // isOnGlobe takes the latitude first, the reverse of this method's own order.
    if (!east || !north || !model::isOnGlobe(*north, *east)) return std::nullopt;
    // remainder gives the nearest equivalent: 190 becomes -170 and -190 becomes 170. Exactly 180
    // is not past the limit and keeps its sign.
    return Position{std::abs(*east) > 180.0 ? std::remainder(*east, 360.0) : *east, *north};
}

double HVStormReader::parseDouble(const QVariantMap& record, const QString& key,
                                  double defaultValue) {
    const QVariant value = record.value(key);
    // Milder than textValue, which throws for a value that is no text.
    if (value.typeId() != QMetaType::QString) return defaultValue;
    const double v = streaming::feedDoubleValue(value.toString().toStdString());
    // Without this check an infinite or NaN value would also carry on into the records that
    // follow.
    return std::isfinite(v) ? v : defaultValue;
}

void HVStormReader::validateTrack(std::vector<HVStormSample>& track) {
    if (crossesDateLine(track)) wrapTrack(track);
}

void HVStormReader::validateTracks(std::vector<HVStormSample>& obs,
                                   std::vector<HVStormSample>& forecast) {
    // The emptiness tests guard back() and front(). With observations ending at 179 and a forecast
    // starting at -179 neither track need cross by itself, yet the step between them does;
    // wrapped, they meet at -181 and -179.
    const bool crosses = crossesDateLine(obs) || crossesDateLine(forecast) ||
                         (!obs.empty() && !forecast.empty() &&
                          crossesDateLine(obs.back().longitude(), forecast.front().longitude()));
    if (!crosses) return;
    wrapTrack(obs);
    wrapTrack(forecast);
}

std::optional<std::vector<StormConePoint>> HVStormReader::parseCone(const QString& text) {
    static const QString multi = QStringLiteral("MULTIPOLYGON(((");
    const bool isMulti = text.startsWith(multi);
    // The lengths of the opening "MULTIPOLYGON(((" or "POLYGON((" and of the closing ")))" or
    // "))".
    const qsizetype head = isMulti ? 15 : 9, tail = isMulti ? 3 : 2;
    // Also keeps the length given to mid() from going negative; -1 would mean everything up to the
    // end of the text.
    if (text.size() < head + tail) return std::nullopt;
    const QString body = text.mid(head, text.size() - head - tail);
    auto outline = parseConePolygons(body.split(QStringLiteral(")),((")));
    // Cut short, the ring would be another shape: none is better than a wrong one.
    if (outline.size() > kMaxConePoints) return std::nullopt;
    return outline;
}

std::vector<StormConePoint> HVStormReader::parseConePolygons(const QStringList& polygons) {
    // Pieces that meet at the date line, one at 180 and the other at -180, both come to lie at
    // -180 and can be joined. A single polygon keeps its longitudes.
    const bool wrap = polygons.size() > 1;
    std::vector<StormConePoint> outline;
    // The loop stops only after the bound has been passed, so the outline stays too long and
    // parseCone can tell that it must be rejected.
    for (qsizetype i = 0; i < polygons.size() && outline.size() <= kMaxConePoints; ++i) {
        if (i == 0)
            outline = parseConePolygon(polygons[i], wrap);
        else
            mergePoints(parseConePolygon(polygons[i], wrap), outline);
    }
    return outline;
}

std::vector<StormConePoint> HVStormReader::parseConePolygon(const QString& text,
                                                            bool applyWrapAround) {
    std::vector<StormConePoint> points;
    // The ring's closing point is the last pair; left out already when it is off the globe.
    bool closingKept = false;
    for (const auto& piece : QStringView(text).split(u',')) {
        const auto parts = piece.split(u' ');
        // A piece skipped here leaves closingKept as the last well-formed pair set it.
        if (parts.size() != 2) continue;
        const auto position = positionOf(parts[0], parts[1]);
        closingKept = position.has_value();
        if (!position) continue;
        StormConePoint p{float(position->longitude), float(position->latitude)};
        if (applyWrapAround) p.x = wrapped(p.x);
        points.push_back(p);
    }
    // True only if the last pair examined was pushed, so there is a point to remove: "0 0,1 0,1
    // 1,0 0" gives three points.
    if (closingKept) points.pop_back();
    return points;
}

std::vector<StormConePoint>& HVStormReader::mergePoints(const std::vector<StormConePoint>& points,
                                                        std::vector<StormConePoint>& targetPoints) {
    // If the first polygon gave no points, the outline therefore stays empty whatever rings
    // follow.
    if (points.empty() || targetPoints.empty()) return targetPoints;
    const StormConePoint first = points.front();
    size_t nearest = 0;
    float best = FLT_MAX;
    for (size_t i = 0; i < targetPoints.size(); ++i) {
        const float dx = targetPoints[i].x - first.x, dy = targetPoints[i].y - first.y;
        // The squared distance is enough for a comparison. It is measured on plain degrees, which
        // works across the date line because parseConePolygons has wrapped both rings into one
        // range.
        const float d = dx * dx + dy * dy;
        if (d < best) best = d, nearest = i;
    }
    // With outline A B C, B nearest, and a ring P Q, the result is A B P Q C.
    targetPoints.insert(targetPoints.begin() + std::ptrdiff_t(nearest) + 1, points.begin(),
                        points.end());
    return targetPoints;
}

}  // namespace app
