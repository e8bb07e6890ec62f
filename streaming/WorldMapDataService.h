#pragma once
// The streaming driver's view of the weather parameters: for each one its height levels and
// their files. This part holds the parameter list and the parameters shipped with the app
// (wind detail as GRIB files, the monthly climate maps as JPEG 2000 images), whose load orders
// are read from the bundle on the global queue instead of going to the catalogue service.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "streaming/HeightLevel.h"
#include "streaming/ImageDownloadData.h"
#include "streaming/NGImageDescriptor.h"

namespace streaming {

class WorldMapDataService {
public:
    WorldMapDataService();

    // "t", "u", "v", "du", "dv", "preca", "cloudsimc", "msl", "sst", "tmin", "tmax",
    // "prec_days", "prec_amount", "mds", "tc": the index is the HeightLevelDataType.
    static const std::array<std::string, kNumHeightLevelDataTypes>& dataTypeParamIDs();
    const std::vector<HeightLevel>& heightLevels(int32_t dataType) const;

    // One level "0" whose files are the bundle names for every index from first to last:
    // "<base>20130808_1200_<i>_10u.grb" ("10v" for any id but "du"), and
    // "<base><id>/<id>_<MM>.jp2". Ids outside the parameter list change nothing.
    void createLocalHeightLevelDataForGRIBParamID(const std::string& paramID,
                                                  const std::string& basePath, int32_t startIndex,
                                                  int32_t endIndex);
    void createLocalHeightLevelDataForParamID(const std::string& paramID,
                                              const std::string& basePath, int32_t startIndex,
                                              int32_t endIndex);
    // The bundle parameters made when the data catalogue arrives: wind detail steps 0 to 12,
    // climate months 1 to 12.
    void createLocalHeightLevelData();
    // True for "du", "dv" and the six climate parameters.
    static bool isLocalDataType(int32_t dataType);

    // A load order for file t of level h of a bundle parameter, read in the background;
    // nothing for indices outside the tables.
    std::shared_ptr<NGImageDescriptor> loadLocalGRIBDataAtTimeIndex(int32_t timeIndex,
                                                                    int32_t heightLevelIndex,
                                                                    int32_t dataType);
    // Reads the descriptor's bundle file on the global queue: JPEG 2000 maps as an image, other
    // files as bytes. A missing or unreadable file grows the failure count; `isLoading` is
    // cleared before that, so a poller that sees neither bytes nor failure keeps waiting.
    std::shared_ptr<NGImageDescriptor> asyncLoad(std::shared_ptr<NGImageDescriptor> descriptor,
                                                 int32_t timeIndex, int32_t dataType);

private:
    void replaceLevels(const std::string& paramID, std::vector<std::string> names);

    std::vector<std::vector<HeightLevel>> heightLevelsPerParam_;
};

}  // namespace streaming
