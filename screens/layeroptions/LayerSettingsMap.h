#pragma once
// The globe screen as the layer options see it: the switches their buttons drive and read
// back, the data's height and its read-out label, by the globe screen's own names. An
// interface so that the options' rules are tested with a fake; the app's implementation
// forwards to the globe screen (MapLayerSettingsMap).
class QLabel;

namespace screens {

class LayerSettingsMap {
public:
    virtual ~LayerSettingsMap() = default;

    virtual bool isWindSpeedEnabled() const = 0;
    virtual void setWindSpeedEnabled(bool on) = 0;
    virtual bool isWindTemperatureEnabled() const = 0;
    virtual void setWindTemperatureEnabled(bool on) = 0;
    virtual bool isCloudLayerLowEnabled() const = 0;
    virtual bool isCloudLayerMediumEnabled() const = 0;
    virtual bool isCloudLayerHighEnabled() const = 0;
    virtual void setCloudLayerLowEnabled(bool on) = 0;
    virtual void setCloudLayerMediumEnabled(bool on) = 0;
    virtual void setCloudLayerHighEnabled(bool on) = 0;
    virtual bool isThunderStormEnabled() const = 0;
    virtual void setThunderStormEnabled(bool on) = 0;
    virtual bool isTemperatureOnWaterEnabled() const = 0;
    virtual void setTemperatureOnWaterEnabled(bool on) = 0;
    virtual bool isTemperatureEnabled() const = 0;
    // 1 climate minimum, 2 climate maximum (0 and 4 for the forecast's layers).
    virtual int temperatureViewType() const = 0;
    virtual void setTemperatureEnabled(bool on, int viewType) = 0;
    virtual bool isClimateDataEnabled() const = 0;
    // 0 days with precipitation, 1 precipitation amount.
    virtual int climateDataType() const = 0;
    virtual void setClimateDataEnabled(bool on, int type) = 0;

    // The data's height, 0 (lowest level) to 1 (highest).
    virtual float altitude() const = 0;
    virtual void setAltitude(float altitude) = 0;
    // Heights in metres of the lowest and highest data level (left as they are without data).
    virtual void getDataMinHeight(float* minHeight, float* maxHeight) const = 0;
    // The label the globe screen writes the current height into (null: none).
    virtual void setLbl_altitude(QLabel* label) = 0;
};

}  // namespace screens
