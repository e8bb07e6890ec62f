#pragma once
// The file forms of the map service: grey PNG images, 16-bit JPEG 2000 fields, HVG
// containers, RGBA PNG tiles and GRIB edition 1 messages.
#include <cstdint>
#include <string>
#include <vector>

namespace makesample {

using Bytes = std::vector<uint8_t>;

// A one-channel 8-bit PNG whose first row is the first `width` bytes (no flipping).
Bytes greyPNG(const std::vector<uint8_t>& pixels, int width, int height);
// A white RGBA PNG whose opacity is `alpha` (one byte a pixel, first row first).
Bytes whitePNG(const std::vector<uint8_t>& alpha, int width, int height);
// A JPEG 2000 file (JP2 boxes) of one unsigned 16-bit component, losslessly coded, first
// row first; empty on failure.
Bytes gray16JP2(const std::vector<uint16_t>& samples, int width, int height);
// `values` (message order, the template's grid) in place of the template message's own,
// with the forecast hour set; empty on failure. The result scans from south to north.
Bytes gribWithValues(const Bytes& templateMessage, const std::vector<float>& values,
                     long forecastHour);

bool writeFile(const std::string& path, const Bytes& bytes);
bool writeText(const std::string& path, const std::string& text);
Bytes readFile(const std::string& path);

}  // namespace makesample
