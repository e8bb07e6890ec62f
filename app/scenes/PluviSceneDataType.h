#pragma once
// The scene data-type mask: the layer state of the globe in 16 bits, as scenes store it.

namespace app {

using PluviSceneDataType = int;

namespace scenetype {
inline constexpr int kLighting = 1 << 0;
inline constexpr int k3D = 1 << 1;
inline constexpr int kTemperature = 1 << 2;
inline constexpr int kPrecipitation = 1 << 3;
inline constexpr int kWind = 1 << 4;
inline constexpr int kClouds = 1 << 5;
inline constexpr int kIsobars = 1 << 6;
inline constexpr int kWindTemperature = 1 << 7;
inline constexpr int kWindSpeed = 1 << 8;
inline constexpr int kTemperatureOnWater = 1 << 9;
inline constexpr int kCloudLayerLow = 1 << 10;
inline constexpr int kCloudLayerMedium = 1 << 11;
inline constexpr int kCloudLayerHigh = 1 << 12;
inline constexpr int kStorms = 1 << 13;
inline constexpr int kThunderStorms = 1 << 14;
inline constexpr int kWebCams = 1 << 15;

inline constexpr int kAllCloudLayers = kCloudLayerLow | kCloudLayerMedium | kCloudLayerHigh;
}  // namespace scenetype

}  // namespace app
