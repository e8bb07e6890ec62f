/*
 * Answers the layer panel's questions and carries out its switches by handing each call straight
 * to the map view controller. Reads and writes of the plain layers meet in one switches object,
 * storms have an object of their own, and connection and data state come from the controller
 * itself. No state is kept here beyond the reference, so there is no copy to bring up to date when
 * a layer changes by another route.
 */
#include "screens/layers/MapLayerPanelMap.h"

#include "app/globe/MapViewController.h"

namespace screens {
namespace {

class MapLayerPanelMap final : public LayerPanelMap {
public:
    explicit MapLayerPanelMap(app::MapViewController& map) : map_(map) {}

    bool isClimateViewEnabled() const override { return layers().isClimateViewEnabled(); }
    bool isWebCamLayerAvailable() const override { return layers().isWebCamLayerAvailable(); }
    bool isTemperatureEnabled() const override { return layers().isTemperatureEnabled(); }
    int temperatureViewType() const override { return layers().temperatureViewType(); }
    bool isPrecipitationEnabled() const override { return layers().isPrecipitationEnabled(); }
    bool isCloudEnabled() const override { return layers().isCloudEnabled(); }
    bool isWindEnabled() const override { return layers().isWindEnabled(); }
    bool isIsobareEnabled() const override { return layers().isIsobareEnabled(); }
    // Storms asked for count while there are none to show yet: the item shows the choice,
    // and a tap takes it back.
    bool isStormEnabled() const override { return map_.storms().isStormWanted(); }
    bool isWebCamLayerEnabled() const override { return layers().isWebCamLayerEnabled(); }
    bool isClimateDataEnabled() const override { return layers().isClimateDataEnabled(); }
    int climateDataType() const override { return layers().climateDataType(); }
    bool is3DEnabled() const override { return layers().is3DEnabled(); }
    // Asked of the web cams themselves, while availability and the on state come from the layer
    // switches.
    bool isWebCamLayerTakenAway() const override { return map_.webCams().isWebCamLayerTakenAway(); }
    bool isLightingEnabled() const override { return layers().isLightingEnabled(); }

    void setTemperatureEnabled(bool on, int viewType) override {
        layers().setTemperatureEnabled(on, viewType);
    }
    void setPrecEnabled(bool on) override { layers().setPrecEnabled(on); }
    void setCloudEnabled(bool on) override { layers().setCloudEnabled(on); }
    void setWindEnabled(bool on) override { layers().setWindEnabled(on); }
    void setIsobareEnabled(bool on) override { layers().setIsobareEnabled(on); }
    // Goes to the object that isStormEnabled() reads, so setting and showing the choice stay in
    // one place.
    void setStormEnabled(bool on) override { map_.storms().setStormEnabled(on); }
    void setWebCamLayerEnabled(bool on) override { layers().setWebCamLayerEnabled(on); }
    void setClimateDataEnabled(bool on, int type) override {
        layers().setClimateDataEnabled(on, type);
    }
    void set3DEnabled(bool on) override { layers().set3DEnabled(on); }
    void setLightingEnabled(bool on) override { layers().setLightingEnabled(on); }

    // Any status other than kConnected counts as not connected.
    bool isConnected() const override { return map_.connectionScreenStatus() == app::kConnected; }
    WeatherDataState weatherDataState() const override { return map_.weatherDataState(); }

private:
    // Looked up at each call. It can be const and still hand out a mutable reference, because
    // constness does not reach through map_; getters and setters share it for that reason.
    app::LayerSwitches& layers() const { return map_.layerSwitches(); }
    app::MapViewController& map_;
};

}  // namespace

std::unique_ptr<LayerPanelMap> makeMapLayerPanelMap(app::MapViewController& map) {
    return std::make_unique<MapLayerPanelMap>(map);
}

}  // namespace screens
