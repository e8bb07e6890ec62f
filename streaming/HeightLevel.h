#pragma once
// One height level of one weather parameter as the data catalogue names it, with its files.
// Levels of 10 or less are heights above ground in metres; larger ones are pressures in hPa.
// A level outside the atmosphere (a negative height, a pressure above 1100 hPa) is refused:
// it converts to no pressure and altitude, and the catalogue asks nothing for it.
// The class operations convert between altitude and air pressure with the international
// barometric formula.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "streaming/ProductionFeedParser.h"

namespace streaming {

class HeightLevel {
public:
    explicit HeightLevel(const std::string& serverLevel);
    static HeightLevel initWithServerLevel(const std::string& serverLevel) {
        return HeightLevel(serverLevel);
    }

    // Whether the level lies in the atmosphere: 0 to 10 m above ground, or 11 to 1100 hPa.
    bool isValid() const { return isValid_; }
    // The level's value in a production answer's text ("850", "0850", " 850.0"); nothing for a
    // text that is no whole number.
    static std::optional<int32_t> levelValueOfText(const std::string& text);

    // The level exactly as the catalogue writes it.
    const std::string& serverPressureStr() const { return serverPressureStr_; }
    void setServerPressureStr(std::string v) { serverPressureStr_ = std::move(v); }
    int32_t serverPressure() const { return serverPressure_; }
    void setServerPressure(int32_t v) { serverPressure_ = v; }
    int32_t altitude() const { return altitude_; }  // metres
    void setAltitude(int32_t v) { altitude_ = v; }
    int32_t pressure() const { return pressure_; }  // hPa
    void setPressure(int32_t v) { pressure_ = v; }

    // The level's files: production records of a server parameter, or plain file names of a
    // parameter shipped with the app. Absent until known.
    struct Files {
        std::vector<ProductionTime> records;
        std::vector<std::string> names;
        size_t size() const { return records.empty() ? names.size() : records.size(); }
    };
    const std::optional<Files>& files() const { return files_; }
    void setFiles(std::optional<Files> v) { files_ = std::move(v); }

    static double adequatePow(double base, double exponent);
    // 0 above 44330 m.
    static double HeightToAtmPressureInhPa(double metres);
    // 44330.7607 for a pressure of 0 or less.
    static double AtmPressureToHeightInM(double hPa);

private:
    std::string serverPressureStr_;
    int32_t serverPressure_ = 0;
    int32_t altitude_ = 0;
    int32_t pressure_ = 0;
    bool isValid_ = false;
    std::optional<Files> files_;
};

}  // namespace streaming
