/*
 * Decodes the first GRIB edition 1 message found in a buffer into a record of metadata and float
 * grid values. DecodeGRIBRecord() first walks the section lengths, then reads product definition,
 * grid and data header, checks the sizes against the point count, and only then allocates and
 * unpacks. The section readers and BitReader check no bounds themselves and depend on that order.
 * Values stay in the order the message stores them.
 */
#include "streaming/GRIBMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace grib {
namespace {

// GRIB numbers are big-endian; building them from single bytes works at any alignment and on any
// host. The format counts octets from 1, so octet n of a section is index n - 1 here.
uint32_t BE16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t BE24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

// Sign bit and magnitude, as GRIB 1 stores signed numbers.
int SignMagnitude16(const uint8_t* p) {
    // Not two's complement: the bytes 0x80 0x05 mean -5, not -32763.
    const int magnitude = int(((p[0] & 0x7F) << 8) | p[1]);
    return (p[0] & 0x80) ? -magnitude : magnitude;
}
int SignMagnitude24(const uint8_t* p) {
    const int magnitude = int(((p[0] & 0x7F) << 16) | (p[1] << 8) | p[2]);
    return (p[0] & 0x80) ? -magnitude : magnitude;
}

void Inconsistent() { std::fputs("Message GRIB lenght is inconsistent\n", stderr); }
void Thinned() { std::fputs("Sorry, thinned grids NOT supported.\n", stderr); }

const char* TimeUnitName(int unit) {
    switch (unit) {
        case 0:
            return "minute";
        case 1:
            return "hour";
        case 2:
            return "day";
        case 3:
            return "month";
        case 4:
            return "year";
        case 5:
            return "decade";
        case 6:
            return "normal";
        case 7:
            return "century";
        // These units are multiples, so a P1 of 4 with unit 10 prints as "4 x3 hours", meaning 12
        // hours.
        case 10:
            return "x3 hours";
        case 11:
            return "x6 hours";
        case 12:
            return "x12 hours";
        case 254:
            return "second";
        default:
            return "unknown unit";
    }
}

std::string TimeRangeText(const GRIBRecord& r) {
    // Reads timeUnit, timeRange, p1 and p2 from the record, so they must be final before the call.
    const char* unit = TimeUnitName(r.timeUnit);
    char text[160];
    switch (r.timeRange) {
        case 0:
        case 10:
            std::snprintf(text, sizeof text, "Forecast product valid for %d %s", r.p1, unit);
            break;
        case 1:
            std::snprintf(text, sizeof text, "Analysis product valid at the reference time");
            break;
        case 2:
            std::snprintf(text, sizeof text, "Product valid from %d to %d %s", r.p1, r.p2, unit);
            break;
        case 3:
            std::snprintf(text, sizeof text, "Average from %d to %d %s", r.p1, r.p2, unit);
            break;
        case 4:
            std::snprintf(text, sizeof text, "Accumulated from %d to %d %s", r.p1, r.p2, unit);
            break;
        case 5:
            std::snprintf(text, sizeof text, "Difference from %d to %d %s", r.p1, r.p2, unit);
            break;
        default:
            std::snprintf(text, sizeof text, "Time range %d with P1 %d and P2 %d %s", r.timeRange,
                          r.p1, r.p2, unit);
    }
    return text;
}

// Needs at least 28 bytes at pds: the decimal scale takes the last two.
void ReadProductDefinition(const uint8_t* pds, GRIBRecord& r) {
    r.tableVersion = pds[3];
    r.centre = pds[4];
    r.process = pds[5];
    r.gridId = pds[6];
    r.hasBitmap = (pds[7] & 0x40) != 0;
    r.parameter = pds[8];
    r.levelType = pds[9];
    const GRIBLevel level = GRIBLevelValues(pds[9], pds[10], pds[11]);
    // Only a warning: the record is still decoded, with no level marked as present.
    if (!level.known) std::fputs("Unknown Level is used !!!!\n", stderr);
    r.hasLevel1 = level.hasFirst;
    r.hasLevel2 = level.hasSecond;
    r.level1 = level.first;
    r.level2 = level.second;
    // The year of the century runs from 1 to 100, hence the minus 1: century 20 with year 100 is
    // 2000, century 21 with year 24 is 2024.
    r.year = (pds[24] - 1) * 100 + pds[12];
    r.month = pds[13];
    r.day = pds[14];
    r.hour = pds[15];
    r.minute = pds[16];
    r.timeUnit = pds[17];
    r.p1 = pds[18];
    r.p2 = pds[19];
    r.timeRange = pds[20];
    // Must follow the one-octet read and precede TimeRangeText(). The bytes 0x01 0x2C give 300; p2
    // keeps the low byte, and the text for range 10 does not print it.
    if (r.timeRange == 10) r.p1 = int(BE16(pds + 18));  // P1 spans octets 19 and 20
    r.numberInAverage = int(BE16(pds + 21));
    r.numberMissing = pds[23];
    r.subCentre = pds[25];
    r.decimalScale = SignMagnitude16(pds + 26);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:00 UTC", r.year, r.month, r.day,
                  r.hour, r.minute);
    r.referenceTime = text;
    r.timeRangeText = TimeRangeText(r);
}

// Needs at least 28 bytes at gds, as the scanning flags are the last octet read.
void ReadLatLonGrid(const uint8_t* gds, GRIBRecord& r) {
    // Angles are stored in thousandths of a degree: 0x80 0x27 0x10 is -10000, so -10.0.
    r.La1 = SignMagnitude24(gds + 10) / 1000.0;
    r.Lo1 = SignMagnitude24(gds + 13) / 1000.0;
    const uint8_t resolution = gds[16];
    r.incrementsGiven = (resolution & 0x80) != 0;
    r.oblateEarth = (resolution & 0x40) != 0;
    r.windRelativeToGrid = (resolution & 0x08) != 0;
    r.La2 = SignMagnitude24(gds + 17) / 1000.0;
    r.Lo2 = SignMagnitude24(gds + 20) / 1000.0;
    // Without the flag the octets hold no usable increment, and 0 is stored instead.
    r.Di = r.incrementsGiven ? SignMagnitude16(gds + 23) / 1000.0 : 0.0;
    r.Dj = r.incrementsGiven ? SignMagnitude16(gds + 25) / 1000.0 : 0.0;
    const uint8_t scanning = gds[27];
    // The scanning flags are only recorded. The values are not reordered, so whoever maps an index
    // to a position has to apply them.
    r.scanNegativeI = (scanning & 0x80) != 0;
    r.scanPositiveJ = (scanning & 0x40) != 0;
    r.scanJConsecutive = (scanning & 0x20) != 0;
}

// Most significant bit first, through a rolling 32-bit window: the four bytes around the
// next value, shifted past the bits already taken, leave at least 25 bits to read, so widths
// up to 25 need one load and no loop. A window may reach 3 bytes past the data; the end
// section "7777" lies there inside the message. The caller has checked the rest.
class BitReader {
public:
    explicit BitReader(const uint8_t* data) : data_(data) {}
    // The width must be 1 to 25: a width of 0 would shift by 32, which is undefined. At bit 13
    // with width 12 the window starts at byte 1, drops 5 bits on the left and shifts right by 20.
    uint32_t Read(int width) {
        const uint8_t* p = data_ + (bit_ >> 3);
        const uint32_t window = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        const uint32_t value = (window << (bit_ & 7)) >> (32 - width);
        bit_ += uint64_t(width);
        return value;
    }
    // Wider values, gathered in double precision 24 bits at a time.
    double ReadWide(int width) {
        // A width of 32 is read as 24 bits and then 8: x = first * 256 + last. The result is exact
        // up to the 53 bits of a double.
        double x = 0;
        while (width > 0) {
            const int take = width < 24 ? width : 24;
            x = x * double(uint32_t(1) << take) + Read(take);
            width -= take;
        }
        return x;
    }

private:
    const uint8_t* data_;
    uint64_t bit_ = 0;
};

// The first point is the top bit of the first byte; point 10 is byte 1 shifted right by 5.
bool BitmapBit(const uint8_t* bits, int64_t i) { return (bits[i >> 3] >> (7 - (i & 7))) & 1; }

}  // namespace

double IBMFloat(const uint8_t* p) {
    // Sign bit, 7-bit exponent of 16 biased by 64, 24-bit fraction. The bytes 42 64 00 00 (hex)
    // give exponent 2 and 6553600 / 2^16 = 100.
    const uint32_t fraction = BE24(p + 1);
    // A zero fraction is zero whatever the sign and exponent bits say.
    if (fraction == 0) return 0.0;
    const int exponent = (p[0] & 0x7F) - 64;
    // fraction / 2^24 x 16^exponent
    const double value = std::ldexp(double(fraction), 4 * exponent - 24);
    return (p[0] & 0x80) ? -value : value;
}

GRIBLevel GRIBLevelValues(int type, int a, int b) {
    GRIBLevel level;
    // The two octets are either one 16-bit number, v, or two separate bounds, a and b; the type
    // decides which. Type 100 with bytes 3 and 82 gives 850.
    const double v = a * 256 + b;
    auto one = [&](double first) {
        level.hasFirst = true;
        level.first = first;
    };
    auto two = [&](double first, double second) {
        one(first);
        level.hasSecond = true;
        level.second = second;
    };
    switch (type) {
        // Known types that carry no number: both presence flags stay as they were.
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 102:
        case 200:
        case 201:
            break;
        case 20:
            one(v / 100);
            break;
        case 101:
            two(10.0 * a, 10.0 * b);
            break;
        case 104:
        case 106:
            two(100.0 * a, 100.0 * b);
            break;
        case 107:
        case 118:
            one(v / 10000);
            break;
        case 108:
        case 119:
            two(a / 100.0, b / 100.0);
            break;
        case 110:
        case 112:
        case 116:
            two(a, b);
            break;
        // Stored as a distance below a fixed value, so the larger octet gives the smaller level:
        // 175 becomes 300.
        case 114:
            two(475 - a, 475 - b);
            break;
        case 120:
            two(1100 - a, 1100 - b);
            break;
        case 123:
            two(a / 1000.0, b / 1000.0);
            break;
        // Mixed form: the first bound is taken as stored, the second is subtracted from 1100.
        case 124:
            two(a, 1100 - b);
            break;
        case 100:
        case 103:
        case 105:
        case 109:
        case 111:
        case 113:
        case 115:
        case 117:
        case 121:
        case 122:
        case 160:
            one(v);
            break;
        default:
            level.known = false;
    }
    return level;
}

// Returns true only for a regular latitude/longitude grid. A constant field without a bitmap may
// succeed with no values written, unless `expandConstant` is set; the caller then uses r.constant.
bool DecodeGRIBRecord(const uint8_t* bytes, size_t length, GRIBRecord& r, bool expandConstant) {
    if (!bytes || length <= 4) return false;
    // Section 0: "GRIB", total length, edition.
    size_t start = 0;
    while (start < length - 4 && std::memcmp(bytes + start, "GRIB", 4) != 0) ++start;
    // A marker in the very last four bytes has no length behind it and counts as not found.
    if (start >= length - 4) return false;
    const uint8_t* msg = bytes + start;
    const size_t available = length - start;
    if (available < 8) return false;
    // The edition is tested before the length because edition 2 keeps its total length in other
    // octets.
    if (msg[7] != 1) {
        std::fprintf(stderr, "Message GRIB version is not 1: %d\n", msg[7]);
        return false;
    }
    const size_t total = BE24(msg + 4);
    // Bytes after the message are allowed; only a message that is cut short is refused.
    if (total > available) return false;

    // Sections: each starts with its 3-byte length and must lie inside the message. The
    // minimum lengths cover every octet read below.
    size_t pos = 8;
    // Each success moves pos to the next section, so the calls must follow the order in the
    // message. The first test keeps total - pos from wrapping below zero.
    auto section = [&](size_t minimum, const uint8_t*& at, size_t& size) {
        if (pos + 3 > total) return false;
        size = BE24(msg + pos);
        if (size < minimum || size > total - pos) return false;
        at = msg + pos;
        pos += size;
        return true;
    };
    const uint8_t *pds, *gds = nullptr, *bms = nullptr, *bds;
    size_t pdsSize, gdsSize = 0, bmsSize = 0, bdsSize;
    bool consistent = section(28, pds, pdsSize);
    if (consistent && (pds[7] & 0x80)) consistent = section(10, gds, gdsSize);
    if (consistent && (pds[7] & 0x40)) consistent = section(6, bms, bmsSize);
    // Exactly the four bytes of the end section must remain. They are also what lets BitReader
    // load up to 3 bytes past the data.
    if (consistent) consistent = section(11, bds, bdsSize) && pos + 4 == total;
    if (!consistent) {
        Inconsistent();
        return false;
    }

    // The record is first written here, so the failures above leave it untouched; later ones may
    // leave it partly filled.
    ReadProductDefinition(pds, r);

    if (!gds) return false;
    // A GDS of 45 bytes or more holds the row lengths of a thinned grid; the vertical
    // coordinates of a model's levels (NV values from octet PVL) lengthen it as well and do
    // not count, or a rotated or hybrid-level grid would be refused as thinned.
    const size_t verticalBytes = gds[4] != 255 ? 4 * size_t(gds[3]) : 0;
    // A 32-byte grid section with 60 vertical values is 272 bytes long; less 240 it is 32 again
    // and passes. The min() keeps an overstated count from wrapping the subtraction.
    if (gdsSize - std::min(gdsSize, verticalBytes) >= 45) {
        Thinned();
        return false;
    }
    r.representationType = gds[5];
    r.Ni = int(BE16(gds + 6));
    r.Nj = int(BE16(gds + 8));
    // All bits set is GRIB's mark for a missing value: the rows have no common length.
    if (r.Ni == 65535) {
        Thinned();
        return false;
    }

    const uint8_t flags = bds[3];
    const int unusedBits = flags & 0x0F;
    r.binaryScale = SignMagnitude16(bds + 4);
    r.reference = IBMFloat(bds + 6);
    r.bitsPerValue = bds[10];
    if (flags & 0x80) {
        // Spherical harmonics: a first value at octet 12, packed values from octet 16.
        const int64_t bits = (int64_t(bdsSize) - 15) * 8 - unusedBits;
        if (r.bitsPerValue == 0 || bits < 0 || bits % r.bitsPerValue != 0)
            std::fputs("Inconsistent harmonic BDS !!!!\n", stderr);
        return false;  // never a grid of points
    }

    // Only regular latitude/longitude grids are handed back.
    if (r.representationType != 0) return false;
    // The section walk only asked for 10 bytes, but ReadLatLonGrid() reads up to index 27.
    if (gdsSize < 28) {
        Inconsistent();
        return false;
    }
    ReadLatLonGrid(gds, r);
    // Two 16-bit counts can multiply to more than 32 bits hold, so the product is formed in 64.
    r.numberOfPoints = int64_t(r.Ni) * int64_t(r.Nj);
    if (r.numberOfPoints <= 0 || r.numberOfPoints > kMaxGridPoints) return false;
    const int64_t points = r.numberOfPoints;

    // The bitmap must cover every point, and the data every present point.
    const uint8_t* bitmap = bms ? bms + 6 : nullptr;
    int64_t present = points;
    if (bitmap) {
        if ((int64_t(bmsSize) - 6) * 8 < points) {
            Inconsistent();
            return false;
        }
        present = 0;
        // Whole bytes are counted at once and the rest bit by bit, leaving out the padding: with
        // 19 points, bytes 0 and 1, then points 16 to 18.
        for (int64_t i = 0; i < points >> 3; ++i) present += __builtin_popcount(bitmap[i]);
        for (int64_t i = points & ~int64_t(7); i < points; ++i) present += BitmapBit(bitmap, i);
    }
    const int width = r.bitsPerValue;
    // For example, 1000 present points of 12 bits need 1500 bytes after the 11-byte header. A
    // width of 0 needs none and passes.
    if (present * width > (int64_t(bdsSize) - 11) * 8) {
        Inconsistent();
        return false;
    }

    const GRIBParameterName name =
        GRIBParameterNameFor(r.centre, r.subCentre, r.tableVersion, r.process, r.parameter);
    r.abbreviation = name.abbreviation;
    r.description = name.description;
    r.unit = name.unit;

    // value = (R + X x 2^E) x 10^-D, in double precision.
    const double reference = r.reference;
    // Worked through: R 2.5, X 5, E -1 and D 1 give (2.5 + 5 x 0.5) x 0.1 = 0.5.
    const double binary = std::ldexp(1.0, r.binaryScale);
    const double decimal = std::pow(10.0, -r.decimalScale);
    if (width == 0) {
        r.constant = float(reference * decimal);
        // A bitmap forces the full array even for a constant, since absent points need the missing
        // value.
        if (!bitmap && !expandConstant) return true;
        // Whole runs at a time: a field of a hundred bytes may name millions of points.
        try {
            r.values.assign(size_t(points), r.constant);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (bitmap) {
            float* values = r.values.data();
            for (int64_t i = 0; i < points; ++i)
                if (!BitmapBit(bitmap, i)) values[i] = kMissingValue;
        }
        return true;
    }
    try {
        r.values.resize(size_t(points));
    } catch (const std::bad_alloc&) {
        return false;
    }
    float* values = r.values.data();
    // Starts at the first packed value, right behind the section's 11-byte header.
    BitReader reader(bds + 11);
    if (!bitmap && width <= 25) {
        // The common case: unpack a block of integers, then scale them in one pass.
        constexpr int64_t kBlock = 1024;
        uint32_t packed[kBlock];
        for (int64_t begin = 0; begin < points; begin += kBlock) {
            const int64_t count = std::min(kBlock, points - begin);
            // Reading carries the bit position from one value to the next and must run in order;
            // the scaling loop has no such link and can be vectorised.
            for (int64_t i = 0; i < count; ++i) packed[i] = reader.Read(width);
            float* out = values + begin;
            // At most 25 bits are set, so the signed conversion never turns a value negative.
            for (int64_t i = 0; i < count; ++i)
                out[i] = float((reference + double(int32_t(packed[i])) * binary) * decimal);
        }
    } else {
        for (int64_t i = 0; i < points; ++i) {
            // An absent point takes no bits in the data, so the reader must not move on for it.
            if (bitmap && !BitmapBit(bitmap, i)) {
                values[i] = kMissingValue;
                continue;
            }
            // Beyond 25 bits a value that starts late in a byte no longer fits the 32-bit window:
            // 7 + 26 is 33.
            const double x = width <= 25 ? double(reader.Read(width)) : reader.ReadWide(width);
            values[i] = float((reference + x * binary) * decimal);
        }
    }
    return true;
}

}  // namespace grib
