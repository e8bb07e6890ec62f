/*
 * Opens a shape grid file, checks its whole index against the real file size, and later reads the
 * line geometry of single cells. PSGFileOpen hands its stream to PSGFileOpenStream, which measures
 * it and lets readIndex fill the level table and the cells. PSGReadTile then looks up one cell per
 * file with PSGFileGetCell, reads it with PSGFileReadCell and joins the results. Sizes are checked
 * before memory is allocated for them, and a failed open ends in PSGFileRelease, so the record is
 * either fully indexed or empty.
 */
#include "engine/PSGReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/ByteOrder.h"

namespace {

const char kNotValid[] = "File is not a valid Pluvi Shape Grid File.\n";

// Assembles the value from little-endian bytes, so the result does not depend on the host's byte
// order.
bool read32(FILE* f, uint32_t* value) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) {
        std::fprintf(stderr, "failed to read %ld bytes\n", 4L);
        return false;
    }
    *value = le32(b);
    return true;
}

// Releases the record and returns 0, so that each error path of the open closes the stream and
// drops half-filled tables.
int fail(PSGFile* file) {
    PSGFileRelease(file);
    return 0;
}

// The header, level table and cell index of an open stream whose size is known.
bool readIndex(PSGFile* file) {
    FILE* f = file->file;
    uint8_t header[8];
    if (std::fread(header, 1, 8, f) != 8) {
        std::fprintf(stderr, "failed to read %ld bytes\n", 8L);
        return false;
    }
    if (std::memcmp(header, " PSG", 4) != 0) {
        std::fputs(kNotValid, stderr);
        return false;
    }
    const uint32_t numLevels = le32(header + 4);
    // Every level takes 12 bytes of the file: a count the file cannot hold is refused before
    // anything is allocated for it.
    if (uint64_t(numLevels) * 12 + 4 > file->size - 8) {
        std::fprintf(stderr, "failed to read %ld bytes\n", 4L);
        return false;
    }
    file->levels.resize(numLevels);
    for (PSGLevel& level : file->levels) {
        if (!read32(f, &level.tag) || !read32(f, &level.width) || !read32(f, &level.height))
            return false;
        level.cells = nullptr;
    }
    uint32_t indexSize = 0;
    if (!read32(f, &indexSize)) return false;
    // 12 is the 8-byte header plus the index size word. The level check above already proved that
    // this start lies within the file, so the next subtraction cannot wrap.
    const uint64_t indexStart = 12 + 12 * uint64_t(numLevels);
    if (indexSize > file->size - indexStart) {
        std::fprintf(stderr, "failed to read %d bytes\n", int(indexSize));
        return false;
    }
    std::vector<uint8_t> raw(indexSize);
    if (std::fread(raw.data(), 1, indexSize, f) != indexSize) {
        std::fprintf(stderr, "failed to read %d bytes\n", int(indexSize));
        return false;
    }

    // The level grids must fit in the index, and every cell's geometry in the file.
    const uint64_t capacity = indexSize / 12;
    uint64_t numCells = 0;
    for (const PSGLevel& level : file->levels) {
        const uint64_t cells = uint64_t(level.width) * level.height;
        // Compared with the room left rather than by adding, so that huge grids cannot overflow
        // the sum. An index of 120 bytes holds 10 cells: levels of 2x2 and 3x2 fill it, and one
        // more 1x1 level fails.
        if (cells > capacity - numCells) {
            std::fputs(kNotValid, stderr);
            return false;
        }
        numCells += cells;
    }
    file->index.resize(numCells);
    for (uint64_t i = 0; i < numCells; ++i) {
        PSGCell& c = file->index[i];
        c.offset = le32(&raw[12 * i]);
        c.vertexCount = le32(&raw[12 * i + 4]);
        c.indexCount = le32(&raw[12 * i + 8]);
        // A vertex is two 4-byte floats and an index 2 bytes. The 64-bit sum cannot overflow with
        // 32-bit fields.
        const uint64_t end =
            uint64_t(c.offset) + 8 * uint64_t(c.vertexCount) + 2 * uint64_t(c.indexCount);
        if (end > file->size) {
            std::fputs(kNotValid, stderr);
            return false;
        }
    }
    // The levels point into index, so this runs after its last resize; growing the vector later
    // would leave these pointers dangling.
    const PSGCell* at = file->index.data();
    for (PSGLevel& level : file->levels) {
        level.cells = at;
        at += uint64_t(level.width) * level.height;
    }
    // Set last: PSGFileGetCell tests numLevels, so it finds no level until the cell pointers are
    // in place.
    file->numLevels = numLevels;
    return true;
}

}  // namespace

int PSGFileOpen(PSGFile* file, const char* path) {
    FILE* stream = std::fopen(path, "rb");
    if (!stream) {
        std::fprintf(stderr, "failed to open %s for reading\n", path);
        PSGFileRelease(file);
        return 0;
    }
    return PSGFileOpenStream(file, stream);
}

int PSGFileOpenStream(PSGFile* file, FILE* stream) {
    // Closes whatever the record held before, so a record can be reused, but it must be
    // initialised first.
    PSGFileRelease(file);
    file->file = stream;
    if (!stream || std::fseek(stream, 0, SEEK_END) != 0) return fail(file);
    const long size = std::ftell(stream);
    if (size < 0 || std::fseek(stream, 0, SEEK_SET) != 0) return fail(file);
    file->size = uint64_t(size);
    // Also the precondition of readIndex, which subtracts these 8 bytes from the size.
    if (file->size < 8) {
        std::fprintf(stderr, "failed to read %ld bytes\n", 8L);
        return fail(file);
    }
    if (!readIndex(file)) return fail(file);
    return 1;
}

void PSGFileRelease(PSGFile* file) {
    if (file->file) std::fclose(file->file);
    file->file = nullptr;
    file->numLevels = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not promise.
    // Releasing an empty record again does nothing harmful, since the stream pointer is null.
    std::vector<PSGLevel>().swap(file->levels);
    std::vector<PSGCell>().swap(file->index);
    file->size = 0;
}

const PSGCell* PSGFileGetCell(const PSGFile* file, int32_t level, int32_t x, int32_t y) {
    // Negative values are refused before the casts, which would turn them into large unsigned
    // numbers.
    if (level < 0 || uint32_t(level) >= file->numLevels || x < 0 || y < 0) return nullptr;
    const PSGLevel& l = file->levels[size_t(level)];
    if (uint32_t(x) >= l.width || uint32_t(y) >= l.height) return nullptr;
    // Row by row: in a level 4 cells wide, tile x 1, y 2 is cell 2 * 4 + 1 = 9.
    return &l.cells[uint64_t(y) * l.width + uint32_t(x)];
}

// The caller provides room for 2 * vertexCount floats and indexCount indices. The seek makes each
// read independent of where the last one stopped.
int PSGFileReadCell(PSGFile* file, const PSGCell* cell, float* vertices, uint16_t* indices) {
    if (!file->file) return 0;
    if (std::fseek(file->file, long(cell->offset), SEEK_SET) != 0) return 0;
    const size_t vertexBytes = 8 * size_t(cell->vertexCount);
    if (std::fread(vertices, 1, vertexBytes, file->file) != vertexBytes) {
        std::fprintf(stderr, "failed to read %d bytes\n", int(vertexBytes));
        return 0;
    }
    const size_t indexBytes = 2 * size_t(cell->indexCount);
    if (std::fread(indices, 1, indexBytes, file->file) != indexBytes) {
        std::fprintf(stderr, "failed to read %d bytes\n", int(indexBytes));
        return 0;
    }
    // The file stores little-endian values, so a big-endian host swaps the bytes in place.
    if constexpr (std::endian::native == std::endian::big) {
        auto* words = reinterpret_cast<uint32_t*>(vertices);
        for (size_t i = 0; i < 2 * size_t(cell->vertexCount); ++i)
            words[i] = __builtin_bswap32(words[i]);
        for (size_t i = 0; i < cell->indexCount; ++i) indices[i] = __builtin_bswap16(indices[i]);
    }
    // Segments come in pairs of this cell's own vertices.
    bool valid = cell->indexCount % 2 == 0;
    // With 10 vertices the highest index allowed is 9. PSGReadTile relies on this when it shifts
    // indices, as a larger one would reach into another file's vertices.
    for (size_t i = 0; valid && i < cell->indexCount; ++i) valid = indices[i] < cell->vertexCount;
    if (!valid) {
        std::fputs(kNotValid, stderr);
        return 0;
    }
    return 1;
}

void PSGReadTile(PSGFile* files, int count, int32_t level, int32_t x, int32_t y,
                 std::vector<float>* vertices, std::vector<uint16_t>* indices) {
    uint64_t totalVertices = 0, totalIndices = 0;
    // The first pass adds up the sizes, so that the buffers are allocated once and do not move
    // while cells are read into them.
    for (int f = 0; f < count; ++f)
        if (const PSGCell* c = PSGFileGetCell(&files[f], level, x, y)) {
            totalVertices += c->vertexCount;
            totalIndices += c->indexCount;
        }
    vertices->clear();
    indices->clear();
    if (totalVertices == 0 || totalIndices == 0) return;
    vertices->resize(2 * std::min<uint64_t>(totalVertices, PSGMaxTileVertices));
    indices->resize(totalIndices);

    uint32_t numVertices = 0;
    size_t numIndices = 0;
    for (int f = 0; f < count; ++f) {
        const PSGCell* c = PSGFileGetCell(&files[f], level, x, y);
        if (!c || (c->vertexCount == 0 && c->indexCount == 0)) continue;
        // numVertices stays within the limit, so the subtraction cannot wrap. After 60000 vertices
        // there is room for 5535: a cell of 6000 is left out, but a smaller one from a later file
        // can still go in.
        if (c->vertexCount > PSGMaxTileVertices - numVertices) {
            std::fprintf(stderr, "border tile %d/%d/%d has more than %u vertices: cell left out\n",
                         level, x, y, PSGMaxTileVertices);
            continue;
        }
        float* v = vertices->data() + 2 * size_t(numVertices);
        uint16_t* i = indices->data() + numIndices;
        // The counters have not moved yet, so after a failed read the next cell overwrites
        // whatever was left here.
        if (!PSGFileReadCell(&files[f], c, v, i)) continue;
        // Shifts the cell's indices past the earlier vertices: after a first cell of 100, index 3
        // becomes 103. The vertex limit keeps the sum within 16 bits.
        for (uint32_t k = 0; k < c->indexCount; ++k) i[k] = uint16_t(i[k] + numVertices);
        numVertices += c->vertexCount;
        numIndices += c->indexCount;
    }
    if (numVertices == 0 || numIndices == 0) {
        vertices->clear();
        indices->clear();
        return;
    }
    // Cuts off the space reserved for cells that were left out.
    vertices->resize(2 * size_t(numVertices));
    indices->resize(numIndices);
}
