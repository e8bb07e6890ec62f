#pragma once
// GRIB edition 1 decoding of one message held in memory. Only regular latitude/longitude
// grids with simple packing are handed back, as a raster of quantised values.
//
// Every byte comes from a download: the decoder checks each length against the buffer
// before it reads and never lets NaN or infinity reach an integer conversion.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

template <typename T>
struct GRIBMessage {
    int32_t Ni;  // points along a parallel (columns)
    int32_t Nj;  // points along a meridian (rows)
    T* data;     // Ni x Nj values in message order; malloc'd, the caller frees it
    float La2;
    float La1;
    float Lo2;
    float Lo1;
};

namespace grib {

// Value of every grid point that the bitmap marks absent.
constexpr float kMissingValue = 9.999e20f;

// Largest grid decoded: 2^22 points (2048 x 2048). The grids decoded are the wind-detail maps,
// the weather-layer engine's largest GRIB grids (the bundle's are 41 x 23), held as two byte
// planes for each of thirteen time steps: at this size those alone take some 100 MB. A
// constant field needs no data bytes, so without a bound a 100-byte message could make the
// decoder fill gigabytes.
constexpr int64_t kMaxGridPoints = int64_t(1) << 22;

// The working record of one decode: what the message says, not only what is handed back.
struct GRIBRecord {
    // Product definition section.
    int tableVersion = 0;
    int centre = 0;
    int process = 0;
    int gridId = 0;
    int parameter = 0;
    int subCentre = 0;
    int decimalScale = 0;  // D
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    int timeUnit = 0;
    int p1 = 0, p2 = 0;
    int timeRange = 0;
    int numberInAverage = 0;
    int numberMissing = 0;
    std::string referenceTime;  // "2000-01-01 00:00:00 UTC"
    std::string timeRangeText;
    int levelType = 0;
    bool hasLevel1 = false, hasLevel2 = false;
    double level1 = 0, level2 = 0;
    bool hasBitmap = false;

    // Grid description section.
    int representationType = -1;
    int Ni = 0, Nj = 0;
    int64_t numberOfPoints = 0;
    double La1 = 0, Lo1 = 0, La2 = 0, Lo2 = 0;  // degrees
    double Di = 0, Dj = 0;                      // degrees
    bool incrementsGiven = false, oblateEarth = false, windRelativeToGrid = false;
    bool scanNegativeI = false, scanPositiveJ = false, scanJConsecutive = false;

    // Binary data section.
    int bitsPerValue = 0;
    int binaryScale = 0;   // E
    double reference = 0;  // R
    std::string abbreviation, unit, description;
    std::vector<float> values;  // numberOfPoints values in message order
    float constant = 0;         // the value of every point of a field of 0 bits per value
};

// Decodes the first GRIB edition 1 message found in bytes[0, length) into record.
// Returns false on failure; the failures the format names are reported on stderr. With
// expandConstant false, a field of 0 bits per value without a bitmap leaves `values` empty:
// every point is `constant` (a message of a hundred bytes may describe millions of points).
bool DecodeGRIBRecord(const uint8_t* bytes, size_t length, GRIBRecord& record,
                      bool expandConstant = true);

// The level values of a PDS level type and its two octets (a, b).
struct GRIBLevel {
    bool hasFirst = false, hasSecond = false, known = true;
    double first = 0, second = 0;
};
GRIBLevel GRIBLevelValues(int type, int a, int b);

// The IBM System/360 single-precision float of 4 big-endian bytes.
double IBMFloat(const uint8_t* p);

// Parameter names: (abbreviation, description ending in "[unit]") by parameter number.
struct GRIBParameterName {
    std::string abbreviation;
    std::string description;
    std::string unit;
};
GRIBParameterName GRIBParameterNameFor(int centre, int subCentre, int tableVersion, int process,
                                       int parameter);
// Forgets the remembered "gribtab" match so the next lookup reads the file again.
void GRIBResetUserTable();

// The element of one value: offset + scale x value, clamped to [minimum, maximum] and
// truncated toward zero; NaN fails both comparisons and counts as missing (the maximum).
template <typename T>
inline T QuantiseGRIBValue(float value, double scale, double offset, double minimum,
                           double maximum) {
    double v = offset + scale * static_cast<double>(value);
    v = v <= maximum ? v : maximum;
    v = v >= minimum ? v : minimum;
    // For integers v lies inside T's range here and the conversion truncates toward zero.
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(v);
    else
        return static_cast<T>(std::trunc(v));
}

}  // namespace grib

// Decodes the first message of bytes into result: 0 on success, -1 on failure. Each value v
// becomes offset + scale x v clamped to [minimum, maximum] and truncated toward zero. On
// failure result is untouched and nothing is allocated.
template <typename T>
int ReadGRIBMessage(const void* bytes, size_t length, GRIBMessage<T>* result, double scale,
                    double offset, double minimum, double maximum) {
    if (!result) return -1;
    if constexpr (std::is_integral_v<T>) {
        // Bounds outside the element type would make the conversion undefined.
        minimum = std::fmax(minimum, static_cast<double>(std::numeric_limits<T>::lowest()));
        maximum = std::fmin(maximum, static_cast<double>(std::numeric_limits<T>::max()));
    }
    if (!(minimum <= maximum)) return -1;
    grib::GRIBRecord record;
    if (!grib::DecodeGRIBRecord(static_cast<const uint8_t*>(bytes), length, record, false))
        return -1;
    const size_t count = size_t(record.numberOfPoints);
    T* data = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (!data) return -1;
    const double lo = minimum, hi = maximum, a = offset, b = scale;  // not aliased by data
    if (record.values.empty()) {
        // A constant field: one value, written at the speed of memory.
        std::fill_n(data, count, grib::QuantiseGRIBValue<T>(record.constant, b, a, lo, hi));
    } else {
        const float* values = record.values.data();
        for (size_t i = 0; i < count; ++i)
            data[i] = grib::QuantiseGRIBValue<T>(values[i], b, a, lo, hi);
    }
    result->Ni = record.Ni;
    result->Nj = record.Nj;
    result->data = data;
    result->La2 = static_cast<float>(record.La2);
    result->La1 = static_cast<float>(record.La1);
    result->Lo2 = static_cast<float>(record.Lo2);
    result->Lo1 = static_cast<float>(record.Lo1);
    return 0;
}
