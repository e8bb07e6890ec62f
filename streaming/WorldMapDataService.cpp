#include "streaming/WorldMapDataService.h"

#include <algorithm>
#include <cstdio>

#include "engine/NGCore.h"
#include "platform/Dispatch.h"
#include "streaming/MapService.h"
#include "streaming/StreamedImage.h"

namespace streaming {
namespace {

// Bit i set: parameter index i is shipped with the app.
constexpr uint32_t kLocalDataTypes = 0x3F18;

bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

WorldMapDataService::WorldMapDataService() : heightLevelsPerParam_(kNumHeightLevelDataTypes) {}

const std::array<std::string, kNumHeightLevelDataTypes>& WorldMapDataService::dataTypeParamIDs() {
    static const std::array<std::string, kNumHeightLevelDataTypes> ids = {
        "t",   "u",    "v",    "du",        "dv",          "preca", "cloudsimc", "msl",
        "sst", "tmin", "tmax", "prec_days", "prec_amount", "mds",   "tc"};
    return ids;
}

const std::vector<HeightLevel>& WorldMapDataService::heightLevels(int32_t dataType) const {
    static const std::vector<HeightLevel> none;
    if (dataType < 0 || dataType >= kNumHeightLevelDataTypes) return none;
    return heightLevelsPerParam_[size_t(dataType)];
}

void WorldMapDataService::replaceLevels(const std::string& paramID,
                                        std::vector<std::string> names) {
    const auto& ids = dataTypeParamIDs();
    auto it = std::find(ids.begin(), ids.end(), paramID);
    if (it == ids.end()) return;
    HeightLevel level("0");
    level.setFiles(HeightLevel::Files{{}, std::move(names)});
    heightLevelsPerParam_[size_t(it - ids.begin())] = {std::move(level)};
}

void WorldMapDataService::createLocalHeightLevelDataForGRIBParamID(const std::string& paramID,
                                                                   const std::string& basePath,
                                                                   int32_t startIndex,
                                                                   int32_t endIndex) {
    const char* component = paramID == "du" ? "10u" : "10v";
    std::vector<std::string> names;
    for (int32_t i = startIndex; i <= endIndex; ++i)
        names.push_back(basePath + "20130808_1200_" + std::to_string(i) + "_" + component + ".grb");
    replaceLevels(paramID, std::move(names));
}

void WorldMapDataService::createLocalHeightLevelDataForParamID(const std::string& paramID,
                                                               const std::string& basePath,
                                                               int32_t startIndex,
                                                               int32_t endIndex) {
    std::vector<std::string> names;
    for (int32_t i = startIndex; i <= endIndex; ++i) {
        char month[16];
        std::snprintf(month, sizeof month, "%02d", int(i));
        names.push_back(basePath + paramID + "/" + paramID + "_" + month + ".jp2");
    }
    replaceLevels(paramID, std::move(names));
}

void WorldMapDataService::createLocalHeightLevelData() {
    for (const char* id : {"du", "dv"})
        createLocalHeightLevelDataForGRIBParamID(id, "wrf/wind/", 0, 12);
    for (const char* id : {"sst", "tmin", "tmax", "prec_days", "prec_amount", "mds"})
        createLocalHeightLevelDataForParamID(id, "climate/", 1, 12);
}

bool WorldMapDataService::isLocalDataType(int32_t dataType) {
    return dataType >= 0 && dataType < 14 && (kLocalDataTypes >> dataType) & 1;
}

std::shared_ptr<NGImageDescriptor> WorldMapDataService::loadLocalGRIBDataAtTimeIndex(
    int32_t timeIndex, int32_t heightLevelIndex, int32_t dataType) {
    const std::vector<HeightLevel>& levels = heightLevels(dataType);
    if (heightLevelIndex < 0 || size_t(heightLevelIndex) >= levels.size()) return nullptr;
    const HeightLevel& level = levels[size_t(heightLevelIndex)];
    if (!level.files() || timeIndex < 0 || size_t(timeIndex) >= level.files()->names.size())
        return nullptr;
    auto d = std::make_shared<NGImageDescriptor>();
    d->setPressureLevel(level.serverPressure());
    d->setFilename(level.files()->names[size_t(timeIndex)]);
    return asyncLoad(std::move(d), timeIndex, dataType);
}

std::shared_ptr<NGImageDescriptor> WorldMapDataService::asyncLoad(
    std::shared_ptr<NGImageDescriptor> d, int32_t, int32_t) {
    if (!d) return d;
    d->setIsLoading(true);
    platform::dispatchGlobal([d] {
        const std::string path = NGCore::fullPathForFileName(d->filename());
        if (endsWith(path, "jp2")) {
            d->setImage(MapService::imageImmediateLoadWithContentsOfFile(path, true));
        } else if (auto bytes = MapService::dataImmediateLoadWithContentsOfFile(path)) {
            d->setImageData(std::move(*bytes));
        }
        d->setIsLoading(false);
        if (d->image().isNull() && !d->imageData())
            d->setDownloadFailedCount(d->downloadFailedCount() + 1);
    });
    return d;
}

}  // namespace streaming
