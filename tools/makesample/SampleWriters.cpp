/*
 * Encodes pixels and GRIB messages as bytes in memory, then puts such bytes on disk. The encoders
 * report failure by returning an empty buffer, and writeFile counts an empty buffer as a failed
 * write, so a caller can nest the calls and check one result.
 */
#include "tools/makesample/SampleWriters.h"

#include <eccodes.h>

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace makesample {

namespace {

Bytes pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG", 0)) return {};  // 0: strongest compression
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

Bytes whitePNG(const std::vector<uint8_t>& alpha, int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = p[1] = p[2] = 255;
            // The cast keeps the index out of int arithmetic; with width 4, pixel (1, 2) reads
            // alpha[9]. `alpha` must hold width * height bytes.
            p[3] = alpha[size_t(y) * width + x];
        }
    }
    return pngOf(image);
}

Bytes gribWithValues(const Bytes& templateMessage, const std::vector<float>& values,
                     long forecastHour) {
    codes_handle* h =
        codes_handle_new_from_message_copy(nullptr, templateMessage.data(), templateMessage.size());
    if (!h) return {};
    std::vector<double> v(values.begin(), values.end());
    Bytes out;
    if (codes_set_long(h, "P1", forecastHour) == 0 &&
        codes_set_double_array(h, "values", v.data(), v.size()) == 0) {
        long south = 0;
        codes_get_long(h, "jScansPositively", &south);
        // Flipped only after the values are set: they arrive in the template's row order, and the
        // swap reverses the rows together with the scan flag. A template already running northward
        // is left alone.
        if (south || codes_set_long(h, "swapScanningLat", 1) == 0) {
            const void* message = nullptr;
            size_t size = 0;
            if (codes_get_message(h, &message, &size) == 0) {
                const auto* p = static_cast<const uint8_t*>(message);
                // The message memory belongs to the handle, so it is copied before the handle is
                // deleted.
                out.assign(p, p + size);
            }
        }
    }
    codes_handle_delete(h);
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing first brings out errors still hidden by buffering; a failed open also ends here.
    if (!out.flush() || bytes.empty()) {
        std::fprintf(stderr, "makesample: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool writeText(const std::string& path, const std::string& text) {
    return writeFile(path, Bytes(text.begin(), text.end()));
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace makesample
