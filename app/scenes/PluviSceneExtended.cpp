/*
 * Adds playback, date, picker position and altitude to the base scene's two forms. Each direction
 * lets the base handle its keys first and then treats the added ones. The two forms differ in
 * strictness: JSON reading filters dates and altitudes, and JSON writing fills in a missing date,
 * while the archive carries both as they are.
 */
#include "app/scenes/PluviSceneExtended.h"

#include <cmath>

#include "app/scenes/SceneForms.h"

namespace app {

namespace keys = scenekeys;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Dates beyond this many seconds from 1970 either way are not dates a scene can show.
constexpr double kMaxDateSeconds = 1e11;

// The limit is tested before the conversion because llround has no defined result for NaN or
// values outside its range. At the limit, 1e11 seconds give 1e14 milliseconds, which fits in 64
// bits; 1.5 seconds give 1500. Anything refused comes back as an invalid date.
QDateTime dateFromSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxDateSeconds) return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

}  // namespace

PluviSceneExtended::~PluviSceneExtended() = default;

std::shared_ptr<PluviSceneExtended> PluviSceneExtended::sceneWithScene(const PluviScene& scene) {
    auto extended = std::make_shared<PluviSceneExtended>();
    // Playback, date, picker position and altitude keep their defaults: stopped, none, the origin
    // and none.
    extended->setDataType(scene.dataType());
    extended->setTitle(scene.title());
    extended->setImage(scene.image());
    extended->setViewRect(scene.viewRect());
    return extended;
}

std::shared_ptr<PluviSceneExtended> PluviSceneExtended::initWithJSON(const QString& text) {
    auto object = sceneforms::parseJson(text);
    if (!object) return nullptr;
    auto scene = std::make_shared<PluviSceneExtended>();
    // Valid JSON that is no object, such as an array, gives a default scene, whose altitude is
    // none and not 0.
    if (!object->is_object()) return scene;
    scene->readJson(*object);

    if (auto it = object->find(keys::kJsonDate); it != object->end()) {
        if (auto seconds = sceneforms::numberValue(*it)) {
            QDateTime date = dateFromSeconds(*seconds);
            // A past date is dropped, so the scene has none and the next toJson stamps it with the
            // time of that call.
            if (date.isValid() && date > QDateTime::currentDateTimeUtc())
                scene->dtg_ = std::move(date);
        }
    }
    if (auto it = object->find(keys::kJsonPlaying); it != object->end())
        scene->playing_ = sceneforms::integerValue(*it).value_or(0) != 0;
    if (auto it = object->find(keys::kJsonPickerPosition); it != object->end())
        scene->pickerPosition_ = sceneforms::pointFromJson(*it).value_or(ScenePoint{});
    scene->altitude_ = 0.0;
    if (auto it = object->find(keys::kJsonAltitude); it != object->end()) {
        const qint64 metres = sceneforms::integerValue(*it).value_or(0);
        // The integer reading decides the range and the number reading supplies the stored value.
        // A value of 10000 is outside the range and leaves the altitude at 0.
        if (metres >= kMinAltitude && metres <= kMaxAltitude)
            scene->altitude_ = sceneforms::numberValue(*it).value_or(double(metres));
    }
    return scene;
}

QString PluviSceneExtended::toJson() const {
    // The date has to be kept: were it taken afresh on each call, two texts of the same scene
    // could differ, and with them its hash and equality.
    if (!dtg_.isValid()) dtg_ = QDateTime::currentDateTimeUtc();
    ordered_json object = ordered_json::object();
    writeJson(object);
    object[keys::kJsonDate] = double(dtg_.toMSecsSinceEpoch()) / 1000.0;
    object[keys::kJsonPlaying] = playing_ ? 1 : 0;
    object[keys::kJsonPickerPosition] = sceneforms::jsonPoint(pickerPosition_);
    // With no altitude the key is left out, and initWithJSON reads such a text back as altitude 0.
    if (altitude_) object[keys::kJsonAltitude] = sceneforms::jsonNumber(*altitude_);
    return sceneforms::jsonText(object);
}

void PluviSceneExtended::encodeWithCoder(platform::KeyedArchiver& coder) const {
    PluviScene::encodeWithCoder(coder);
    // Unlike toJson, this writes a missing date as null and leaves the scene unchanged.
    coder.encodeObject(dtg_.isValid() ? QVariant(dtg_) : QVariant(), keys::kDate);
    coder.encodeBool(playing_, keys::kPlaying);
    coder.encodeObject(sceneforms::pointDictionary(pickerPosition_), keys::kPickerPosition);
    coder.encodeObject(altitude_ ? QVariant(*altitude_) : QVariant(), keys::kAltitude);
}

void PluviSceneExtended::initWithCoder(platform::KeyedUnarchiver& coder) {
    using namespace sceneforms;
    PluviScene::initWithCoder(coder);
    playing_ = coder.decodeBool(keys::kPlaying);
    pickerPosition_ = decodeValue<ScenePoint>(coder, keys::kPickerPosition, pointFromDictionary)
                          .value_or(ScenePoint{});
    // Past dates are kept here, and the altitude is not held to the JSON range.
    dtg_ = decodeValue<QDateTime>(coder, keys::kDate, dateFromVariant).value_or(QDateTime());
    altitude_ = decodeValue<double>(coder, keys::kAltitude, finiteNumberFromVariant);
}

}  // namespace app
