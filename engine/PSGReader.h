#pragma once
// Reader of Pluvi Shape Grid Files (".psg"): line geometry cut into the world map's tile grid,
// level by level, so that only the lines of one tile are read at a time. The header, the level
// table and the cell index are read when the file is opened; cell geometry is read on demand.
// A file is used by one thread at a time.
#include <cstdint>
#include <cstdio>
#include <vector>

struct PSGCell {
    uint32_t offset;  // absolute file offset of the cell's geometry
    uint32_t vertexCount;
    uint32_t indexCount;
};

struct PSGLevel {
    uint32_t tag;  // kept, not used
    uint32_t width, height;
    const PSGCell* cells;  // width x height cells, row by row, inside PSGFile::index
};

struct PSGFile {
    FILE* file = nullptr;
    uint32_t numLevels = 0;
    std::vector<PSGLevel> levels;
    std::vector<PSGCell> index;
    uint64_t size = 0;
};

// A tile holds its lines from all border files in one vertex buffer with 16-bit indices.
constexpr uint32_t PSGMaxTileVertices = 65535;

// Opens and indexes the file. On failure it prints why, and the record stays empty (no
// levels, no file): such a file contributes nothing.
int PSGFileOpen(PSGFile* file, const char* path);
// The same for an open stream, which the record then owns (closed on failure or release).
int PSGFileOpenStream(PSGFile* file, FILE* stream);
void PSGFileRelease(PSGFile* file);

// The cell of tile (level, x, y); null when the level is beyond the file or the cell lies
// outside the level's grid.
const PSGCell* PSGFileGetCell(const PSGFile* file, int32_t level, int32_t x, int32_t y);
// Reads the cell's vertexCount longitude-latitude pairs (radians) and indexCount indices.
// Returns 0, with the arrays' contents unspecified, when the geometry cannot be read in full
// or is not a list of segments between the cell's own vertices.
int PSGFileReadCell(PSGFile* file, const PSGCell* cell, float* vertices, uint16_t* indices);

// The lines of tile (level, x, y) from `count` files in order: vertex pairs and segment
// indices, those of later files offset by the vertices of the earlier ones. A cell that cannot
// be read, or that would take the tile past PSGMaxTileVertices, adds nothing. When either
// list ends up empty both are empty.
void PSGReadTile(PSGFile* files, int count, int32_t level, int32_t x, int32_t y,
                 std::vector<float>* vertices, std::vector<uint16_t>* indices);
