#pragma once
// The file forms of the map service: grey PNG images, 16-bit JPEG 2000 fields, HVG
// containers, RGBA PNG tiles and GRIB edition 1 messages.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/standin/FieldImages.h"

namespace makesample {

using Bytes = std::vector<uint8_t>;

using standin::greyPNG;
// A white RGBA PNG whose opacity is `alpha` (one byte a pixel, first row first).
Bytes whitePNG(const std::vector<uint8_t>& alpha, int width, int height);
using standin::gray16JP2;
// `values` (message order, the template's grid) in place of the template message's own,
// with the forecast hour set; empty on failure. The result scans from south to north.
Bytes gribWithValues(const Bytes& templateMessage, const std::vector<float>& values,
                     long forecastHour);

bool writeFile(const std::string& path, const Bytes& bytes);
bool writeText(const std::string& path, const std::string& text);
Bytes readFile(const std::string& path);

}  // namespace makesample
