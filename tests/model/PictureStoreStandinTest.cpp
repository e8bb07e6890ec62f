// The map-picture store end to end against the stand-in service: its picture feed becomes
// rows of the local database, the lists read them back, and every picture is downloaded into
// the picture folder and served from there; provoked faults lose nothing already stored.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "ModelTestSupport.h"
#include "model/HVImageDownload.h"
#include "model/ImageDescriptor.h"
#include "model/ImageList.h"
#include "model/PictureParser.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"

using model::ImageDescriptor;
using model::ImageList;

namespace {

namespace fs = std::filesystem;

// Counts both outcomes, so that a wait on their sum ends whether a download succeeds or fails.
struct Ends : model::HVImageDelegate {
    int finished = 0, failed = 0;
    void connectionDidFinishLoading(model::HVImageDownload&) override { ++finished; }
    void connectionDidFail(const platform::Error&) override { ++failed; }
};

struct PictureStandinTest : modeltest::TemporaryHome {
    void SetUp() override {
        TemporaryHome::SetUp();
        testsupport::ensureQtApp();
        fs::create_directories(path("Caches"));
        // The copy must be in place before the open: sqlite3_open would otherwise create an empty
        // database without the tables the lists query.
        fs::copy_file(modeltest::seedPath(), path("Caches/pictures.sqlite"));
        ASSERT_EQ(sqlite3_open(path("Caches/pictures.sqlite").c_str(), &db), SQLITE_OK);
        standin = std::make_unique<testsupport::StandinProcess>();
    }
    // The two model classes keep prepared statements in static state that outlives a test, so they
    // are finalized before the connection they belong to is closed.
    void TearDown() override {
        standin.reset();
        ImageList::finalizeStatements();
        ImageDescriptor::finalizeStatements();
        sqlite3_close_v2(db);
        TemporaryHome::TearDown();
    }
    std::string fetch(const std::string& target) {
        return platform::httpGet(standin->url(target)).response.body;
    }
    // Loads every picture of the list and waits for the downloads to end.
    bool loadAll(const ImageList& list) {
        // The counters run on over the whole test, so the wait is measured from their value at
        // entry.
        const int before = ends->finished + ends->failed;
        int started = 0;
        for (const auto& image : list.images()) {
            image->setDelegate(ends);
            // A null image means that the picture is not on disk and that this very call has
            // started its download. Pictures already on disk start nothing here and must not be
            // waited for.
            if (image->imageFromDisk().isNull()) ++started;
        }
        return platform::runMainLoopUntil(
            [&] { return ends->finished + ends->failed >= before + started; }, 15);
    }

    sqlite3* db = nullptr;
    std::unique_ptr<testsupport::StandinProcess> standin;
    std::shared_ptr<Ends> ends = std::make_shared<Ends>();
};

TEST_F(PictureStandinTest, TheFeedIsStoredListedDownloadedAndServedFromDisk) {
    model::PictureParser parser(*defaults);
    const auto result = parser.checkPicturesWithData(fetch("/pictures/mapfeed.xml"), 49);
    ASSERT_TRUE(result.imageList);
    // The feed's 15 pictures are those of the five kinds below: 4 + 4 + 2 + 2 + 3.
    ASSERT_EQ(result.imageList->images().size(), 15u);
    for (const auto& image : result.imageList->images()) EXPECT_TRUE(image->dtg().isValid());
    ASSERT_TRUE(result.imageList->writeToDB(db));

    struct Case {
        const char* kind;
        size_t pictures;
    };
    for (const Case c : {Case{"radar", 4}, Case{"progradar", 4}, Case{"precradar", 2},
                         Case{"progprecradar", 2}, Case{"satellit", 3}}) {
        const auto list = ImageList::initWithCountryId(49, c.kind, db, *defaults);
        ASSERT_EQ(list->images().size(), c.pictures) << c.kind;
        ASSERT_TRUE(loadAll(*list)) << c.kind;
        for (const auto& image : list->images()) {
            // Asking a second time now reads the downloaded file. If it started another download,
            // the image would be null and have no size.
            EXPECT_EQ(image->imageFromDisk().size(), QSize(160, 120))
                << image->description().toStdString();
            EXPECT_TRUE(fs::exists(path("Caches/player/" + image->area().toStdString() + "/" +
                                        c.kind + "/" + image->name().toStdString())));
        }
    }
    // The total over the five kinds: each picture ended once, and reading it back from disk added
    // no further end.
    EXPECT_EQ(ends->finished, 15);
    EXPECT_EQ(ends->failed, 0);
    // The stand-in serves pictures of its kinds only, and nothing outside their folders.
    for (const char* target : {"/pictures/radar/..%2F..%2Fcatalogue%2FgetParameters.xml",
                               "/pictures/other/radar_de_0.png", "/pictures/radar/nothing.png",
                               "/pictures/radar/progradar_de_0.png"})
        EXPECT_EQ(platform::httpGet(standin->url(target)).response.status, 404) << target;
    // The satellite pictures of Germany are those of its area.
    EXPECT_EQ(ImageList::initWithArea("eu", "satellit", db, *defaults)->images().size(), 3u);
    EXPECT_EQ(ImageList::initWithLongitude(13.4, 52.5, "satellit", db, *defaults)->area(),
              QStringLiteral("eu"));
}

// Stores a good feed and its radar pictures first, then provokes faults and compares with that
// state.
TEST_F(PictureStandinTest, FaultsOfTheServiceLoseNothingStored) {
    model::PictureParser parser(*defaults);
    const auto good = parser.checkPicturesWithData(fetch("/pictures/mapfeed.xml"), 49);
    // The list is tested before it is used, because a feed that cannot be read leaves it null.
    ASSERT_TRUE(good.imageList && good.imageList->writeToDB(db));
    const auto list = ImageList::initWithCountryId(49, "radar", db, *defaults);
    ASSERT_TRUE(loadAll(*list));
    const auto first = list->images().front();
    const std::string file = *first->filePath();
    // The size of the good download is kept to recognise a whole file at the end.
    const auto size = fs::file_size(file);

    // A broken feed gives no list; the rows stay.
    ASSERT_EQ(standin->setFault("/pictures/mapfeed.xml", "malformed", 1), 200);
    model::PictureParser again(*defaults);
    EXPECT_FALSE(again.checkPicturesWithData(fetch("/pictures/mapfeed.xml"), 49).imageList);
    // Still the four radar rows of the good feed: the parser only builds a list, and the database
    // changes when a list is written.
    EXPECT_EQ(ImageList::initWithCountryId(49, "radar", db, *defaults)->images().size(), 4u);

    // Failing and cut-off pictures are not stored, and the earlier file stays.
    for (const char* kind : {"500", "cut", "malformed"}) {
        ASSERT_EQ(standin->setFault("/pictures/radar/", kind, 1), 200);
        auto download = model::HVImageDownload::initWithImageDescriptor(first, ends);
        // The file of the good download is removed before the start, so a file found after the
        // failure could only have been written from the faulty answer.
        fs::remove(file);
        // Taken anew for each kind, since the counter already holds the failures of the kinds
        // before.
        const int failedBefore = ends->failed;
        download->start();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return ends->failed > failedBefore; }, 15))
            << kind;
        EXPECT_FALSE(fs::exists(file)) << kind;
    }
    // And the next answer brings it back whole.
    auto download = model::HVImageDownload::initWithImageDescriptor(first, ends);
    // No fault is cleared before this download, so its success also shows that the last one was
    // used up by a single answer.
    const int finishedBefore = ends->finished;
    download->start();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return ends->finished > finishedBefore; }, 15));
    EXPECT_EQ(fs::file_size(file), size);
}

}  // namespace
