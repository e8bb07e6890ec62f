#pragma once
// User-defaults keys of the globe screen.
namespace app::mapkeys {

// Camera.
inline constexpr char kMapZoomScale[] = "mapZoomScale";
inline constexpr char kMapOffsetX[] = "mapOffsetX";
inline constexpr char kMapOffsetY[] = "mapOffsetY";
// The view's size in points that the saved offset belongs to (the offset's units follow the
// view's height, and the centre its width too): a start at another size converts it.
inline constexpr char kMapViewWidth[] = "mapViewWidth";
inline constexpr char kMapViewHeight[] = "mapViewHeight";
// Layer switches read at set-up.
inline constexpr char kIsLightingEnabled[] = "isLightingEnabled";
inline constexpr char kIs3DEnabled[] = "is3DEnabled";
inline constexpr char kIsWindSpeedEnabled[] = "isWindSpeedEnabled";
inline constexpr char kIsWindTemperatureEnabled[] = "isWindTemperatureEnabled";
inline constexpr char kIsTemperatureOnWater[] = "isTemperatureOnWater";
inline constexpr char kIsCloudLayerLowEnabled[] = "isCloudLayerLowEnabled";
inline constexpr char kIsCloudLayerMediumEnabled[] = "isCloudLayerMediumEnabled";
inline constexpr char kIsCloudLayerHighEnabled[] = "isCloudLayerHighEnabled";
inline constexpr char kIsThunderStormEnabled[] = "isThunderStormEnabled";
// Written at set-up where absent.
inline constexpr char kStateBorderAlpha[] = "stateBorderAlpha";
inline constexpr char kIsStateBorderEnabled[] = "isStateBorderEnabled";
inline constexpr char kIsFavouritesEnabled[] = "isFavouritesEnabled";
inline constexpr char kIsTemperatureOnLand[] = "isTemperatureOnLand";
inline constexpr char kUrbanLightIntensity[] = "urbanLightIntensity";
inline constexpr char kClimateTemperatureViewType[] = "climateTemperatureViewType";
inline constexpr char kClimateDataType[] = "climateDataType";
// The values the first start writes; read every frame, a key gone since reads as these.
inline constexpr float kFirstStartBorderAlpha = 0.5f;
inline constexpr float kFirstStartUrbanLightIntensity = 1.0f;
// Read every frame.
inline constexpr char kCombineLayers[] = "combineLayers";
inline constexpr char kIsWindSpeedAbsolute[] = "isWindSpeedAbsolute";
inline constexpr char kAmbientLightIntensity[] = "ambientLightIntensity";
inline constexpr char kPlaybackSpeed[] = "playbackSpeed";
inline constexpr char kIsBenchmarkEnabled[] = "isBenchmarkEnabled";
inline constexpr char kAltitude[] = "altitude";

}  // namespace app::mapkeys
