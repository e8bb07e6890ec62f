// Tiles of a level finer than the set holds are enlarged from a stored ancestor: neighbouring
// tiles must join without a seam, whether they are cut from one ancestor or from two, and
// across the date line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "tools/standin/DataSet.h"
#include "tools/standin/TileTree.h"

using namespace standin;
namespace fs = std::filesystem;

namespace {

constexpr int kSize = 512;
constexpr int kStoredLevel = 1;  // 4 x 2 tiles, a world of 2048 x 1024 pixels
constexpr int kWorldX = kSize << (kStoredLevel + 1), kWorldY = kSize << kStoredLevel;
constexpr int kAsked = 4, kUp = kAsked - kStoredLevel;  // each asked tile: 64 stored pixels
constexpr int kSlope = 16;                              // grey steps per stored pixel

// Seams of the asked level: inside one stored tile, between two, and the date line.
constexpr int kSeamsX[] = {576, 1024, 0};
constexpr int kSeamsY[] = {448, 512};

// A steep ramp across each seam (flat elsewhere): enlarged smoothly it rises by the same step
// at every output pixel near the seam, on both sides of it and across it.
int ramp(int pixel, const int* seams, int count, int world) {
    for (int i = 0; i < count; ++i) {
        int d = pixel - seams[i];
        if (d >= world / 2) d -= world;
        if (d < -world / 2) d += world;
        if (d >= -8 && d < 8) return 128 + kSlope * d + kSlope / 2;
    }
    return 0;
}

class TileEnlargementTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("nubi_standin_enlarge_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        // Red and alpha carry the ramps across the columns' seams, green and blue those
        // across the rows' seams.
        for (int column = 0; column < (2 << kStoredLevel); ++column)
            for (int row = 0; row < (1 << kStoredLevel); ++row) {
                QImage tile(kSize, kSize, QImage::Format_RGBA8888);
                for (int y = 0; y < kSize; ++y)
                    for (int x = 0; x < kSize; ++x) {
                        const int r = ramp(column * kSize + x, kSeamsX, 3, kWorldX);
                        const int g = ramp(row * kSize + y, kSeamsY, 2, kWorldY);
                        uchar* p = tile.scanLine(y) + 4 * x;
                        p[0] = uchar(r), p[1] = uchar(g), p[2] = uchar(g), p[3] = uchar(r);
                    }
                char name[64];
                std::snprintf(name, sizeof name, "tiles/level%d/%04d", kStoredLevel, column);
                fs::create_directories(dir_ / name);
                std::snprintf(name, sizeof name, "tiles/level%d/%04d/tile_%04d.png", kStoredLevel,
                              column, row);
                ASSERT_TRUE(tile.save(QString::fromStdString((dir_ / name).string()), "PNG"));
            }
        data_ = std::make_unique<DataSet>(dir_, QDateTime::currentDateTimeUtc());
    }
    void TearDown() override { fs::remove_all(dir_); }

    QImage tile(int column, int row) {
        const StandinReply reply =
            tileReply(*data_, "tiles", TileAddress{kAsked, column, row, "png"});
        EXPECT_EQ(reply.status, 200) << column << " " << row;
        QImage image;
        image.loadFromData(reinterpret_cast<const uchar*>(reply.body.data()),
                           int(reply.body.size()));
        EXPECT_EQ(image.size(), QSize(kSize, kSize));
        return image.convertToFormat(QImage::Format_RGBA8888);
    }

    // The values around a seam, 8 from each of the two tiles: every step between them is the
    // ramp's step at the asked level (give or take the rounding to bytes).
    static void expectEvenSteps(const std::vector<int>& values, const std::string& what) {
        const int step = kSlope >> kUp;
        for (size_t i = 1; i < values.size(); ++i) {
            const int d = values[i] - values[i - 1];
            EXPECT_GE(d, step - 1) << what << " at " << i;
            EXPECT_LE(d, step + 1) << what << " at " << i;
        }
    }

    fs::path dir_;
    std::unique_ptr<DataSet> data_;
};

TEST_F(TileEnlargementTest, NeighboursJoinAcrossColumns) {
    const int columns = 2 << kAsked;
    for (const int seam : kSeamsX) {
        const int right = (seam >> (9 - kUp)) % columns;  // 64 stored pixels per asked tile
        const int left = (right + columns - 1) % columns;
        for (const int row : {3, 8}) {
            const QImage a = tile(left, row), b = tile(right, row);
            ASSERT_FALSE(a.isNull() || b.isNull());
            for (const int c : {0, 3}) {
                std::vector<int> values;
                for (int x = kSize - 8; x < kSize; ++x)
                    values.push_back(a.scanLine(100)[4 * x + c]);
                for (int x = 0; x < 8; ++x) values.push_back(b.scanLine(100)[4 * x + c]);
                expectEvenSteps(values, "columns " + std::to_string(left) + "|" +
                                            std::to_string(right) + " channel " +
                                            std::to_string(c));
            }
        }
    }
}

TEST_F(TileEnlargementTest, NeighboursJoinAcrossRows) {
    for (const int seam : kSeamsY) {
        const int below = seam >> (9 - kUp), above = below - 1;
        for (const int column : {0, 17, 31}) {
            const QImage a = tile(column, above), b = tile(column, below);
            ASSERT_FALSE(a.isNull() || b.isNull());
            std::vector<int> values;
            for (int y = kSize - 8; y < kSize; ++y) values.push_back(a.scanLine(y)[4 * 200 + 1]);
            for (int y = 0; y < 8; ++y) values.push_back(b.scanLine(y)[4 * 200 + 1]);
            expectEvenSteps(values, "rows " + std::to_string(above) + "|" + std::to_string(below) +
                                        " column " + std::to_string(column));
        }
    }
}

}  // namespace
