/*
 * Converts a scene to and from its two stored forms, leaving the parsing and formatting of single
 * values to sceneforms. The JSON path runs through readJson and writeJson, which a subclass can
 * extend with its own keys; the archive path runs through the coder methods. Comparison and
 * hashing call the virtual toJson, so they also cover what a subclass adds to the text.
 */
#include "app/scenes/PluviScene.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include "app/scenes/SceneForms.h"

namespace app {

namespace keys = scenekeys;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The mask of an archive in any of its three formats. The first format knew neither wind
// colourings nor cloud levels: temperature with wind meant wind coloured by temperature, and
// every older scene showed all three cloud levels.
int dataTypeFromArchive(platform::KeyedUnarchiver& coder) {
    using namespace scenetype;
    // A mask of 0 is taken as a missing key, which moves the search on to the next format.
    // Example: temperature with wind is 4 + 16 = 20; adding 128 and clearing 4 gives 144, and the
    // three cloud levels (7168) make 7312. Other first-format masks gain the wind speed bit, even
    // without wind: clouds alone, 32, become 288 and then 7456.
    int mask = coder.decodeInt(keys::kDataType);
    if (mask != 0) {
        if ((mask & kTemperature) && (mask & kWind))
            mask = (mask | kWindTemperature) & ~kTemperature;
        else
            mask |= kWindSpeed;
        return mask | kAllCloudLayers;
    }
    mask = coder.decodeInt(keys::kDataType2);
    if (mask != 0) return mask | kAllCloudLayers;
    // The current format is returned as stored, so a scene with some cloud levels off keeps them
    // off.
    return coder.decodeInt(keys::kDataType3);
}

}  // namespace

PluviScene::PluviScene(std::optional<QString> title, PluviSceneDataType dataType, ViewRect viewRect,
                       QImage image)
    : title_(std::move(title)),
      dataType_(dataType),
      viewRect_(viewRect),
      image_(std::move(image)) {}

PluviScene::~PluviScene() = default;

std::shared_ptr<PluviScene> PluviScene::initWithJSON(const QString& text) {
    auto scene = std::make_shared<PluviScene>();
    if (auto object = sceneforms::parseJson(text); object && object->is_object())
        scene->readJson(*object);
    return scene;
}

void PluviScene::readJson(const json& object) {
    if (auto it = object.find(keys::kJsonDataType); it != object.end()) {
        const qint64 mask = sceneforms::integerValue(*it).value_or(0);
        // Clamped before narrowing, so that a huge number does not wrap into an unrelated mask:
        // 4294967300 becomes 2147483647 and not 4.
        dataType_ = int(std::clamp<qint64>(mask, INT32_MIN, INT32_MAX));
    }
    // An absent key leaves the member as it was, while a present but unreadable rectangle resets
    // it to zero.
    if (auto it = object.find(keys::kJsonViewRect); it != object.end())
        viewRect_ = sceneforms::rectFromJson(*it).value_or(ViewRect{});
    if (auto it = object.find(keys::kJsonTitle); it != object.end() && it->is_string())
        title_ = QString::fromStdString(it->get<std::string>());
}

void PluviScene::writeJson(ordered_json& object) const {
    if (title_) object[keys::kJsonTitle] = title_->toStdString();
    object[keys::kJsonDataType] = dataType_;
    object[keys::kJsonViewRect] = sceneforms::jsonRect(viewRect_);
}

QString PluviScene::toJson() const {
    ordered_json object = ordered_json::object();
    writeJson(object);
    return sceneforms::jsonText(object);
}

bool PluviScene::isEqual(const PluviScene* other) const {
    return other && (other == this || other->toJson() == toJson());
}

size_t PluviScene::hash() const { return std::hash<std::string>()(toJson().toStdString()); }

void PluviScene::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeObject(title_ ? QVariant(*title_) : QVariant(), keys::kTitle);
    coder.encodeInt(dataType_, keys::kDataType3);
    coder.encodeObject(sceneforms::rectDictionary(viewRect_), keys::kViewRect);
    // An image that yields no preview data is written as a null object, not as empty data.
    const QByteArray preview = sceneforms::previewData(image_);
    coder.encodeObject(preview.isEmpty() ? QVariant() : QVariant(preview), keys::kImage);
}

void PluviScene::initWithCoder(platform::KeyedUnarchiver& coder) {
    using namespace sceneforms;
    title_ = decodeValue<QString>(coder, keys::kTitle, stringFromVariant);
    dataType_ = dataTypeFromArchive(coder);
    viewRect_ =
        decodeValue<ViewRect>(coder, keys::kViewRect, rectFromDictionary).value_or(ViewRect{});
    // A preview that does not decode is only lost; the scene still reads.
    if (auto preview = decodeValue<QByteArray>(coder, keys::kImage, dataFromVariant))
        image_ = previewImage(*preview);
}

}  // namespace app
