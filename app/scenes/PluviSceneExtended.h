#pragma once
// A scene that also keeps playback, the shown time, the mini picker's position and an
// altitude. Nothing in the app makes one; it is read and written when a form holds one.
#include <QDateTime>

#include "app/scenes/PluviScene.h"

namespace app {

struct ScenePoint {
    float x = 0.0f, y = 0.0f;
    bool operator==(const ScenePoint&) const = default;
};

class PluviSceneExtended : public PluviScene {
public:
    static constexpr char kClassName[] = "PluviSceneExtended";
    // The altitudes a JSON text may set, in metres.
    static constexpr int kMinAltitude = 1;
    static constexpr int kMaxAltitude = 9999;

    PluviSceneExtended() = default;
    ~PluviSceneExtended() override;

    // A new extended scene with the title, mask, rectangle and image of `scene`.
    static std::shared_ptr<PluviSceneExtended> sceneWithScene(const PluviScene& scene);

    // Nothing for a text that does not parse. A date is kept only when it is later than now;
    // the altitude is 0 unless the text gives one in 1..9999.
    static std::shared_ptr<PluviSceneExtended> initWithJSON(const QString& json);
    // A scene without a date first takes the current time as its date (and keeps it).
    QString toJson() const override;

    std::string className() const override { return kClassName; }
    std::vector<std::string> classChain() const override {
        return {kClassName, PluviScene::kClassName, "NSObject"};
    }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(platform::KeyedUnarchiver& coder);

    bool playing() const { return playing_; }
    void setPlaying(bool playing) { playing_ = playing; }
    // UTC; invalid for none.
    const QDateTime& dtg() const { return dtg_; }
    void setDtg(QDateTime date) { dtg_ = std::move(date); }
    const ScenePoint& pickerPosition() const { return pickerPosition_; }
    void setPickerPosition(ScenePoint point) { pickerPosition_ = point; }
    // Metres; nothing for none.
    const std::optional<double>& altitude() const { return altitude_; }
    void setAltitude(std::optional<double> altitude) { altitude_ = altitude; }

private:
    bool playing_ = false;
    // Mutable: writing the JSON form of a scene without a date gives it one.
    mutable QDateTime dtg_;
    ScenePoint pickerPosition_;
    std::optional<double> altitude_;
};

}  // namespace app
