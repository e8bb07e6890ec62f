#pragma once
// The image forms of the map service's field files: one-channel 8-bit PNG and losslessly coded
// 16-bit JPEG 2000. Shared by the sample set's generator (tools/makesample) and the stand-in,
// which serves the set's fields on a finer grid (FineGrid.h).
#include <cstdint>
#include <vector>

namespace standin {

// A one-channel 8-bit PNG whose first row is the first `width` bytes (no flipping); `fast`
// trades size for speed (for files made on request), else the strongest compression.
std::vector<uint8_t> greyPNG(const std::vector<uint8_t>& pixels, int width, int height,
                             bool fast = false);
// A JPEG 2000 file (JP2 boxes) of one unsigned 16-bit component, losslessly coded, first
// row first; empty on failure.
std::vector<uint8_t> gray16JP2(const std::vector<uint16_t>& samples, int width, int height);

}  // namespace standin
