#pragma once
// The layer options as the root screen opens them: one screen per request, made from the
// storyboard under the identifier of the layer's type, wired to the globe screen, and shown in
// a popover anchored at the layer's item in the layer panel. The root tells an open options
// screen's layer by `layerSettingsType` (a second request for the same type closes it).
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace app {

class MapViewController;
class Storyboard;
class ViewController;

// The storyboard identifiers by layer type.
inline constexpr char kTemperatureSettings[] = "temperatureSettings";                    // 0
inline constexpr char kCloudSettings[] = "cloudSettings";                                // 2
inline constexpr char kWindSettings[] = "windSettings";                                  // 3
inline constexpr char kMeanTemperatureSettings[] = "meanTemperatureSettings";            // 8
inline constexpr char kClimatePrecipitationSettings[] = "climatePrecipitationSettings";  // 9

// What an options screen shows the root.
class LayerSettingsScreen {
public:
    virtual ~LayerSettingsScreen() = default;
    // The layer type it was made for.
    virtual int type() const = 0;
    virtual void setType(int type) = 0;
};

// The identifier of the options of `type`; nothing for a layer without options.
std::optional<QString> layerSettingsIdentifierForType(int type);

// The root's call for the options of `type`: a new screen with its type and globe screen set
// (its controls then show the globe's state); null for a layer without options or a storyboard
// without the screen.
std::unique_ptr<ViewController> makeLayerSettingsViewController(const Storyboard& storyboard,
                                                                int type, MapViewController& map);

// The layer type an open options screen was made for; nothing for any other widget.
std::optional<int> layerSettingsType(const QWidget* screen);

}  // namespace app
