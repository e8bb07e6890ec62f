#pragma once
// Writes Pluvi Shape Grid Files (".psg"): " PSG", the level count, the level table (tag, width,
// height), the size of the cell index and the index itself (offset, vertex count, index count
// per cell, level by level, row by row), then the geometry of every cell (float longitude and
// latitude pairs in radians, then 16-bit indices taken in pairs as segments). All fields
// little-endian. Header-only so that the generator and the tests share it.
#include <cstdint>
#include <cstring>
#include <vector>

namespace psgwrite {

struct PSGWriterCell {
    std::vector<float> vertices;  // longitude, latitude pairs in radians
    std::vector<uint16_t> indices;
};

struct PSGWriterLevel {
    uint32_t tag = 0;
    uint32_t width = 0, height = 0;
    std::vector<PSGWriterCell> cells;  // width x height, row by row; missing cells are empty
};

// A level of the world-map grid: 2^(k+1) cells across and 2^k down, all empty.
inline PSGWriterLevel PSGGridLevel(int k, uint32_t tag = 0) {
    PSGWriterLevel level;
    level.tag = tag;
    level.width = 2u << k;
    level.height = 1u << k;
    level.cells.resize(size_t(level.width) * level.height);
    return level;
}

namespace detail {
inline void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
inline void set32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(value >> (8 * i));
}
}  // namespace detail

// The file bytes. The index holds width x height cells per level whatever `cells` holds, so
// that tests can describe grids that the geometry does not fill.
inline std::vector<uint8_t> PSGWrite(const std::vector<PSGWriterLevel>& levels) {
    std::vector<uint8_t> out = {' ', 'P', 'S', 'G'};
    detail::put32(out, uint32_t(levels.size()));
    size_t numCells = 0;
    for (const PSGWriterLevel& l : levels) {
        detail::put32(out, l.tag);
        detail::put32(out, l.width);
        detail::put32(out, l.height);
        numCells += size_t(l.width) * l.height;
    }
    detail::put32(out, uint32_t(12 * numCells));
    const size_t indexAt = out.size();
    out.resize(out.size() + 12 * numCells);
    size_t cellAt = indexAt;
    for (const PSGWriterLevel& l : levels) {
        for (size_t c = 0; c < size_t(l.width) * l.height; ++c, cellAt += 12) {
            static const PSGWriterCell empty;
            const PSGWriterCell& cell = c < l.cells.size() ? l.cells[c] : empty;
            const uint32_t numVertices = uint32_t(cell.vertices.size() / 2);
            detail::set32(out, cellAt, uint32_t(out.size()));
            detail::set32(out, cellAt + 4, numVertices);
            detail::set32(out, cellAt + 8, uint32_t(cell.indices.size()));
            for (size_t i = 0; i < 2 * size_t(numVertices); ++i) {
                uint32_t bits;
                std::memcpy(&bits, &cell.vertices[i], 4);
                detail::put32(out, bits);
            }
            for (uint16_t index : cell.indices) {
                out.push_back(uint8_t(index));
                out.push_back(uint8_t(index >> 8));
            }
        }
    }
    return out;
}

}  // namespace psgwrite
