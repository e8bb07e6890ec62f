/*
 * Adapts the globe screen to the LayerSettingsMap interface, so that the model and the popover can
 * work on it without knowing its class. LayerSettingsViewController creates one for each screen it
 * is given and passes it on as a plain LayerSettingsMap.
 */
#pragma once
// The layer options' view of the real globe screen: its layer switches, its altitude and its
// altitude label.
#include "screens/layeroptions/LayerSettingsMap.h"

namespace app {
// A forward declaration is enough, as only a reference is held here; the source file includes the
// full class.
class MapViewController;
}

namespace screens {

class MapLayerSettingsMap : public LayerSettingsMap {
public:
    explicit MapLayerSettingsMap(app::MapViewController& map) : map_(map) {}

    bool isWindSpeedEnabled() const override;
    void setWindSpeedEnabled(bool on) override;
    bool isWindTemperatureEnabled() const override;
    void setWindTemperatureEnabled(bool on) override;
    bool isCloudLayerLowEnabled() const override;
    bool isCloudLayerMediumEnabled() const override;
    bool isCloudLayerHighEnabled() const override;
    void setCloudLayerLowEnabled(bool on) override;
    void setCloudLayerMediumEnabled(bool on) override;
    void setCloudLayerHighEnabled(bool on) override;
    bool isThunderStormEnabled() const override;
    void setThunderStormEnabled(bool on) override;
    bool isTemperatureOnWaterEnabled() const override;
    void setTemperatureOnWaterEnabled(bool on) override;
    bool isTemperatureEnabled() const override;
    int temperatureViewType() const override;
    void setTemperatureEnabled(bool on, int viewType) override;
    bool isClimateDataEnabled() const override;
    int climateDataType() const override;
    void setClimateDataEnabled(bool on, int type) override;
    float altitude() const override;
    void setAltitude(float altitude) override;
    void getDataMinHeight(float* minHeight, float* maxHeight) const override;
    void setLbl_altitude(QLabel* label) override;

private:
    // Not owned: the screen must outlive this object. Being a reference it cannot be changed
    // later, so another screen needs a new adapter.
    app::MapViewController& map_;
};

}  // namespace screens
