/*
 * Checks the comparison of rendered pixels with stored PNG files, using a synthetic 64 by 64
 * gradient in place of a real rendering. A test usually writes a golden, alters some pixels, and
 * looks at both the verdict and the files left behind. Goldens and failure images go to two
 * folders inside a temporary directory, so the project's own goldens are not touched. The
 * environment variable NUBI_UPDATE_GOLDENS switches from comparing to rewriting; the fixture
 * clears it before each test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/GoldenImage.h"

namespace {

using testsupport::GoldenOptions;
using testsupport::matchesGolden;

constexpr int kSize = 64;  // 4096 pixels: 0.5 % allows 20 of them to differ

// Pixels are RGBA, row by row. Red follows x and green follows y, with a largest value of 63 * 4 =
// 252, so neither wraps.
std::vector<uint8_t> gradient() {
    std::vector<uint8_t> px(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            uint8_t* p = &px[(y * kSize + x) * 4];
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = 128, p[3] = 255;
        }
    return px;
}

// A QImage built on a buffer only borrows it; copy() gives the result its own pixels, so it can
// outlive px.
QImage imageOf(const std::vector<uint8_t>& px) {
    return QImage(px.data(), kSize, kSize, kSize * 4, QImage::Format_RGBA8888).copy();
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class GoldenImage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The optional tells a variable that was unset from one set to an empty string, so
        // TearDown can restore either state. It has to be read before unsetenv.
        if (const char* v = std::getenv("NUBI_UPDATE_GOLDENS")) saved_ = v;
        unsetenv("NUBI_UPDATE_GOLDENS");
        options_.goldenDirectory = (dir_.path() + "/golden").toStdString();
        options_.outputDirectory = (dir_.path() + "/output").toStdString();
    }
    void TearDown() override {
        if (saved_)
            setenv("NUBI_UPDATE_GOLDENS", saved_->c_str(), 1);
        else
            unsetenv("NUBI_UPDATE_GOLDENS");
    }
    QString golden(const char* name) const {
        return QString::fromStdString(options_.goldenDirectory) + "/" + name + ".png";
    }
    QString output(const char* file) const {
        return QString::fromStdString(options_.outputDirectory) + "/" + file;
    }
    // A failing ASSERT leaves only this helper; the calling test runs on.
    void writeGolden(const char* name, const std::vector<uint8_t>& px) {
        QDir().mkpath(QString::fromStdString(options_.goldenDirectory));
        ASSERT_TRUE(imageOf(px).save(golden(name)));
    }

    QTemporaryDir dir_;
    GoldenOptions options_;
    std::optional<std::string> saved_;
};

TEST_F(GoldenImage, IdenticalPixelsMatch) {
    auto px = gradient();
    writeGolden("same", px);
    EXPECT_TRUE(matchesGolden("same", px, kSize, kSize, options_));
    EXPECT_FALSE(QFile::exists(output("same-actual.png")));
}

// Pixels changed by `delta` in channel `channel`, `count` of them along the first rows.
struct Change {
    // Also becomes the test's name suffix, so it may hold only letters, digits and underscores,
    // and must be unique in the table.
    const char* what;
    int count, channel, delta;
    bool matches;
};

// GoogleTest finds this by argument type and prints the name instead of the struct's raw bytes.
void PrintTo(const Change& change, std::ostream* out) { *out << change.what; }

class GoldenImageChange : public GoldenImage, public ::testing::WithParamInterface<Change> {};

TEST_P(GoldenImageChange, CountsPixelsPastTheThreshold) {
    const Change c = GetParam();
    auto px = gradient();
    writeGolden("changed", px);
    for (int i = 0; i < c.count; ++i) {
        uint8_t& v = px[i * 4 + c.channel];
        // Subtracts where adding would pass 255, so the difference is exactly delta and never a
        // wrapped one: red 252 with delta 16 becomes 236, not 12.
        v = uint8_t(v + c.delta <= 255 ? v + c.delta : v - c.delta);
    }
    EXPECT_EQ(bool(matchesGolden("changed", px, kSize, kSize, options_)), c.matches) << c.what;
}

// Two limits are pinned from both sides: a channel may be off by 16 but not by 17, and 0.5 % of
// 4096 is 20.48, so 20 pixels pass and 21 fail.
INSTANTIATE_TEST_SUITE_P(
    Table, GoldenImageChange,
    ::testing::Values(Change{"EveryPixelOffByTheThreshold", kSize* kSize, 0, 16, true},
                      Change{"EveryPixelJustPastIt", kSize* kSize, 1, 17, false},
                      Change{"TwentyPixelsFarOff_0_49Percent", 20, 2, 200, true},
                      Change{"TwentyOnePixelsFarOff_0_51Percent", 21, 0, 200, false},
                      Change{"AlphaCountsToo", 100, 3, 100, false}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.what); });

TEST_F(GoldenImage, TooManyDifferingPixelsFailAndWriteActualAndDifference) {
    const auto expected = gradient();
    writeGolden("many", expected);
    auto px = expected;
    // Flipping the top bit moves green by exactly 128 whatever its value. The row's 64 pixels are
    // well over the 20 allowed.
    for (int x = 0; x < kSize; ++x) px[(10 * kSize + x) * 4 + 1] ^= 0x80;  // one whole row
    auto result = matchesGolden("many", px, kSize, kSize, options_);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("64 of 4096"), std::string::npos) << message;
    EXPECT_NE(message.find(output("many-actual.png").toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find(output("many-diff.png").toStdString()), std::string::npos) << message;

    QImage actual(output("many-actual.png"));
    ASSERT_FALSE(actual.isNull());
    EXPECT_EQ(actual.convertToFormat(QImage::Format_RGBA8888), imageOf(px));
    QImage diff(output("many-diff.png"));
    ASSERT_EQ(diff.size(), QSize(kSize, kSize));
    // Row 10 was changed and shows pure red; row 11 was not and shows as a grey.
    EXPECT_EQ(diff.pixel(5, 10), qRgb(255, 0, 0));
    const QRgb same = diff.pixel(5, 11);
    EXPECT_TRUE(qRed(same) == qGreen(same) && qGreen(same) == qBlue(same)) << std::hex << same;
    // The golden itself is left alone.
    EXPECT_EQ(QImage(golden("many")).convertToFormat(QImage::Format_RGBA8888), imageOf(expected));

    // Once the pixels match again, the stale failure images go.
    EXPECT_TRUE(matchesGolden("many", expected, kSize, kSize, options_));
    EXPECT_FALSE(QFile::exists(output("many-actual.png")));
    EXPECT_FALSE(QFile::exists(output("many-diff.png")));
}

TEST_F(GoldenImage, MissingGoldenFailsAndSaysHowToCreateIt) {
    // The slash in the name puts both files in a subfolder, which has to be made for the actual
    // image.
    auto result = matchesGolden("nested/absent", gradient(), kSize, kSize, options_);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("NUBI_UPDATE_GOLDENS=1"), std::string::npos) << message;
    EXPECT_NE(message.find(golden("nested/absent").toStdString()), std::string::npos) << message;
    EXPECT_FALSE(QFile::exists(golden("nested/absent")));
    EXPECT_TRUE(QFile::exists(output("nested/absent-actual.png")));
}

TEST_F(GoldenImage, OtherSizeOrShortBufferFails) {
    writeGolden("sized", gradient());
    std::vector<uint8_t> small(32 * 32 * 4, 200);
    auto result = matchesGolden("sized", small, 32, 32, options_);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("32x32"), std::string::npos) << result.message();
    // The buffer holds 32 * 32 * 4 = 4096 bytes while 64 by 64 pixels need 16384, so the size
    // claimed cannot be trusted for reading.
    EXPECT_FALSE(matchesGolden("sized", small, kSize, kSize, options_));
}

TEST_F(GoldenImage, UnreadableGoldenFails) {
    QDir().mkpath(QString::fromStdString(options_.goldenDirectory));
    QFile f(golden("broken"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A valid PNG signature with no image behind it: the file exists but cannot be decoded, which
    // is a different case from a missing golden.
    f.write("\x89PNG\r\n\x1a\n truncated");
    f.close();
    EXPECT_FALSE(matchesGolden("broken", gradient(), kSize, kSize, options_));
}

TEST_F(GoldenImage, UpdateModeWritesMissingAndMismatchingGoldens) {
    setenv("NUBI_UPDATE_GOLDENS", "1", 1);
    auto px = gradient();
    EXPECT_TRUE(matchesGolden("created", px, kSize, kSize, options_));
    EXPECT_EQ(QImage(golden("created")).convertToFormat(QImage::Format_RGBA8888), imageOf(px));

    auto other = px;
    // Inverting red changes v to 255 - v. Only columns 30 to 33 stay within 16 of their old value,
    // so 60 * 64 = 3840 pixels differ and the golden has to be replaced.
    for (size_t i = 0; i < other.size(); i += 4) other[i] = 255 - other[i];
    EXPECT_TRUE(matchesGolden("created", other, kSize, kSize, options_));
    EXPECT_EQ(QImage(golden("created")).convertToFormat(QImage::Format_RGBA8888), imageOf(other));

    // A golden that still matches is kept byte for byte: no churn from rasteriser noise.
    const QByteArray before = bytesOf(golden("created"));
    auto close = other;
    // One channel of one pixel moves by 1, which is within the threshold.
    close[0] ^= 0x01;
    EXPECT_TRUE(matchesGolden("created", close, kSize, kSize, options_));
    EXPECT_EQ(bytesOf(golden("created")), before);

    // From here matchesGolden only compares: the golden must hold the second image and no longer
    // the first.
    unsetenv("NUBI_UPDATE_GOLDENS");
    EXPECT_TRUE(matchesGolden("created", other, kSize, kSize, options_));
    EXPECT_FALSE(matchesGolden("created", px, kSize, kSize, options_));
}

}  // namespace
