#pragma once
// The platform's image decoder as the streaming side uses it: the formats Qt reads (PNG, JPEG,
// PGM and the like) plus JPEG 2000 through OpenJPEG, which Qt does not read here. And the raw
// pixel buffer of a decoded image in the layout the engines take.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

#include "streaming/ImageDownloadData.h"

namespace streaming {

// Whether the bytes begin like a JPEG 2000 file (JP2 boxes or a bare codestream).
bool isJPEG2000(const uint8_t* bytes, size_t size);

// Decodes an image; a null image when the bytes are no image this decoder reads. A JPEG file
// that decodes only with warnings (corrupt or cut-short data, which the decoder papers over)
// is damaged and gives a null image too, as does one of more than 500 scans. JPEG 2000
// gives Grayscale8 or Grayscale16 for one component, RGB888 for three and RGBA8888 for four
// 8-bit components; other layouts are refused.
QImage decodeStreamedImage(const uint8_t* bytes, size_t size);
QImage decodeStreamedImageFile(const std::string& path);

// The image's pixels, rows packed without gaps: one sample a pixel for a grey request (the
// image must be grey, 8 or 16 bits; nothing is converted), RGBA bytes for a colour request.
// A grey request for an image that is not grey gives width and height and no pixels, as
// does an image without pixels; the buffer is malloc'd and the caller frees it.
ImageData imageDataFromImage(const QImage& image, bool grayscale);

// The RGBA pixels of a container whose first four entries hold one grey 8-bit plane each
// (sub-blob 0: red, green, blue, alpha). The container is validated first; planes that do not
// decode, are not grey or differ in size from the first give no pixels.
ImageData imageDataFromHVGPlanes(const uint8_t* bytes, size_t size);

}  // namespace streaming
