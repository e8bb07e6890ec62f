/*
 * Assembles a GRIB edition 1 message in memory from a plain description, and loads fixture files
 * as raw bytes. A test changes a few fields of MessageFields and passes it to BuildMessage, which
 * writes each section into its own buffer, then joins them behind the indicator and in front of
 * the closing 7777. Section lengths and the total are computed from the buffers, except for the
 * fixed first section and the caller's gdsLength. Nothing checks that the fields agree with each
 * other, so inconsistent messages can be built on purpose.
 */
#pragma once
// Builds small GRIB edition 1 messages for the decoder tests, and reads the fixtures.
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gribtest {

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/grib/" + name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sign bit and magnitude, as GRIB 1 stores signed numbers.
inline uint32_t SignMagnitude(int value, int bits) {
    // The magnitude must fit in bits - 1 bits, or it runs into the sign. For example -1000 in 16
    // bits is 0x03E8 with the top bit set, 0x83E8.
    const uint32_t magnitude = uint32_t(value < 0 ? -value : value);
    return value < 0 ? (magnitude | (uint32_t(1) << (bits - 1))) : magnitude;
}

// The defaults describe a 3 x 2 grid, but packed starts empty: the caller supplies the values, six
// for this grid without a bitmap.
struct MessageFields {
    int edition = 1;
    int centre = 7, subCentre = 0, tableVersion = 2, process = 96, parameter = 33;
    int levelType = 105, levelA = 0, levelB = 10;
    int decimalScale = 0;  // D
    bool hasGds = true;
    int gdsLength = 32;
    int verticalCoordinates = 0;  // NV; their list starts at octet 33 when there are any
    int representationType = 0;
    int Ni = 3, Nj = 2;
    int la1 = 1000, lo1 = 0, la2 = 0, lo2 = 2000;  // thousandths of a degree
    int scanning = 0;
    bool hasBitmap = false;
    std::vector<bool> bitmap;  // one flag per grid point
    int bitmapBits = -1;       // bits the section holds; -1: exactly the grid
    uint8_t bdsFlags = 0;
    int binaryScale = 0;                              // E
    std::array<uint8_t, 4> reference = {0, 0, 0, 0};  // R as an IBM float
    int bitsPerValue = 8;
    std::vector<uint64_t> packed;  // the packed integers, in order
    int extraDataBytes = 0;        // bytes appended to the data (or cut from it when < 0)
};

// Most significant byte first, as GRIB stores numbers: 28 in 3 bytes is 00 00 1C. Higher bits that
// do not fit are dropped.
inline void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

inline std::vector<uint8_t> BuildMessage(const MessageFields& s) {
    std::vector<uint8_t> pds;
    // The section's fixed length: 3 bytes here, then 18, 2, 3 and 2. Adding a field below means
    // changing this number.
    Put(pds, 28, 3);
    pds.insert(pds.end(), {uint8_t(s.tableVersion), uint8_t(s.centre), uint8_t(s.process), 255,
                           uint8_t((s.hasGds ? 0x80 : 0) | (s.hasBitmap ? 0x40 : 0)),
                           uint8_t(s.parameter), uint8_t(s.levelType), uint8_t(s.levelA),
                           uint8_t(s.levelB), 24, 6, 15, 12, 30, 1, 6, 0, 0});
    Put(pds, 0, 2);  // number in average
    pds.insert(pds.end(), {0, 21, uint8_t(s.subCentre)});
    Put(pds, SignMagnitude(s.decimalScale, 16), 2);

    std::vector<uint8_t> gds;
    if (s.hasGds) {
        Put(gds, s.gdsLength, 3);
        gds.insert(gds.end(),
                   {uint8_t(s.verticalCoordinates), uint8_t(s.verticalCoordinates ? 33 : 255),
                    uint8_t(s.representationType)});
        Put(gds, s.Ni, 2);
        Put(gds, s.Nj, 2);
        Put(gds, SignMagnitude(s.la1, 24), 3);
        Put(gds, SignMagnitude(s.lo1, 24), 3);
        gds.push_back(0x80);
        Put(gds, SignMagnitude(s.la2, 24), 3);
        Put(gds, SignMagnitude(s.lo2, 24), 3);
        // Both grid steps are fixed at one degree, which fits the default corners and counts.
        Put(gds, 1000, 2);
        Put(gds, 1000, 2);
        gds.push_back(uint8_t(s.scanning));
        // The fields above take 28 bytes, so the default length of 32 adds four zeros. A longer
        // section leaves zeros where vertical coordinates would stand.
        gds.resize(size_t(s.gdsLength), 0);
    }

    std::vector<uint8_t> bms;
    if (s.hasBitmap) {
        const int bits = s.bitmapBits >= 0 ? s.bitmapBits : int(s.bitmap.size());
        // Six flags need one byte, rounded up to two; the section then records 16 - 6 = 10 unused
        // bits.
        const int bytes = (bits + 7) / 8 + ((bits + 7) / 8) % 2;  // even length
        Put(bms, 6 + bytes, 3);
        bms.push_back(uint8_t(bytes * 8 - bits));
        Put(bms, 0, 2);
        bms.resize(6 + size_t(bytes), 0);
        // Stops at the shorter of the two lengths; bits beyond the given flags stay 0, meaning no
        // value.
        for (int i = 0; i < bits && i < int(s.bitmap.size()); ++i)
            if (s.bitmap[size_t(i)]) bms[6 + size_t(i / 8)] |= uint8_t(0x80 >> (i % 8));
    }

    std::vector<uint8_t> bits;
    {
        uint64_t buffer = 0;
        int count = 0;
        for (uint64_t x : s.packed) {
            // Values follow each other without gaps, highest bit first, and may cross byte
            // borders: 1 and 2 at 4 bits each give 0x12. With 0 bits per value nothing is written.
            for (int b = s.bitsPerValue - 1; b >= 0; --b) {
                buffer = (buffer << 1) | ((x >> b) & 1);
                if (++count == 8) {
                    bits.push_back(uint8_t(buffer));
                    buffer = 0;
                    count = 0;
                }
            }
        }
        // Leftover bits move to the top of the last byte: 101 becomes 0xA0.
        if (count) bits.push_back(uint8_t(buffer << (8 - count)));
    }
    // This happens before the length is computed, so the section's length stays true while its
    // data no longer match the grid. A cut must not exceed the packed bytes.
    if (s.extraDataBytes >= 0)
        bits.resize(bits.size() + size_t(s.extraDataBytes), 0);
    else
        bits.resize(bits.size() - size_t(-s.extraDataBytes));
    // Keeps the section length even: 11 header bytes and six 8-bit values make 17, so one zero is
    // added.
    if ((11 + bits.size()) % 2) bits.push_back(0);
    std::vector<uint8_t> bds;
    Put(bds, 11 + bits.size(), 3);
    bds.push_back(s.bdsFlags);
    Put(bds, SignMagnitude(s.binaryScale, 16), 2);
    bds.insert(bds.end(), s.reference.begin(), s.reference.end());
    bds.push_back(uint8_t(s.bitsPerValue));
    bds.insert(bds.end(), bits.begin(), bits.end());

    std::vector<uint8_t> msg = {'G', 'R', 'I', 'B'};
    // Indicator and end mark count too. The default grid with six 8-bit values gives 8 + 28 + 32 +
    // 0 + 18 + 4 = 90.
    const size_t total = 8 + pds.size() + gds.size() + bms.size() + bds.size() + 4;
    Put(msg, total, 3);
    msg.push_back(uint8_t(s.edition));
    for (const auto* part : {&pds, &gds, &bms, &bds})
        msg.insert(msg.end(), part->begin(), part->end());
    msg.insert(msg.end(), {'7', '7', '7', '7'});
    return msg;
}

}  // namespace gribtest
