/*
 * Maps a layer type to its options screen, makes that screen from the storyboard and reads the
 * type back from an open one. LayerSettingsScreen is the interface through which the type is set
 * and read.
 */
#include "app/root/LayerSettingsScreens.h"

#include "app/presentation/ViewController.h"
#include "app/root/Storyboard.h"

namespace app {

std::optional<QString> layerSettingsIdentifierForType(int type) {
    switch (type) {
        case 0:
            return QString::fromLatin1(kTemperatureSettings);
        case 2:
            return QString::fromLatin1(kCloudSettings);
        case 3:
            return QString::fromLatin1(kWindSettings);
        case 8:
            return QString::fromLatin1(kMeanTemperatureSettings);
        case 9:
            return QString::fromLatin1(kClimatePrecipitationSettings);
        // Types 1, 4 to 7 and 10, like unknown numbers, have no options.
        default:
            return std::nullopt;
    }
}

std::unique_ptr<ViewController> makeLayerSettingsViewController(const Storyboard& storyboard,
                                                                int type, MapViewController& map) {
    const std::optional<QString> identifier = layerSettingsIdentifierForType(type);
    if (!identifier) return nullptr;
    std::unique_ptr<ViewController> screen =
        storyboard.instantiateViewControllerWithIdentifier(*identifier);
    // A cast sideways from ViewController to a separate interface. A null screen gives null too,
    // so one check covers both failures.
    auto* settings = dynamic_cast<LayerSettingsScreen*>(screen.get());
    if (!settings) return nullptr;
    settings->setType(type);
    screen->setMapViewController(&map);
    return screen;
}

// A null widget also gives nothing.
std::optional<int> layerSettingsType(const QWidget* screen) {
    if (const auto* settings = dynamic_cast<const LayerSettingsScreen*>(screen))
        return settings->type();
    return std::nullopt;
}

}  // namespace app
