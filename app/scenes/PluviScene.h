#pragma once
// A saved scene: a title, the layer state as a data-type mask, the view rectangle and a small
// preview image. Scenes travel as keyed archives (the saved list, scene links) and as JSON
// text (push payloads); equality and hashing go through the JSON form, so the preview image
// does not take part in them.
#include <QImage>
#include <QString>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/scenes/PluviSceneDataType.h"
#include "app/scenes/ViewRect.h"
#include "platform/KeyedArchive.h"

namespace app {

// The keys of the scene forms.
namespace scenekeys {
inline constexpr char kJsonTitle[] = "t";
inline constexpr char kJsonDataType[] = "d";
inline constexpr char kJsonViewRect[] = "r";
inline constexpr char kJsonDate[] = "dtg";
inline constexpr char kJsonPlaying[] = "p";
inline constexpr char kJsonPickerPosition[] = "pp";
inline constexpr char kJsonAltitude[] = "alt";

inline constexpr char kTitle[] = "title";
inline constexpr char kDataType[] = "dataType";    // first format
inline constexpr char kDataType2[] = "dataType2";  // second format
inline constexpr char kDataType3[] = "dataType3";  // current format
inline constexpr char kViewRect[] = "viewRect";
inline constexpr char kImage[] = "image";
inline constexpr char kDate[] = "dtg";
inline constexpr char kPlaying[] = "playing";
inline constexpr char kPickerPosition[] = "pickerPosition";
inline constexpr char kAltitude[] = "alt";

// Rectangle and point dictionaries.
inline constexpr char kX[] = "X";
inline constexpr char kY[] = "Y";
inline constexpr char kWidth[] = "Width";
inline constexpr char kHeight[] = "Height";
}  // namespace scenekeys

class PluviScene : public platform::Codable {
public:
    static constexpr char kClassName[] = "PluviScene";

    PluviScene() = default;
    PluviScene(std::optional<QString> title, PluviSceneDataType dataType, ViewRect viewRect,
               QImage image = {});
    ~PluviScene() override;

    // The JSON form. A text that does not parse to an object gives a scene with no title,
    // mask 0 and the zero rectangle.
    static std::shared_ptr<PluviScene> initWithJSON(const QString& json);
    // Pretty-printed UTF-8 with the keys in a fixed order and every single-precision value in
    // its shortest round-trip form, so that equal scenes give equal texts.
    virtual QString toJson() const;

    // The other is a scene (of either class) with the same JSON form.
    bool isEqual(const PluviScene* other) const;
    size_t hash() const;

    // The keyed-archive form: always the current format. Reading also takes the two older
    // mask formats, and refuses values of the wrong kind (see SceneArchive.h for the bounded
    // reader of whole archives).
    std::string className() const override { return kClassName; }
    std::vector<std::string> classChain() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(platform::KeyedUnarchiver& coder);

    const std::optional<QString>& title() const { return title_; }
    void setTitle(std::optional<QString> title) { title_ = std::move(title); }
    PluviSceneDataType dataType() const { return dataType_; }
    void setDataType(PluviSceneDataType dataType) { dataType_ = dataType; }
    const ViewRect& viewRect() const { return viewRect_; }
    void setViewRect(const ViewRect& rect) { viewRect_ = rect; }
    const QImage& image() const { return image_; }
    void setImage(QImage image) { image_ = std::move(image); }

protected:
    // The base keys into `object`, in their order.
    void writeJson(nlohmann::ordered_json& object) const;
    // The base keys of a parsed object.
    void readJson(const nlohmann::json& object);

private:
    std::optional<QString> title_;
    PluviSceneDataType dataType_ = 0;
    ViewRect viewRect_;
    QImage image_;
};

using PluviScenePtr = std::shared_ptr<PluviScene>;

}  // namespace app
