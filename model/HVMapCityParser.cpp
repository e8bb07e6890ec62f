#include "model/HVMapCityParser.h"

#include <cmath>
#include <limits>

#include "model/LocationResult.h"
#include "platform/XmlParser.h"

namespace model {
namespace {

// The double in single precision; past the float range it becomes an infinity, as the
// platform's float reading gives, rather than an undefined conversion.
double singlePrecision(double value) {
    if (value > std::numeric_limits<float>::max()) return HUGE_VAL;
    if (value < -std::numeric_limits<float>::max()) return -HUGE_VAL;
    return double(float(value));
}

class CityFileReader : public platform::XmlParserDelegate {
public:
    explicit CityFileReader(HVMapCityParser::CityList& cities) : cities_(cities) {}

    void didStartElement(const std::string& name,
                         const platform::XmlAttributes& attributes) override {
        if (name != "City") return;
        auto attribute = [&attributes](const char* key) {
            const auto it = attributes.find(key);
            return QVariant(it == attributes.end() ? QString()
                                                   : QString::fromStdString(it->second));
        };
        // The file's level plus one, computed wide: a huge level must not wrap around.
        const int64_t level = int64_t(dictionaryIntValue(attribute("Level")).value_or(0)) + 1;
        if (level < 1 || level > HVMapCityParser::kLowestLevel) return;

        auto city = std::make_shared<HVMapCityAnnotation>();
        const auto nameIt = attributes.find("Name");
        if (nameIt != attributes.end()) city->setName(QString::fromStdString(nameIt->second));
        // Positions are kept as the single-precision values the file is read into.
        city->setLongitude(
            singlePrecision(dictionaryDoubleValue(attribute("Longitude")).value_or(0)));
        city->setLatitude(
            singlePrecision(dictionaryDoubleValue(attribute("Latitude")).value_or(0)));
        city->setLevel(int32_t(level));
        cities_.push_back(std::move(city));
    }

private:
    HVMapCityParser::CityList& cities_;
};

}  // namespace

HVMapCityParser::CityList HVMapCityParser::parseCityFile(std::string_view bytes) {
    CityList cities;
    CityFileReader reader(cities);
    platform::XmlParser parser(reader);
    (void)parser.parse(bytes);
    return cities;
}

}  // namespace model
