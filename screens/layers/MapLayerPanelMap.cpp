#include "screens/layers/MapLayerPanelMap.h"

#include "app/globe/MapViewController.h"

namespace screens {
namespace {

class MapLayerPanelMap final : public LayerPanelMap {
public:
    explicit MapLayerPanelMap(app::MapViewController& map) : map_(map) {}

    bool isClimateViewEnabled() const override { return e() && e()->isClimateViewEnabled(); }
    bool isWebCamLayerAvailable() const override { return false; }
    bool isTemperatureEnabled() const override { return e() && e()->isTemperatureEnabled(); }
    int temperatureViewType() const override { return e() ? e()->temperatureViewType() : 0; }
    bool isPrecipitationEnabled() const override { return e() && e()->isPrecipitationEnabled(); }
    bool isCloudEnabled() const override { return e() && e()->isCloudEnabled(); }
    bool isWindEnabled() const override { return e() && e()->isWindEnabled(); }
    bool isIsobareEnabled() const override { return e() && e()->isIsobareEnabled(); }
    bool isStormEnabled() const override { return map_.storms().isStormEnabled(); }
    bool isWebCamLayerEnabled() const override { return false; }
    bool isClimateDataEnabled() const override { return e() && e()->isClimateDataEnabled(); }
    int climateDataType() const override { return e() ? e()->climateDataType() : 0; }
    bool is3DEnabled() const override { return e() && e()->is3DEnabled(); }
    bool isLightingEnabled() const override { return e() && e()->isLightingEnabled(); }

    void setTemperatureEnabled(bool on, int viewType) override {
        if (!e()) return;
        e()->setTemperatureViewType(viewType);
        e()->setIsTemperatureEnabled(on);
    }
    void setPrecEnabled(bool on) override { if (e()) e()->setIsPrecipitationEnabled(on); }
    void setCloudEnabled(bool on) override { if (e()) e()->setIsCloudEnabled(on); }
    void setWindEnabled(bool on) override { if (e()) e()->setIsWindEnabled(on); }
    void setIsobareEnabled(bool on) override { if (e()) e()->setIsIsobareEnabled(on); }
    void setStormEnabled(bool on) override {}
    void setWebCamLayerEnabled(bool on) override {}
    void setClimateDataEnabled(bool on, int type) override {
        if (!e()) return;
        e()->setClimateDataType(type);
        e()->setIsClimateDataEnabled(on);
    }
    void set3DEnabled(bool on) override { if (e()) e()->setIs3DEnabled(on); }
    void setLightingEnabled(bool on) override { if (e()) e()->setIsLightingEnabled(on); }

    bool isConnected() const override { return map_.connectionScreenStatus() == app::kConnected; }
    bool isWeatherDataAvailable() const override { return e() && e()->isWeatherDataAvailable(); }

private:
    app::GlobeEngine* e() const { return map_.earthController(); }
    app::MapViewController& map_;
};

}  // namespace

std::unique_ptr<LayerPanelMap> makeMapLayerPanelMap(app::MapViewController& map) {
    return std::make_unique<MapLayerPanelMap>(map);
}

}  // namespace screens
