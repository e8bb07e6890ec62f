#pragma once
// What the map catalogue client asks of and tells its owner, beyond the endpoint questions.
// Every report arrives on the main queue.
#include <QDateTime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/HVServiceDelegate.h"
#include "streaming/MapMenuItem.h"
#include "streaming/ProductionFeedParser.h"

namespace streaming {

class MapService;
class NGImageDescriptor;

class MapServiceDelegate : public model::HVServiceDelegate {
public:
    // The map menu is available, from a fresh cache or a download.
    virtual void serviceDidFinishDownloadWithResult(MapService& service, const MapMenu& result) = 0;
    virtual void serviceDidFinishGribMenuDownloadWithResult(MapService& service,
                                                            const MapMenu& result) {}
    // A product's time steps, sorted, at most the 40 latest.
    virtual void serviceDidFinishProductionDownloadWithResultParameter(
        MapService& service, const std::vector<QDateTime>& timestamps,
        const std::string& parameter) {}
    // A product's files, one per time step.
    virtual void serviceDidFinishProductionDownloadWithDictsParameter(
        MapService& service, const std::vector<ProductionTime>& files,
        const std::string& parameter) {}
    // A data product's files at one level could not be had (no answer, an error page, a feed
    // that cannot be read): `parameter` is the key its answer would have had, the product id
    // followed by the level ("msl0"). Unless overridden it is told as any failed feed.
    virtual void serviceDidFailGribProductionDownloadWithErrorParameter(
        MapService& service, const platform::Error& error, const std::string& parameter);
    virtual void didLoadImageForImageDescriptor(const std::shared_ptr<NGImageDescriptor>& d) {}
    virtual void serviceDidFailLoadForImageDescriptor(MapService& service,
                                                      const std::shared_ptr<NGImageDescriptor>& d) {
    }
    // Asked on a tile queue; a delegate that does not answer gets no tile loads.
    virtual bool serviceIsTileVisible(MapService& service, NGImageDescriptor& d) { return false; }

    // Paths of the class-wide cache files; nothing keeps that cache in memory only.
    virtual std::optional<std::string> urlForMenuCacheOfService(MapService& service) {
        return std::nullopt;
    }
    virtual std::optional<std::string> urlForGribMenuCacheOfService(MapService& service) {
        return std::nullopt;
    }
    virtual std::optional<std::string> urlForMenuConfigCacheOfService(MapService& service) {
        return std::nullopt;
    }
    virtual std::optional<std::string> urlForGribMenuConfigCacheOfService(MapService& service) {
        return std::nullopt;
    }
    virtual std::optional<std::string> urlForProductionCacheOfService(MapService& service) {
        return std::nullopt;
    }
};

}  // namespace streaming
