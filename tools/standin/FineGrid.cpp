#include "tools/standin/FineGrid.h"

#include <malloc.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/PixelRoutines.h"
#include "engine/PluviJP2Image.h"
#include "streaming/GRIBMessage.h"
#include "streaming/HVGReader.h"
#include "tools/hvgwrite/HVGWriter.h"
#include "tools/standin/FieldImages.h"

namespace standin {

namespace {

using Bytes = std::vector<uint8_t>;

// A refined field larger than this is not made: the set's files are far below it.
constexpr int64_t kMaxFineValues = int64_t(1) << 23;

// Where each output index of one axis reads: its four neighbours (for the cubic kernel; the
// linear one uses the middle two) and its fraction between the middle two.
struct Axis {
    std::vector<std::array<int, 4>> index;
    std::vector<float> fraction;
};

Axis axis(int n, int outN, int factor, bool cellCentred, bool wraps) {
    Axis a;
    a.index.resize(size_t(outN));
    a.fraction.resize(size_t(outN));
    for (int k = 0; k < outN; ++k) {
        const double s = cellCentred ? (k + 0.5) / factor - 0.5 : double(k) / factor;
        const int i = int(std::floor(s));
        a.fraction[size_t(k)] = float(s - i);
        for (int m = 0; m < 4; ++m) {
            int j = i - 1 + m;
            j = wraps ? ((j % n) + n) % n : std::clamp(j, 0, n - 1);
            a.index[size_t(k)][size_t(m)] = j;
        }
    }
    return a;
}

// Catmull-Rom weights of the four neighbours at fraction t between the middle two.
std::array<float, 4> cubicWeights(float t) {
    const float t2 = t * t, t3 = t2 * t;
    return {0.5f * (-t3 + 2 * t2 - t), 0.5f * (3 * t3 - 5 * t2 + 2), 0.5f * (-3 * t3 + 4 * t2 + t),
            0.5f * (t3 - t2)};
}

FieldGrid refine(const FieldGrid& c, int outW, int outH, const Axis& xs, const Axis& ys,
                 Kernel kernel) {
    FieldGrid out{outW, outH, std::vector<float>(size_t(outW) * outH)};
    auto v = [&](int x, int y) { return c.values[size_t(y) * c.width + x]; };
    std::vector<std::array<float, 4>> xWeights;
    xWeights.reserve(size_t(outW));
    for (int x = 0; x < outW; ++x) xWeights.push_back(cubicWeights(xs.fraction[size_t(x)]));
    for (int y = 0; y < outH; ++y) {
        const auto& iy = ys.index[size_t(y)];
        const float ty = ys.fraction[size_t(y)];
        const auto wy = cubicWeights(ty);
        float* row = &out.values[size_t(y) * outW];
        for (int x = 0; x < outW; ++x) {
            const auto& ix = xs.index[size_t(x)];
            const float tx = xs.fraction[size_t(x)];
            const float a = v(ix[1], iy[1]), b = v(ix[2], iy[1]);
            const float d = v(ix[1], iy[2]), e = v(ix[2], iy[2]);
            if (kernel != Kernel::Bicubic) {
                const float value =
                    (1 - ty) * ((1 - tx) * a + tx * b) + ty * ((1 - tx) * d + tx * e);
                row[x] = kernel == Kernel::Categorical ? std::round(value) : value;
                continue;
            }
            const auto& wx = xWeights[size_t(x)];
            float sum = 0;
            for (int m = 0; m < 4; ++m) {
                float line = 0;
                for (int k = 0; k < 4; ++k) line += wx[size_t(k)] * v(ix[size_t(k)], iy[size_t(m)]);
                sum += wy[size_t(m)] * line;
            }
            // Held to the four surrounding values: the kernel's overshoot would make winds
            // (and their colour) that the data do not have.
            row[x] = std::clamp(sum, std::min({a, b, d, e}), std::max({a, b, d, e}));
        }
    }
    return out;
}

bool fits(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width * height <= kMaxFineValues;
}

bool startsWith(const std::string_view bytes, const std::string_view magic) {
    return bytes.size() >= magic.size() && bytes.substr(0, magic.size()) == magic;
}

constexpr std::string_view kPNGMagic("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kJP2Magic("\0\0\0\x0cjP  \r\n\x87\n", 12);

// The map of a grey PNG (8-bit), refined.
std::optional<FieldGrid> refinePNG(std::string_view bytes, Kernel kernel) {
    const QImage image =
        QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "PNG");
    if (image.isNull() || image.format() != QImage::Format_Grayscale8 ||
        !fits(int64_t(image.width()) * kRasterFactor, int64_t(image.height()) * kRasterFactor))
        return std::nullopt;
    FieldGrid coarse{image.width(), image.height(), {}};
    coarse.values.reserve(size_t(coarse.width) * coarse.height);
    for (int y = 0; y < coarse.height; ++y) {
        const uchar* row = image.constScanLine(y);
        coarse.values.insert(coarse.values.end(), row, row + coarse.width);
    }
    return refineRaster(coarse, kRasterFactor, kernel);
}

std::vector<uint8_t> bytesOf(const FieldGrid& g) {
    std::vector<uint8_t> out(g.values.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(std::clamp(std::lround(g.values[i]), 0L, 255L));
    return out;
}

std::optional<Bytes> greyFile(std::string_view bytes, Kernel kernel) {
    const auto fine = refinePNG(bytes, kernel);
    if (!fine) return std::nullopt;
    Bytes out = greyPNG(bytesOf(*fine), fine->width, fine->height, true);
    if (out.empty()) return std::nullopt;
    return out;
}

// A 16-bit JPEG 2000 field, refined bilinearly.
std::optional<Bytes> wordFile(std::string_view bytes) {
    PluviJP2ImageScope scope;
    PluviJP2Image* image = &scope.image;
    if (!PluviJP2ImageInitWithMemory(image, bytes.data(), bytes.size()) ||
        !PluviJP2ImageReadHeader(image) || image->numComponents != 1 || image->precision != 16 ||
        image->isSigned ||
        !fits(int64_t(image->width) * kRasterFactor, int64_t(image->height) * kRasterFactor) ||
        !PluviJP2ImageDecode(image))
        return std::nullopt;
    FieldGrid coarse{int(image->width), int(image->height), {}};
    const auto* words = reinterpret_cast<const uint16_t*>(image->pixels);
    coarse.values.assign(words, words + size_t(coarse.width) * coarse.height);
    const FieldGrid fine = refineRaster(coarse, kRasterFactor, Kernel::Bilinear);
    std::vector<uint16_t> out(fine.values.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint16_t(std::clamp(std::lround(fine.values[i]), 0L, 65535L));
    Bytes file = gray16JP2(out, fine.width, fine.height);
    if (file.empty()) return std::nullopt;
    return file;
}

// An HVG container with each entry's map refined; an entry of several blobs (a chain of
// halvings, largest first) gets its chain made again from the refined map.
std::optional<Bytes> hvgFile(std::string_view file) {
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    HVGReader reader;
    if (!validateHVG(data, file.size()) || !HVGReaderInit(&reader, data, file.size()))
        return std::nullopt;
    std::vector<hvgwrite::HVGWriterEntry> entries;
    for (uint32_t i = 0; i < reader.entryCount; ++i) {
        HVGEntry entry;
        if (!HVGReaderGetEntry(&reader, int32_t(i), &entry)) return std::nullopt;
        hvgwrite::HVGWriterEntry out{entry.contentType, entry.entryId, {}};
        if (entry.subCount > 0) {
            const uint8_t* blob = nullptr;
            const uint32_t size = HVGReaderGetBlob(&reader, int32_t(i), 0, &blob);
            const std::string_view first(reinterpret_cast<const char*>(blob), size);
            if (startsWith(first, kJP2Magic) && entry.subCount == 1) {
                auto words = wordFile(first);
                if (!words) return std::nullopt;
                out.blobs.push_back(std::move(*words));
            } else if (startsWith(first, kPNGMagic)) {
                const bool wind =
                    entry.contentType == HVGCTypeWindU || entry.contentType == HVGCTypeWindV;
                const Kernel kernel = wind ? Kernel::Bicubic
                                      : entry.contentType == HVGCTypePrecipitation
                                          ? Kernel::Categorical  // the type beside the amount
                                          : Kernel::Bilinear;
                const auto fine = refinePNG(first, kernel);
                if (!fine) return std::nullopt;
                std::vector<uint8_t> pixels = bytesOf(*fine);
                int w = fine->width, h = fine->height;
                for (int32_t level = 0; level < entry.subCount; ++level) {
                    if (level > 0) {
                        if (w < 2 || h < 2) return std::nullopt;
                        std::vector<uint8_t> half(size_t(w / 2) * (h / 2));
                        DownsampleMax2x2(half.data(), w / 2, h / 2, pixels.data());
                        pixels = std::move(half);
                        w /= 2, h /= 2;
                    }
                    out.blobs.push_back(greyPNG(pixels, w, h, true));
                    if (out.blobs.back().empty()) return std::nullopt;
                }
            } else {
                return std::nullopt;
            }
        }
        entries.push_back(std::move(out));
    }
    Bytes out = hvgwrite::HVGWrite(entries);
    if (out.empty()) return std::nullopt;
    return out;
}

uint32_t be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }
void put24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v);
}
// A signed 24-bit field of GRIB edition 1: the top bit is the sign.
int32_t signed24(const uint8_t* p) {
    const int32_t magnitude = int32_t(be24(p) & 0x7FFFFF);
    return p[0] & 0x80 ? -magnitude : magnitude;
}
void putSigned24(uint8_t* p, int32_t v) {
    put24(p, uint32_t(std::abs(v)) | (v < 0 ? 0x800000u : 0));
}

// An integer as an IBM single-precision float (exact for integers below 2^24).
void putIBM(uint8_t* p, double value) {
    uint32_t sign = value < 0 ? 0x80000000u : 0;
    double m = std::abs(value);
    int exponent = 64;
    if (m == 0) {
        std::memset(p, 0, 4);
        return;
    }
    while (m >= 1) m /= 16, ++exponent;
    while (m < 1.0 / 16) m *= 16, --exponent;
    const uint32_t mantissa = uint32_t(m * 16777216.0);
    const uint32_t word = sign | uint32_t(exponent) << 24 | (mantissa & 0xFFFFFF);
    p[0] = uint8_t(word >> 24), p[1] = uint8_t(word >> 16), p[2] = uint8_t(word >> 8);
    p[3] = uint8_t(word);
}

// A GRIB edition 1 message on a finer grid: the product definition as it was, the grid's
// point counts, increments and last longitude changed, the values packed again with the
// message's decimal scale and as many bits as they need.
std::optional<Bytes> gribFile(std::string_view file) {
    const auto* msg = reinterpret_cast<const uint8_t*>(file.data());
    grib::GRIBRecord record;
    if (!grib::DecodeGRIBRecord(msg, file.size(), record) || record.representationType != 0 ||
        record.hasBitmap || record.scanJConsecutive || !record.incrementsGiven || record.Ni < 2 ||
        record.Nj < 2 || file.size() < 8 || !startsWith(file, "GRIB") || msg[7] != 1)
        return std::nullopt;
    // The decoder may have found its message further on: the sections are read from the
    // start here, each inside the message's length.
    const size_t total = be24(msg + 4);
    if (total > file.size() || total < 8 + 28 + 32 + 11 + 4) return std::nullopt;
    const uint8_t* pds = msg + 8;
    const size_t pdsSize = be24(pds);
    if (pdsSize < 28 || 8 + pdsSize + 32 > total || !(pds[7] & 0x80) || (pds[7] & 0x40))
        return std::nullopt;
    const uint8_t* gds = pds + pdsSize;
    const size_t gdsSize = be24(gds);
    if (gdsSize < 32 || 8 + pdsSize + gdsSize + 11 > total) return std::nullopt;
    const uint8_t* bds = gds + gdsSize;
    if ((gds[6] << 8 | gds[7]) != record.Ni || (gds[8] << 8 | gds[9]) != record.Nj ||
        record.values.size() != size_t(record.Ni) * size_t(record.Nj))
        return std::nullopt;  // not the message the decoder read

    const int f = kGribFactor;
    const uint32_t di = uint32_t(gds[23]) << 8 | gds[24], dj = uint32_t(gds[25]) << 8 | gds[26];
    if (di % f || dj % f) return std::nullopt;  // the finer increments in whole millidegrees
    const bool wraps = std::abs(record.Di * record.Ni - 360.0) < 1e-3;
    const FieldGrid fine =
        refinePoints(FieldGrid{record.Ni, record.Nj, record.values}, f, wraps, Kernel::Bicubic);
    if (fine.width > 65534 || fine.height > 65534 || !fits(fine.width, fine.height))
        return std::nullopt;

    Bytes newGds(gds, gds + gdsSize);
    put16(&newGds[6], uint32_t(fine.width));
    put16(&newGds[8], uint32_t(fine.height));
    put16(&newGds[23], di / f);
    put16(&newGds[25], dj / f);
    const int32_t lo1 = signed24(&gds[13]);
    const int32_t step = int32_t(di / f) * (record.scanNegativeI ? -1 : 1);
    const int64_t lo2 = int64_t(lo1) + int64_t(step) * (fine.width - 1);
    if (std::abs(lo2) > 0x7FFFFF) return std::nullopt;
    putSigned24(&newGds[20], int32_t(lo2));

    // Y x 10^D = R + X: R the smallest scaled value, X as many bits as the largest needs.
    const double scale = std::pow(10.0, record.decimalScale);
    double low = 1e300, high = -1e300;
    for (const float v : fine.values)
        low = std::min(low, v * scale), high = std::max(high, v * scale);
    const double reference = std::floor(low);
    // The packed values and the reference (written with a 24-bit mantissa) must both be exact.
    if (!(high - reference < double(1 << 24)) || !(std::abs(reference) < double(1 << 24)))
        return std::nullopt;
    const uint32_t largest = uint32_t(std::lround(high - reference));
    int bits = 0;
    while (bits < 24 && (largest >> bits)) ++bits;
    const uint64_t dataBits = uint64_t(bits) * fine.values.size();
    size_t bdsSize = 11 + size_t((dataBits + 7) / 8);
    bdsSize += bdsSize & 1;  // sections of an even length
    if (bdsSize > 0xFFFFFF) return std::nullopt;
    Bytes newBds(bdsSize, 0);
    put24(&newBds[0], uint32_t(bdsSize));
    // Grid-point data in simple packing (whatever packing came in), the message's flag of
    // integer values kept; then the unused bits at the end.
    newBds[3] = uint8_t((bds[3] & 0x20) | ((bdsSize - 11) * 8 - dataBits));
    put16(&newBds[4], 0);  // binary scale 0
    putIBM(&newBds[6], reference);
    newBds[10] = uint8_t(bits);
    uint64_t at = 0;
    for (const float v : fine.values) {
        const uint32_t x =
            uint32_t(std::clamp(std::lround(v * scale - reference), 0L, long(largest)));
        for (int b = bits - 1; b >= 0; --b, ++at)
            if (x >> b & 1) newBds[11 + at / 8] |= uint8_t(0x80 >> (at % 8));
    }

    const size_t length = 8 + pdsSize + newGds.size() + newBds.size() + 4;
    if (length > 0xFFFFFF) return std::nullopt;
    Bytes out(msg, msg + 8);
    put24(&out[4], uint32_t(length));
    out.insert(out.end(), pds, pds + pdsSize);
    out.insert(out.end(), newGds.begin(), newGds.end());
    out.insert(out.end(), newBds.begin(), newBds.end());
    out.insert(out.end(), {'7', '7', '7', '7'});
    return out;
}

}  // namespace

FieldGrid refineRaster(const FieldGrid& coarse, int factor, Kernel kernel) {
    const int w = coarse.width * factor, h = coarse.height * factor;
    return refine(coarse, w, h, axis(coarse.width, w, factor, true, true),
                  axis(coarse.height, h, factor, true, false), kernel);
}

FieldGrid refinePoints(const FieldGrid& coarse, int factor, bool wrapsColumns, Kernel kernel) {
    const int w = wrapsColumns ? coarse.width * factor : (coarse.width - 1) * factor + 1;
    const int h = (coarse.height - 1) * factor + 1;
    return refine(coarse, w, h, axis(coarse.width, w, factor, false, wrapsColumns),
                  axis(coarse.height, h, factor, false, false), kernel);
}

std::string_view fieldForm(std::string_view product, std::string_view name) {
    auto ends = [&](std::string_view extension) {
        return name.size() >= extension.size() &&
               name.substr(name.size() - extension.size()) == extension;
    };
    if (ends(".png")) return product == "u" || product == "v" ? "png cubic" : "png linear";
    if (ends(".jp2")) return "jp2";
    if (ends(".hvg")) return "hvg";
    if (ends(".grb")) return "grb";
    return {};
}

std::optional<std::string> refineFieldFile(std::string_view product, std::string_view name,
                                           const std::string& bytes) {
    const std::string_view form = fieldForm(product, name);
    std::optional<Bytes> out;
    if (form == "png cubic")
        out = greyFile(bytes, Kernel::Bicubic);
    else if (form == "png linear")
        out = greyFile(bytes, Kernel::Bilinear);
    else if (form == "jp2")
        out = wordFile(bytes);
    else if (form == "hvg")
        out = hvgFile(bytes);
    else if (form == "grb")
        out = gribFile(bytes);
    if (!out) return std::nullopt;
    return std::string(out->begin(), out->end());
}

std::optional<std::string> FineFieldCache::get(
    const std::string& key, const std::function<std::optional<std::string>()>& make) {
    std::promise<std::optional<std::string>> promise;
    std::shared_future<std::optional<std::string>> file;
    bool mine = false;
    {
        std::lock_guard lock(mutex_);
        auto [it, added] = files_.try_emplace(key);
        if (added) it->second = promise.get_future().share();
        file = it->second;
        mine = added;
    }
    if (mine) {
        bool kept = false;
        try {
            std::optional<std::string> made = make();
            kept = made.has_value();
            promise.set_value(std::move(made));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        // Only what was made is kept: a file that could not be read then (gone, half written)
        // is tried again by the next request. Those waiting already get this answer.
        if (!kept) {
            std::lock_guard lock(mutex_);
            files_.erase(key);
        }
        // The working maps of a file are tens of megabytes, freed now; without this the
        // answering threads' heaps keep them (hundreds of megabytes over the set).
        malloc_trim(0);
    }
    return file.get();
}

}  // namespace standin
