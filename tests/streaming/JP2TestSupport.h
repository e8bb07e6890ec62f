#pragma once
// Fixture access for the JPEG 2000 and HVG tests: whole files, and the PGM/PPM references
// written by opj_decompress, turned into the decoder's layout (interleaved samples, 16-bit
// values in native order).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace jp2test {

inline std::string fixture(const std::string& name) {
    return std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/" + name;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Pnm {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t components = 0;
    uint32_t maxValue = 0;
    std::vector<uint8_t> samples;  // decoder layout
};

// Reads a binary PGM (P5) or PPM (P6); an empty result when the file is not one.
inline Pnm readPnm(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    size_t at = 0;
    // Header tokens are separated by whitespace; '#' starts a comment up to the line's end.
    auto token = [&]() {
        std::string t;
        while (at < bytes.size()) {
            const char ch = char(bytes[at]);
            if (ch == '#' && t.empty()) {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(ch))) {
                if (!t.empty()) break;
                ++at;
            } else {
                t += ch;
                ++at;
            }
        }
        return t;
    };
    Pnm pnm;
    const std::string magic = token();
    if (magic != "P5" && magic != "P6") return {};
    pnm.width = uint32_t(std::stoul(token()));
    pnm.height = uint32_t(std::stoul(token()));
    pnm.maxValue = uint32_t(std::stoul(token()));
    pnm.components = magic == "P5" ? 1 : 3;
    const size_t start = at + 1;  // one whitespace byte ends the header
    const size_t count = size_t(pnm.width) * pnm.height * pnm.components;
    const bool two = pnm.maxValue > 255;
    if (bytes.size() != start + count * (two ? 2 : 1)) return {};
    if (!two) {
        pnm.samples.assign(bytes.begin() + start, bytes.end());
        return pnm;
    }
    pnm.samples.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t v = uint16_t(bytes[start + 2 * i] << 8 | bytes[start + 2 * i + 1]);
        std::memcpy(&pnm.samples[2 * i], &v, 2);
    }
    return pnm;
}

}  // namespace jp2test
