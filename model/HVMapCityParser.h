#pragma once
// Reads the city file of the map labels: XML whose `City` elements carry "Name", "Longitude"
// and "Latitude" (decimal degrees) and "Level" (0 the most important). Cities of file levels
// 0 to 3 become annotations of levels 1 to 4; other levels and other elements are left out.
#include <memory>
#include <string_view>
#include <vector>

#include "model/HVMapCityAnnotation.h"

namespace model {

class HVMapCityParser {
public:
    using CityList = std::vector<std::shared_ptr<HVMapCityAnnotation>>;

    static constexpr int kLowestLevel = 4;

    // The cities of the file, in file order; each call starts a fresh list. A file that
    // breaks off or is malformed gives the cities read before the fault.
    CityList parseCityFile(std::string_view bytes);
};

}  // namespace model
