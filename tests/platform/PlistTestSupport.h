#pragma once
// Builders of hand-made binary property lists for the hostile-input tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace plisttest {

// Big-endian `value` in `size` bytes.
inline std::string be(uint64_t value, int size) {
    std::string out(size_t(size), '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8) out[size_t(i)] = char(value & 0xFF);
    return out;
}

// A date object: seconds since 2001 as a big-endian double, any value the format can hold.
inline std::string dateObject(double seconds) {
    uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    return "\x33" + be(bits, 8);
}

// An array object referring to `refs`, with references `refSize` bytes wide.
inline std::string arrayObject(const std::vector<uint64_t>& refs, int refSize) {
    std::string out;
    if (refs.size() < 15) {
        out += char(0xA0 | refs.size());
    } else {
        out += char(0xAF);
        out += char(0x13);
        out += be(refs.size(), 8);
    }
    for (uint64_t r : refs) out += be(r, refSize);
    return out;
}

// "bplist00", the objects, an offset table of 4-byte offsets and the trailer.
inline std::string binaryPlist(const std::vector<std::string>& objects, uint64_t top, int refSize) {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    const uint64_t tableOffset = out.size();
    for (uint64_t offset : offsets) out += be(offset, 4);
    out += std::string(6, '\0');
    out += char(4);
    out += char(refSize);
    out += be(objects.size(), 8);
    out += be(top, 8);
    out += be(tableOffset, 8);
    return out;
}

}  // namespace plisttest
