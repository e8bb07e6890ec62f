// The finer grid the stand-in serves the set's fields on: the interpolation kernels, each file
// form decoded as the app decodes it, the kept files the build makes and the data feed's
// serving of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QImage>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <thread>

#include "engine/PluviJP2Image.h"
#include "platform/Http.h"
#include "streaming/GRIBMessage.h"
#include "streaming/HVGReader.h"
#include "tests/streaming/MapServiceStoreTestSupport.h"
#include "tests/support/StandinProcess.h"
#include "tools/hvgwrite/HVGWriter.h"
#include "tools/standin/FieldImages.h"
#include "tools/standin/FineFolder.h"
#include "tools/standin/FineGrid.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/feeds/Feeds.h"

using namespace standin;
namespace fs = std::filesystem;

namespace {

const fs::path kSample = fs::path(NUBI_SOURCE_DIR) / "tools/standin/sample";

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

FieldGrid gridOf(int w, int h, float (*f)(int, int)) {
    FieldGrid g{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g.values.push_back(f(x, y));
    return g;
}

float at(const FieldGrid& g, int x, int y) { return g.values[size_t(y) * g.width + x]; }

QImage imageOf(const std::string& bytes) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
}

}  // namespace

// Pixel centres of a raster: fine pixel k of factor 2 lies a quarter of a coarse pixel from
// its coarse pixel's centre; columns wrap round the globe, rows stop at the poles.
TEST(FineGridTest, RasterPixelCentresWrapInLongitudeAndStopAtThePoles) {
    const FieldGrid coarse = gridOf(4, 2, [](int x, int y) { return float(10 * x + 100 * y); });
    const FieldGrid fine = refineRaster(coarse, 2, Kernel::Bilinear);
    ASSERT_EQ(fine.width, 8);
    ASSERT_EQ(fine.height, 4);
    // Row 0 lies south of the first row's centre: that row alone.
    EXPECT_FLOAT_EQ(at(fine, 1, 0), 0.75f * 0 + 0.25f * 10);
    // Column 0 lies west of the first column's centre: a quarter of the last column.
    EXPECT_FLOAT_EQ(at(fine, 0, 0), 0.75f * 0 + 0.25f * 30);
    EXPECT_FLOAT_EQ(at(fine, 7, 0), 0.75f * 30 + 0.25f * 0);
    // Between the rows: a quarter of the other row; north of the last row's centre, that row.
    EXPECT_FLOAT_EQ(at(fine, 1, 1), 0.75f * 2.5f + 0.25f * 102.5f);
    EXPECT_FLOAT_EQ(at(fine, 1, 3), 102.5f);
}

// The kernels on a smooth field: both follow it, the cubic one more closely, and a linear
// ramp comes out exact from both.
TEST(FineGridTest, TheCubicKernelFollowsASmoothFieldCloserThanTheLinearOne) {
    constexpr int w = 32, h = 16, f = 8;
    auto wave = [](double x, double y) {
        return 50 + 40 * std::sin(2 * M_PI * x / w) * std::cos(M_PI * (y - h / 2.0) / (h + 4));
    };
    FieldGrid coarse{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) coarse.values.push_back(float(wave(x, y)));
    // The mean error: at the crests, where the data hold no higher value than the points
    // around, the cubic kernel is held back to their range as the linear one is.
    double error[2] = {0, 0};
    const Kernel kernels[2] = {Kernel::Bilinear, Kernel::Bicubic};
    for (int k = 0; k < 2; ++k) {
        const FieldGrid fine = refineRaster(coarse, f, kernels[k]);
        int n = 0;
        for (int y = f; y < (h - 1) * f; ++y) {  // away from the clamped polar rows
            for (int x = 0; x < w * f; ++x, ++n) {
                error[k] +=
                    std::abs(at(fine, x, y) - wave((x + 0.5) / f - 0.5, (y + 0.5) / f - 0.5));
            }
        }
        error[k] /= n;
    }
    EXPECT_LT(error[0], 0.5);
    EXPECT_LT(error[1], error[0] / 2) << error[0];

    const FieldGrid ramp = gridOf(8, 8, [](int x, int y) { return float(3 * y + 2); });
    for (const Kernel kernel : kernels) {
        const FieldGrid fine = refinePoints(ramp, 4, false, kernel);
        for (int y = 4; y <= 6 * 4; ++y)  // where the cubic kernel has four rows to read
            EXPECT_NEAR(at(fine, 3, y), 3 * y / 4.0 + 2, 1e-4) << y;
    }
}

// The cubic kernel overshoots at a step; the stand-in's does not: every refined value lies in
// the range of the four coarse values around it, so no wind is made stronger than the data.
TEST(FineGridTest, TheCubicKernelStaysInsideItsNeighboursRange) {
    const FieldGrid step = gridOf(16, 8, [](int x, int y) {
        return float((x / 4) % 2 ? 30 : -20) + (y == 3 ? 15.0f : 0.0f);
    });
    const FieldGrid fine = refinePoints(step, 5, true, Kernel::Bicubic);
    const FieldGrid linear = refinePoints(step, 5, true, Kernel::Bilinear);
    bool differs = false;
    for (int y = 0; y < fine.height; ++y) {
        for (int x = 0; x < fine.width; ++x) {
            const int x0 = x / 5, y0 = std::min(y / 5, step.height - 2);
            const int x1 = (x0 + 1) % step.width, y1 = y0 + 1;
            const float lo =
                std::min({at(step, x0, y0), at(step, x1, y0), at(step, x0, y1), at(step, x1, y1)});
            const float hi =
                std::max({at(step, x0, y0), at(step, x1, y0), at(step, x0, y1), at(step, x1, y1)});
            ASSERT_GE(at(fine, x, y), lo) << x << "," << y;
            ASSERT_LE(at(fine, x, y), hi) << x << "," << y;
            differs |= std::abs(at(fine, x, y) - at(linear, x, y)) > 0.5f;
        }
    }
    EXPECT_TRUE(differs);  // cubic, not linear
    // Grid points keep their values.
    for (int y = 0; y < step.height; ++y)
        for (int x = 0; x < step.width; ++x) EXPECT_EQ(at(fine, 5 * x, 5 * y), at(step, x, y));
    EXPECT_EQ(fine.width, 16 * 5);
    EXPECT_EQ(fine.height, 7 * 5 + 1);
}

// Rain (0) next to snow (2): refined, the map holds only types, and a band of mix between.
TEST(FineGridTest, CategoricalMapsHoldOnlyTheirValues) {
    const FieldGrid type = gridOf(8, 4, [](int x, int) { return float(x < 4 ? 0 : 2); });
    const FieldGrid fine = refineRaster(type, 8, Kernel::Categorical);
    int mix = 0;
    for (const float v : fine.values) {
        ASSERT_TRUE(v == 0 || v == 1 || v == 2) << v;
        mix += v == 1;
    }
    EXPECT_GT(mix, 0);
    EXPECT_EQ(at(fine, 2 * 8, 5), 0);
    EXPECT_EQ(at(fine, 5 * 8 + 4, 5), 2);
}

// Each form of the set's files, refined, decodes along the app's path at the finer size, and
// its values agree with the stored ones where the two grids meet.
TEST(FineGridTest, EveryFormOfTheSetDecodesOnTheFinerGrid) {
    // Grey PNG (wind): 256 x 128 to 2048 x 1024; the mean of each 8 x 8 block stays near the
    // coarse pixel's value.
    const std::string u = readAll(kSample / "grib/u/10/u_10_000.png");
    const auto fineU = refineFieldFile("u", "u_10_000.png", u);
    ASSERT_TRUE(fineU);
    const QImage coarseImage = imageOf(u), fineImage = imageOf(*fineU);
    ASSERT_EQ(fineImage.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(fineImage.size(), QSize(2048, 1024));
    for (const auto& [x, y] : {std::pair{140, 100}, {10, 64}, {200, 30}}) {
        const int coarseValue = coarseImage.constScanLine(y)[x];
        EXPECT_NEAR(fineImage.constScanLine(8 * y + 4)[8 * x + 4], coarseValue, 3);
    }

    // 16-bit JPEG 2000 (pressure).
    const auto fineP =
        refineFieldFile("msl", "msl_0_000.jp2", readAll(kSample / "grib/msl/0/msl_0_000.jp2"));
    ASSERT_TRUE(fineP);
    PluviJP2ImageScope jp2;
    ASSERT_TRUE(PluviJP2ImageInitWithMemory(&jp2.image, fineP->data(), fineP->size()));
    ASSERT_TRUE(PluviJP2ImageDecode(&jp2.image));
    EXPECT_EQ(jp2.image.width, 2048u);
    EXPECT_EQ(jp2.image.height, 1024u);
    EXPECT_EQ(jp2.image.precision, 16u);

    // HVG of the cloud simulation: every chain made again, largest first, halving.
    const auto fineC = refineFieldFile("cloudsimc", "cloudsimc_0_000.hvg",
                                       readAll(kSample / "grib/cloudsimc/0/cloudsimc_0_000.hvg"));
    ASSERT_TRUE(fineC);
    const auto* bytes = reinterpret_cast<const uint8_t*>(fineC->data());
    ASSERT_TRUE(validateHVG(bytes, fineC->size()));
    HVGReader reader;
    ASSERT_TRUE(HVGReaderInit(&reader, bytes, fineC->size()));
    EXPECT_EQ(reader.entryCount, 13u);
    for (uint32_t i = 0; i < reader.entryCount; ++i) {
        HVGEntry entry;
        ASSERT_TRUE(HVGReaderGetEntry(&reader, int32_t(i), &entry));
        ASSERT_EQ(entry.subCount, 3);
        for (int32_t j = 0; j < entry.subCount; ++j) {
            const uint8_t* blob = nullptr;
            const uint32_t size = HVGReaderGetBlob(&reader, int32_t(i), j, &blob);
            EXPECT_EQ(imageOf(std::string(reinterpret_cast<const char*>(blob), size)).size(),
                      QSize(1024 >> j, 512 >> j));
        }
    }

    // GRIB edition 1 (10 m wind): 0.25 degrees, the coarse points' values kept to the
    // message's precision.
    const std::string stored = readAll(kSample / "grib/gfs_10u/10/gfs_10u_10_000.grb");
    const auto fineG = refineFieldFile("gfs_10u", "gfs_10u_10_000.grb", stored);
    ASSERT_TRUE(fineG);
    grib::GRIBRecord before, after;
    ASSERT_TRUE(grib::DecodeGRIBRecord(reinterpret_cast<const uint8_t*>(stored.data()),
                                       stored.size(), before));
    ASSERT_TRUE(grib::DecodeGRIBRecord(reinterpret_cast<const uint8_t*>(fineG->data()),
                                       fineG->size(), after));
    EXPECT_EQ(after.Ni, 1440);
    EXPECT_EQ(after.Nj, 721);
    EXPECT_DOUBLE_EQ(after.Di, 0.25);
    EXPECT_DOUBLE_EQ(after.Dj, 0.25);
    EXPECT_DOUBLE_EQ(after.La1, before.La1);
    EXPECT_DOUBLE_EQ(after.La2, before.La2);
    EXPECT_DOUBLE_EQ(after.Lo1, before.Lo1);
    EXPECT_DOUBLE_EQ(after.Lo2, 359.75);
    EXPECT_EQ(after.parameter, before.parameter);
    EXPECT_EQ(after.p1, before.p1);
    const double precision = 0.5 * std::pow(10.0, -before.decimalScale) + 1e-4;
    for (int j = 0; j < before.Nj; ++j)
        for (int i = 0; i < before.Ni; ++i)
            ASSERT_NEAR(after.values[size_t(10 * j) * 1440 + 10 * i],
                        before.values[size_t(j) * before.Ni + i], precision)
                << i << "," << j;
    // The app's reader takes it too (the bytes of the wind detail).
    GRIBMessage<uint8_t> message{};
    ASSERT_EQ(ReadGRIBMessage(fineG->data(), fineG->size(), &message, 1.0, 127.5, 0.0, 255.0), 0);
    EXPECT_EQ(message.Ni, 1440);
    std::free(message.data);
}

// The precipitation container: the type map holds types only, and both maps keep one size.
TEST(FineGridTest, PrecipitationTypeAndAmountStayTogether) {
    const auto fine = refineFieldFile("preca", "preca_0_000.hvg",
                                      readAll(kSample / "grib/preca/0/preca_0_000.hvg"));
    ASSERT_TRUE(fine);
    const auto* bytes = reinterpret_cast<const uint8_t*>(fine->data());
    HVGReader reader;
    ASSERT_TRUE(validateHVG(bytes, fine->size()));
    ASSERT_TRUE(HVGReaderInit(&reader, bytes, fine->size()));
    const uint8_t* blob = nullptr;
    uint32_t size = HVGReaderGetBlob(&reader, 0, 0, &blob);
    const QImage type = imageOf(std::string(reinterpret_cast<const char*>(blob), size));
    ASSERT_EQ(type.size(), QSize(2048, 1024));
    for (int y = 0; y < type.height(); ++y)
        for (int x = 0; x < type.width(); ++x)
            ASSERT_LE(type.constScanLine(y)[x], 2) << x << "," << y;
    size = HVGReaderGetBlob(&reader, 1, 0, &blob);
    PluviJP2ImageScope amount;
    ASSERT_TRUE(PluviJP2ImageInitWithMemory(&amount.image, blob, size));
    ASSERT_TRUE(PluviJP2ImageDecode(&amount.image));
    EXPECT_EQ(QSize(int(amount.image.width), int(amount.image.height)), type.size());
    const auto* words = reinterpret_cast<const uint16_t*>(amount.image.pixels);
    for (uint32_t i = 0; i < amount.image.width * amount.image.height; ++i)
        ASSERT_LE(words[i], 0x3F00);
}

// Broken files are not refined (the feed then serves them as stored): cut short, of another
// form than their name says, or holding a blob of no known form.
TEST(FineGridTest, BrokenFilesAreNotRefined) {
    const std::string png = readAll(kSample / "grib/t/2/t_2_000.png");
    const std::string grb = readAll(kSample / "grib/gfs_10u/10/gfs_10u_10_000.grb");
    const std::string jp2 = readAll(kSample / "grib/msl/0/msl_0_000.jp2");
    const std::string hvg = readAll(kSample / "grib/preca/0/preca_0_000.hvg");
    const std::string strange =
        text(hvgwrite::HVGWrite({{HVGCTypeCloudSimLevel, 850, {{'n', 'o', 'p', 'e'}}}}));
    const std::string rgb = store_test::png(16, 8, QImage::Format_RGB32);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"t_2_000.png", png.substr(0, png.size() / 2)},
        {"t_2_000.png", rgb},
        {"t_2_000.png", jp2},
        {"gfs_10u_10_000.grb", grb.substr(0, grb.size() - 10)},
        {"gfs_10u_10_000.grb", png},
        {"msl_0_000.jp2", jp2.substr(0, 40)},
        {"preca_0_000.hvg", hvg.substr(0, hvg.size() - 100)},
        {"cloudsimc_0_000.hvg", strange},
        {"t_2_000.txt", png},
    };
    for (const auto& c : cases) EXPECT_FALSE(refineFieldFile("t", c.name, c.bytes)) << c.name;
}

namespace {

// A data folder of the test's own holding the given files of the sample set (and a catalogue
// folder, as a stand-in's data folder has), removed at the end.
struct DataFolder {
    explicit DataFolder(const std::vector<std::string>& files) {
        static int count = 0;
        dir = fs::temp_directory_path() /
              ("nubi_standin_fine_" + std::to_string(::getpid()) + "_" + std::to_string(count++));
        fs::remove_all(dir);
        fs::create_directories(dir / "catalogue");
        for (const auto& f : files) copy(f, f);
    }
    ~DataFolder() { fs::remove_all(dir); }
    // The sample's file `from` as `to` of this folder, in place of what was there.
    void copy(const std::string& from, const std::string& to) const {
        fs::create_directories((dir / to).parent_path());
        fs::copy_file(kSample / from, dir / to, fs::copy_options::overwrite_existing);
    }
    fs::path dir;
};

// The data feed's answer for a field file, as the app asks for it.
StandinReply getField(StandinServer& server, const std::string& product, const std::string& level,
                      const std::string& file) {
    IncomingRequest request;
    request.path = "/grib/" + product + "/" +
                   server.data()
                       .stepTime(DataSet::stepHour(file).value_or(0))
                       .toString("yyyyMMdd_HHmm")
                       .toStdString() +
                   "/" + level + "/" + file;
    request.remoteAddress = "127.0.0.1";
    return server.answer(request);
}

std::string fineHeader(const StandinReply& reply) {
    for (const auto& [name, value] : reply.headers)
        if (name == "X-Standin-Fine") return value;
    return {};
}

}  // namespace

// The data feed with a folder of kept files: a field file the folder holds the finer file of
// is served from it (the folder's bytes, whatever they are); a changed file is not among them
// and is made; a file that does not decode is served as stored; a name outside the set is not
// found.
TEST(FineGridTest, TheDataFeedServesTheKeptFinerFiles) {
    DataFolder data({"grib/t/2/t_2_000.png", "grib/u/850/u_850_000.png"});
    std::ofstream(data.dir / "grib/t/2/t_2_003.png") << "not a picture";
    const fs::path kept = data.dir / "fine";
    const FineFolderReport report = makeFineFolder(data.dir, kept, 2);
    EXPECT_EQ(report.made, 2u);
    EXPECT_EQ(report.broken, std::vector<std::string>{"grib/t/2/t_2_003.png"});
    EXPECT_TRUE(report.failed.empty());

    StandinServer server(DataSet(data.dir.string(), QDateTime::currentDateTimeUtc()));
    addAllFeeds(server);
    server.setLog({});
    server.setOption("fine", kept.string());
    const std::string storedU = readAll(data.dir / "grib/u/850/u_850_000.png");
    const fs::path keptU = kept / fineFileName("u", "u_850_000.png", storedU);
    const StandinReply u = getField(server, "u", "850", "u_850_000.png");
    ASSERT_EQ(u.status, 200);
    EXPECT_EQ(fineHeader(u), "kept");
    EXPECT_EQ(u.body, readAll(keptU));
    EXPECT_EQ(u.body, refineFieldFile("u", "u_850_000.png", storedU));
    // Read from the folder at each request: nothing is made, nothing held.
    std::ofstream(keptU, std::ios::trunc) << "the kept bytes";
    EXPECT_EQ(getField(server, "u", "850", "u_850_000.png").body, "the kept bytes");

    // Another file's bytes under the name: made, and the change is seen.
    data.copy("grib/t/2/t_2_006.png", "grib/t/2/t_2_000.png");
    const StandinReply changed = getField(server, "t", "2", "t_2_000.png");
    EXPECT_EQ(fineHeader(changed), "made");
    EXPECT_EQ(changed.body,
              refineFieldFile("t", "t_2_000.png", readAll(kSample / "grib/t/2/t_2_006.png")));

    const StandinReply broken = getField(server, "t", "2", "t_2_003.png");
    EXPECT_EQ(broken.status, 200);
    EXPECT_EQ(broken.body, "not a picture");
    EXPECT_EQ(fineHeader(broken), "stored");
    EXPECT_EQ(getField(server, "t", "2", "t_2_006.png").status, 404);
}

// The data feed without kept files (or with a folder that holds none for the file): each
// stored file is made once, served refined, and made again when its bytes change.
TEST(FineGridTest, TheDataFeedMakesAFileTheFolderDoesNotHold) {
    DataFolder data({"grib/t/2/t_2_000.png"});
    for (const bool withFolder : {false, true}) {
        SCOPED_TRACE(withFolder);
        data.copy("grib/t/2/t_2_000.png", "grib/t/2/t_2_000.png");
        StandinServer server(DataSet(data.dir.string(), QDateTime::currentDateTimeUtc()));
        addAllFeeds(server);
        server.setLog({});
        if (withFolder) {
            fs::create_directories(data.dir / "empty");
            server.setOption("fine", (data.dir / "empty").string());
        }
        const StandinReply first = getField(server, "t", "2", "t_2_000.png");
        ASSERT_EQ(first.status, 200);
        EXPECT_EQ(fineHeader(first), "made");
        EXPECT_EQ(imageOf(first.body).size(), QSize(2048, 1024));
        EXPECT_EQ(getField(server, "t", "2", "t_2_000.png").body, first.body);
        data.copy("grib/t/2/t_2_003.png", "grib/t/2/t_2_000.png");
        const StandinReply changed = getField(server, "t", "2", "t_2_000.png");
        EXPECT_NE(changed.body, first.body);
        EXPECT_EQ(changed.body,
                  refineFieldFile("t", "t_2_000.png", readAll(kSample / "grib/t/2/t_2_003.png")));
    }
}

// Makers at once into one folder each end with every file complete; what stands for no file
// of the set goes, so does a stopped maker's temporary file, but not a running one's.
TEST(FineGridTest, MakersAtOnceEachEndWithCompleteFiles) {
    // In the index's order, by name.
    const std::vector<std::string> files = {"grib/gfs_10u/10/gfs_10u_10_000.grb",
                                            "grib/msl/0/msl_0_000.jp2",
                                            "grib/preca/0/preca_0_000.hvg", "grib/t/2/t_2_000.png"};
    DataFolder data(files);
    const fs::path kept = data.dir / "fine";
    fs::create_directories(kept);
    std::ofstream(kept / "0123456789abcdef0123456789abcdef.png") << "of an older sample";
    // Temporary files as the atomic writer names them: one being written now, and one a
    // maker stopped halfway left an hour ago.
    const std::string running = ".x.png.Ab12Cd";
    const std::string stopped = ".x.png.Ef34Gh";
    std::ofstream(kept / running) << "half";
    std::ofstream(kept / stopped) << "half";
    fs::last_write_time(kept / stopped, fs::file_time_type::clock::now() - std::chrono::hours(1));

    FineFolderReport reports[2];
    std::thread other([&] { reports[1] = makeFineFolder(data.dir, kept, 2); });
    reports[0] = makeFineFolder(data.dir, kept, 2);
    other.join();
    for (const auto& report : reports) {
        EXPECT_EQ(report.made, files.size());
        EXPECT_TRUE(report.failed.empty());
        EXPECT_TRUE(report.broken.empty());
    }
    std::set<std::string> expected = {kFineIndexName, running};
    std::string index;
    for (const auto& f : files) {
        const fs::path path(f);
        const std::string product = path.parent_path().parent_path().filename().string();
        const std::string name = path.filename().string();
        const std::string stored = readAll(data.dir / f);
        const std::string keptName = fineFileName(product, name, stored);
        expected.insert(keptName);
        EXPECT_EQ(readAll(kept / keptName), refineFieldFile(product, name, stored)) << f;
        index += keptName + " " + f + "\n";
    }
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(kept))
        present.insert(entry.path().filename().string());
    EXPECT_EQ(present, expected);
    EXPECT_EQ(readAll(kept / kFineIndexName), index);
}

// A stand-in started as the tests start it answers a field file of each form from the files
// the build made beside it: none is made while it answers.
TEST(FineGridTest, AFreshStandinServesEveryFormFromTheKeptFiles) {
    testsupport::StandinProcess standin;
    std::string log;
    for (int i = 0; i < 500 && (log = standin.log()).find("forecast from ") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const size_t at = log.find("forecast from ");
    ASSERT_NE(at, std::string::npos) << log;
    const QDateTime start = QDateTime::fromString(
        QString::fromStdString(log.substr(at + 14, log.find('\n', at) - at - 14)), Qt::ISODate);
    ASSERT_TRUE(start.isValid()) << log;
    const std::pair<const char*, const char*> files[] = {{"u/850", "u_850_000.png"},
                                                         {"t/2", "t_2_003.png"},
                                                         {"msl/0", "msl_0_000.jp2"},
                                                         {"preca/0", "preca_0_000.hvg"},
                                                         {"cloudsimc/0", "cloudsimc_0_000.hvg"},
                                                         {"gfs_10v/10", "gfs_10v_10_000.grb"}};
    for (const auto& [folder, file] : files) {
        SCOPED_TRACE(file);
        const std::string product(folder, std::strchr(folder, '/'));
        const std::string level(std::strchr(folder, '/') + 1);
        const int hour = DataSet::stepHour(file).value_or(0);
        const auto result = platform::httpGet(
            standin.url("/grib/" + product + "/" +
                        start.addSecs(hour * 3600).toString("yyyyMMdd_HHmm").toStdString() + "/" +
                        level + "/" + file));
        ASSERT_EQ(result.response.status, 200);
        EXPECT_EQ(result.response.header("x-standin-fine"), "kept");
        const std::string stored = readAll(kSample / "grib" / product / level / file);
        EXPECT_EQ(result.response.body, refineFieldFile(product, file, stored));
    }
    EXPECT_EQ(standin.log().find("made now"), std::string::npos) << standin.log();
}

// Requests for one file at once: it is made once, and each gets it.
TEST(FineGridTest, TheCacheMakesEachFileOnceForRequestsAtOnce) {
    FineFieldCache cache;
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    std::vector<std::optional<std::string>> got(8);
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            got[i] = cache.get("a", [&]() -> std::optional<std::string> {
                ++made;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return "made";
            });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(made.load(), 1);
    for (const auto& g : got) EXPECT_EQ(g, std::optional<std::string>("made"));
    EXPECT_EQ(cache.get("b", [] { return std::optional<std::string>(); }), std::nullopt);
    // A file that could not be made then (gone, half written, a failure) is made again later.
    EXPECT_EQ(cache.get("b", [] { return std::optional<std::string>("back"); }),
              std::optional<std::string>("back"));
    EXPECT_THROW(
        cache.get("c", []() -> std::optional<std::string> { throw std::runtime_error("x"); }),
        std::runtime_error);
    EXPECT_EQ(cache.get("c", [] { return std::optional<std::string>("c"); }),
              std::optional<std::string>("c"));
}
