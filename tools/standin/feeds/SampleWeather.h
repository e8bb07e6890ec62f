#pragma once
// The weather of the sample set at a point and time, read from the map service's files of the
// set (grib/<product>/<level>/<product>_<level>_HHH.<ext>): 2 m and 850 hPa temperature, 10 m
// wind, mean sea-level pressure, precipitation over 3 hours, low, middle and high cloud
// cover, 850 hPa humidity and the thunderstorm field, at every step of the set; and the height
// of the ground (ground/height.png). The type of the precipitation follows from the
// temperatures by the rule the set's own type maps are made with (makesample).
//
// Between steps the values are interpolated in time. Outside the set's steps they are
// synthetic, by the rule the set's own later steps follow: the 2 m temperature stays in
// place and repeats the set's first day (its daily cycle); every other field keeps drifting
// east or west with half the zonal mean of the 500 hPa wind, so the weather upstream of a
// place arrives there later (and came from downstream before the first step).
#include <memory>
#include <vector>

#include "tools/standin/DataSet.h"

namespace standin {

class SampleWeather {
public:
    struct Values {
        double temperature = 0;                // degrees Celsius
        double temperature850 = 0;             // degrees Celsius at 850 hPa
        double u = 0, v = 0;                   // metres per second, eastward and northward
        double pressure = 0;                   // hPa at sea level
        double precipitation = 0;              // millimetres in 3 hours
        int precipitationType = 0;             // 0 rain, 1 a mix, 2 snow
        double low = 0, middle = 0, high = 0;  // cloud cover, 0 to 1
        double humidity = 0;                   // relative humidity at 850 hPa, 0 to 1
        double thunder = 0;                    // 0 to 1
    };

    // The set's fields; nothing when a step misses one of them.
    static std::shared_ptr<const SampleWeather> load(const DataSet& data);

    // At a position, `hours` after the forecast start.
    Values at(double latitude, double longitude, double hours) const;

    // Degrees of longitude the weather moves east in an hour at a latitude.
    double driftPerHour(double latitude) const;

    struct Grid {
        int width = 0, height = 0;
        std::vector<float> values;  // row 0 at the southern edge, column 0 at 180 W
        float sample(double latitude, double longitude) const;
        float nearest(double latitude, double longitude) const;
    };

private:
    struct Step {
        int hour = 0;
        Grid temperature, temperature850, u, v, pressure, precipitation, low, middle, high,
            humidity, thunder;
    };
    // The drifting fields at a step, at a position.
    Values sampleStep(const Step& step, double latitude, double longitude) const;

    std::vector<Step> steps_;        // by hour
    Grid steering_;                  // 500 hPa wind of the first step, m/s eastward
    Grid ground_;                    // metres above the sea
    std::vector<double> zonalMean_;  // of steering_, one a row
};

}  // namespace standin
