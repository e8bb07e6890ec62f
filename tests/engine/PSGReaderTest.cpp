#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/PSGReader.h"
#include "tools/makeborders/PSGWriter.h"

namespace {

using psgwrite::PSGGridLevel;
using psgwrite::PSGWrite;
using psgwrite::PSGWriterCell;
using psgwrite::PSGWriterLevel;

const char kNotValid[] = "File is not a valid Pluvi Shape Grid File.\n";

std::string tempPath(const std::string& name) {
    return testing::TempDir() + "/psg_" + std::to_string(::getpid()) + "_" + name;
}

std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = tempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A cell of `n` vertices (longitude k, latitude -k radians) joined into a polyline.
PSGWriterCell polyline(int n, float base = 0) {
    PSGWriterCell c;
    for (int k = 0; k < n; ++k) {
        c.vertices.push_back(base + float(k));
        c.vertices.push_back(-(base + float(k)));
    }
    for (int k = 0; k + 1 < n; ++k) {
        c.indices.push_back(uint16_t(k));
        c.indices.push_back(uint16_t(k + 1));
    }
    return c;
}

// Levels 0 and 1 of the world-map grid with `cell` at (level 1, x 2, y 1).
std::vector<uint8_t> twoLevels(const PSGWriterCell& cell) {
    PSGWriterLevel l0 = PSGGridLevel(0, 7), l1 = PSGGridLevel(1, 8);
    l1.cells[1 * 4 + 2] = cell;
    return PSGWrite({l0, l1});
}

void set32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Offset of cell `n` (counted over all levels) in the index of a file with `levels` levels.
size_t cellAt(int levels, int n) { return 12 + 12 * size_t(levels) + 12 * size_t(n); }

// Border files written from bytes and opened, released at the end of the test.
struct Files {
    std::vector<std::string> paths;
    std::vector<PSGFile> files;
    bool opened = true;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;

    explicit Files(const std::vector<std::vector<uint8_t>>& contents) : files(contents.size()) {
        testing::internal::CaptureStderr();
        for (size_t f = 0; f < contents.size(); ++f) {
            static int written = 0;
            paths.push_back(writeFile("file" + std::to_string(written++), contents[f]));
            opened = PSGFileOpen(&files[f], paths.back().c_str()) && opened;
        }
        testing::internal::GetCapturedStderr();
    }
    ~Files() {
        for (PSGFile& f : files) PSGFileRelease(&f);
        for (const std::string& p : paths) std::filesystem::remove(p);
    }
    // Reads the tile from all files; returns what the reader printed.
    std::string read(int level, int x, int y) {
        testing::internal::CaptureStderr();
        PSGReadTile(files.data(), int(files.size()), level, x, y, &vertices, &indices);
        return testing::internal::GetCapturedStderr();
    }
};

struct Opened {
    PSGFile file;
    std::string message;
    int result = 0;
    ~Opened() { PSGFileRelease(&file); }
};

void open(Opened& o, const std::string& path) {
    testing::internal::CaptureStderr();
    o.result = PSGFileOpen(&o.file, path.c_str());
    o.message = testing::internal::GetCapturedStderr();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);  // an open file stays readable
}

}  // namespace

TEST(PSGReader, ReadsTheLevelTableAndACell) {
    Opened o;
    open(o, writeFile("good", twoLevels(polyline(3, 0.5f))));
    ASSERT_EQ(o.result, 1) << o.message;
    EXPECT_EQ(o.message, "");
    ASSERT_EQ(o.file.numLevels, 2u);
    EXPECT_EQ(o.file.levels[0].tag, 7u);
    EXPECT_EQ(o.file.levels[1].width, 4u);
    EXPECT_EQ(o.file.levels[1].height, 2u);
    const PSGCell* c = PSGFileGetCell(&o.file, 1, 2, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->vertexCount, 3u);
    ASSERT_EQ(c->indexCount, 4u);
    float v[6];
    uint16_t i[4];
    ASSERT_EQ(PSGFileReadCell(&o.file, c, v, i), 1);
    EXPECT_EQ(std::vector<float>(v, v + 6),
              (std::vector<float>{0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f}));
    EXPECT_EQ(std::vector<uint16_t>(i, i + 4), (std::vector<uint16_t>{0, 1, 1, 2}));
    // Every other cell is empty.
    EXPECT_EQ(PSGFileGetCell(&o.file, 0, 1, 0)->vertexCount, 0u);
    EXPECT_EQ(PSGFileGetCell(&o.file, 1, 3, 1)->indexCount, 0u);
}

TEST(PSGReader, ALevelBeyondTheFileOrACellOutsideItsGridGivesNothing) {
    Opened o;
    open(o, writeFile("grid", twoLevels(polyline(2))));
    ASSERT_EQ(o.result, 1);
    const struct {
        int level, x, y;
    } outside[] = {{2, 0, 0}, {-1, 0, 0}, {1, 4, 0}, {1, 0, 2}, {0, 2, 0}, {1, -1, 0}, {1, 0, -1}};
    for (const auto& k : outside)
        EXPECT_EQ(PSGFileGetCell(&o.file, k.level, k.x, k.y), nullptr)
            << k.level << "/" << k.x << "/" << k.y;
    std::vector<float> v;
    std::vector<uint16_t> i;
    PSGReadTile(&o.file, 1, 2, 2, 1, &v, &i);
    EXPECT_TRUE(v.empty() && i.empty());
}

// Each broken file prints its message and contributes nothing, without reading outside it or
// allocating what its counts claim.
TEST(PSGReader, BrokenFilesAreRefused) {
    const std::vector<uint8_t> good = twoLevels(polyline(3));
    const uint32_t indexSize = 12 * (2 + 8);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({"short header", {' ', 'P', 'S'}, "failed to read 8 bytes\n"});
    {
        auto b = good;
        b[1] = 'X';
        cases.push_back({"wrong magic", b, kNotValid});
    }
    {
        auto b = good;
        set32(b, 4, 0xffffffffu);
        cases.push_back({"absurd level count", b, "failed to read 4 bytes\n"});
    }
    cases.push_back({"cut in the level table",
                     std::vector<uint8_t>(good.begin(), good.begin() + 14),
                     "failed to read 4 bytes\n"});
    {
        auto b = good;
        set32(b, 8 + 24, 0x7fffffffu);
        cases.push_back({"index larger than the file", b, "failed to read 2147483647 bytes\n"});
    }
    {
        auto b = good;
        set32(b, 8 + 24, indexSize - 12);  // one cell short of the grids
        cases.push_back({"grids larger than the index", b, kNotValid});
    }
    {
        auto b = good;
        set32(b, 8 + 12 + 4, 0xffffffffu);  // level 1 width: the product overflows 32 bits
        cases.push_back({"grid size overflowing", b, kNotValid});
    }
    {
        auto b = good;
        set32(b, cellAt(2, 2 + 6), uint32_t(b.size()));  // geometry starting at the end
        cases.push_back({"cell offset past the end", b, kNotValid});
    }
    {
        auto b = good;
        set32(b, cellAt(2, 2 + 6) + 4, 0x40000000u);  // 8 GB of vertices
        cases.push_back({"vertex count past the end", b, kNotValid});
    }
    {
        auto b = good;
        set32(b, cellAt(2, 2 + 6) + 8, 0xfffffff0u);
        cases.push_back({"index count past the end", b, kNotValid});
    }
    for (const Case& c : cases) {
        Opened o;
        open(o, writeFile("broken", c.bytes));
        EXPECT_EQ(o.result, 0) << c.name;
        EXPECT_EQ(o.message, c.message) << c.name;
        EXPECT_EQ(o.file.numLevels, 0u) << c.name;
        EXPECT_EQ(o.file.file, nullptr) << c.name;
        EXPECT_EQ(PSGFileGetCell(&o.file, 1, 2, 1), nullptr) << c.name;
    }
    Opened missing;
    const std::string path = tempPath("does-not-exist");
    open(missing, path);
    EXPECT_EQ(missing.result, 0);
    EXPECT_EQ(missing.message, "failed to open " + path + " for reading\n");
}

// The lines of the second and third file follow those of the first in one vertex array, their
// indices moved past the vertices before them.
TEST(PSGReader, IndicesOfLaterFilesAreOffset) {
    Files files({twoLevels(polyline(2)), twoLevels(polyline(3, 10)), twoLevels(polyline(4, 20))});
    ASSERT_TRUE(files.opened);
    files.read(1, 2, 1);
    ASSERT_EQ(files.vertices.size(), 2u * 9);
    EXPECT_EQ(files.vertices[2 * 2], 10.0f);  // the second file's first vertex
    EXPECT_EQ(files.vertices[2 * 5], 20.0f);  // the third file's
    EXPECT_EQ(files.indices, (std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8}));
}

// A tile without lines in any file has no geometry; lone vertices without segments count as
// none either.
TEST(PSGReader, AnEmptyTileHasNoGeometry) {
    PSGWriterCell pointsOnly;
    pointsOnly.vertices = {1, 2, 3, 4};
    Files files({twoLevels({}), twoLevels(pointsOnly)});
    ASSERT_TRUE(files.opened);
    files.vertices = {9};
    files.indices = {9};
    files.read(1, 2, 1);
    EXPECT_TRUE(files.vertices.empty());
    EXPECT_TRUE(files.indices.empty());
}

// A file cut short after it was opened (its cell larger than what the stream buffered): its
// cell adds nothing, and the next file's indices are not moved past vertices that never
// arrived.
TEST(PSGReader, AShortReadContributesNothing) {
    Files files({twoLevels(polyline(3000)), twoLevels(polyline(2, 5))});
    ASSERT_TRUE(files.opened);
    std::filesystem::resize_file(files.paths[0], std::filesystem::file_size(files.paths[0]) - 3);

    const PSGCell* c = PSGFileGetCell(&files.files[0], 1, 2, 1);
    ASSERT_NE(c, nullptr);
    std::vector<float> v(2 * 3000);
    std::vector<uint16_t> i(2 * 2999);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PSGFileReadCell(&files.files[0], c, v.data(), i.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to read 11996 bytes\n");

    EXPECT_EQ(files.read(1, 2, 1), "failed to read 11996 bytes\n");
    EXPECT_EQ(files.vertices, (std::vector<float>{5, -5, 6, -6}));
    EXPECT_EQ(files.indices, (std::vector<uint16_t>{0, 1}));
}

// Segments must join the cell's own vertices in pairs: a cell that breaks this is refused.
TEST(PSGReader, CellsWithBadIndicesAreRefused) {
    PSGWriterCell outOfRange = polyline(3);
    outOfRange.indices[3] = 3;
    PSGWriterCell odd = polyline(3);
    odd.indices.pop_back();
    for (const PSGWriterCell& cell : {outOfRange, odd}) {
        Files files({twoLevels(cell), twoLevels(polyline(2))});
        ASSERT_TRUE(files.opened);
        EXPECT_EQ(files.read(1, 2, 1), kNotValid);
        EXPECT_EQ(files.vertices.size(), 4u);
        EXPECT_EQ(files.indices, (std::vector<uint16_t>{0, 1}));
    }
}

// One tile's cells share 16-bit indices: a cell that would take the tile past 65,535 vertices
// is left out rather than wrapping the indices of the lines after it.
TEST(PSGReader, ATileStaysWithinSixteenBitIndices) {
    const auto big = twoLevels(polyline(30000));
    Files atTheLimit({big, big, twoLevels(polyline(5535, 2))});
    ASSERT_TRUE(atTheLimit.opened);
    EXPECT_EQ(atTheLimit.read(1, 2, 1), "");
    EXPECT_EQ(atTheLimit.vertices.size(), 2u * 65535);

    Files past({big, big, twoLevels(polyline(5536, 2))});
    ASSERT_TRUE(past.opened);
    EXPECT_NE(past.read(1, 2, 1).find("more than 65535 vertices"), std::string::npos);
    EXPECT_EQ(past.vertices.size(), 2u * 60000);
    EXPECT_EQ(*std::max_element(past.indices.begin(), past.indices.end()), 59999);
}

// The bundled border files: seven levels of the world-map grid, every cell readable, every
// tile within 16-bit indices, and lines where the continents are.
TEST(PSGReader, TheBundledBorderFilesHoldEveryLevel) {
    const char* names[3] = {"border_inside", "border_outside", "border_admin1"};
    PSGFile files[3];
    for (int f = 0; f < 3; ++f) {
        const std::string path =
            std::string(NUBI_SOURCE_DIR) + "/resources/state_borders/" + names[f] + ".psg";
        ASSERT_EQ(PSGFileOpen(&files[f], path.c_str()), 1) << path;
        ASSERT_EQ(files[f].numLevels, 7u) << names[f];
        for (uint32_t k = 0; k < 7; ++k) {
            EXPECT_EQ(files[f].levels[k].width, 2u << k);
            EXPECT_EQ(files[f].levels[k].height, 1u << k);
        }
    }
    std::vector<float> v, cellV(2 * 65536);
    std::vector<uint16_t> i, cellI;
    uint64_t segments[3] = {0, 0, 0};
    for (int k = 0; k < 7; ++k)
        for (int y = 0; y < (1 << k); ++y)
            for (int x = 0; x < (2 << k); ++x) {
                uint32_t total = 0;
                for (int f = 0; f < 3; ++f) {
                    const PSGCell* c = PSGFileGetCell(&files[f], k, x, y);
                    ASSERT_NE(c, nullptr);
                    total += c->vertexCount;
                    cellI.resize(c->indexCount);
                    ASSERT_EQ(PSGFileReadCell(&files[f], c, cellV.data(), cellI.data()), 1);
                    segments[f] += c->indexCount / 2;
                }
                ASSERT_LE(total, PSGMaxTileVertices) << k << "/" << x << "/" << y;
            }
    for (int f = 0; f < 3; ++f) EXPECT_GT(segments[f], 10000u) << names[f];
    // Level 3 tile (8, 1) holds central Europe: all three kinds of line, in its own box.
    for (int f = 0; f < 3; ++f) {
        PSGReadTile(&files[f], 1, 3, 8, 1, &v, &i);
        EXPECT_GT(i.size(), 20u) << names[f];
        for (size_t n = 0; n < v.size(); n += 2) {
            EXPECT_GE(v[n], -1e-6f);
            EXPECT_LE(v[n], 22.5f * 3.14159265f / 180 + 1e-6f);
            EXPECT_GE(v[n + 1], 45.0f * 3.14159265f / 180 - 1e-6f);
            EXPECT_LE(v[n + 1], 67.5f * 3.14159265f / 180 + 1e-6f);
        }
    }
    // The open Pacific west of South America (135 to 112.5 W, 22.5 S to the equator) has none.
    PSGReadTile(files, 3, 3, 2, 4, &v, &i);
    EXPECT_TRUE(i.empty());
    for (PSGFile& f : files) PSGFileRelease(&f);
}
