// The scene manager: the saved list in the user defaults, the playlist that may stand in for
// it, and the transition of the view rectangle that the camera follows frame by frame.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "app/scenes/PluviSceneManager.h"
#include "app/scenes/SceneArchive.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/UnreadableFile.h"
#include "platform/UserDefaults.h"
#include "tests/support/QtApp.h"

using namespace app;

namespace {

constexpr float kSceneFrame = 1.0f / 30.0f;
const ViewRect kEurope{-10, 60, 40, -30};
const ViewRect kJapan{125, 45, 25, -15};

class SceneManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = makeDefaults();
    }
    std::unique_ptr<platform::UserDefaults> makeDefaults() const {
        return std::make_unique<platform::UserDefaults>(
            dir_.filePath("defaults.plist").toStdString());
    }
    // The saved list as it is stored now.
    std::vector<PluviScenePtr> storedScenes() const {
        auto list = sceneListFromArchivedData(
            defaults_->dataForKey(scenemanagerkeys::kPluviSceneManagerScenes));
        return list ? *list : std::vector<PluviScenePtr>{};
    }
    void store(const std::vector<PluviScenePtr>& scenes) {
        auto data = archivedSceneListData(scenes);
        ASSERT_TRUE(data);
        defaults_->setData(*data, scenemanagerkeys::kPluviSceneManagerScenes);
    }
    QString writeFile(const char* name, const QByteArray& bytes) const {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
};

PluviScenePtr scene(const char* title, int mask = 4) {
    return std::make_shared<PluviScene>(QString(title), mask, kEurope);
}

void expectRect(const ViewRect& actual, const ViewRect& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

}  // namespace

// --- Transition ------------------------------------------------------------------------------

// The speed eases towards 3 x (1 - progress): after the first thirtieth of a second it is
// 3 x min(5/30, 1) = 0.5 and the progress 0.5 / 30.
TEST_F(SceneManager, FirstFrameOfADirectTransition) {
    PluviSceneManager manager(*defaults_);
    manager.startSmoothViewTransitionFromViewRect(kEurope, kJapan);
    float progress = -1;
    const ViewRect rect = manager.getUpdatedViewRect(kSceneFrame, &progress, 1);
    EXPECT_FLOAT_EQ(manager.animViewRectSpeed(), 0.5f);
    EXPECT_NEAR(progress, 0.0166667f, 1e-6f);
    EXPECT_NEAR(rect.x, kEurope.x + progress * (kJapan.x - kEurope.x), 1e-4f);
    EXPECT_NEAR(rect.height, kEurope.height + progress * (kJapan.height - kEurope.height), 1e-4f);
}

// Through an intermediate rectangle the progress moves at 0.3 times the rate, and the view is
// widest, exactly the intermediate, at progress 0.5.
TEST_F(SceneManager, IntermediateIsPassedHalfWay) {
    const ViewRect wide{-40, 80, 200, -150};
    PluviSceneManager manager(*defaults_);
    manager.startSmoothViewTransitionFromViewRect(kEurope, kJapan, wide);
    float progress = 0;
    manager.getUpdatedViewRect(kSceneFrame, &progress, 1);
    EXPECT_NEAR(progress, 0.3f * 0.0166667f, 1e-6f);

    float widestProgress = 0, widest = 0;
    for (PluviSceneManager::FrameId frame = 2; frame < 400 && progress < 0.99f; ++frame) {
        const ViewRect rect = manager.getUpdatedViewRect(kSceneFrame, &progress, frame);
        if (rect.width > widest) widest = rect.width, widestProgress = progress;
    }
    EXPECT_GT(progress, 0.99f);
    // Frames near the middle are about 0.015 of progress apart.
    EXPECT_NEAR(widestProgress, 0.5f, 0.015f);
    EXPECT_NEAR(widest, wide.width, 6.0f);
    expectRect(PluviSceneManager::transitionViewRect(kEurope, wide, kJapan, 0.5f), wide, 0);
    expectRect(PluviSceneManager::transitionViewRect(kEurope, wide, kJapan, 0.0f), kEurope, 0);
    expectRect(PluviSceneManager::transitionViewRect(kEurope, wide, kJapan, 1.0f), kJapan);
}

// A source without a view (x at minus infinity, or the null rectangle) starts from the zero
// rectangle instead of filling the view with infinities.
TEST_F(SceneManager, SourceWithoutAViewStartsFromZero) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const ViewRect& source : {ViewRect{-inf, 0, 10, -10}, ViewRect::null()}) {
        PluviSceneManager manager(*defaults_);
        manager.startSmoothViewTransitionFromViewRect(source, kJapan);
        float progress = 0;
        const ViewRect rect = manager.getUpdatedViewRect(kSceneFrame, &progress, 1);
        expectRect(rect, ViewRect{progress * kJapan.x, progress * kJapan.y, progress * kJapan.width,
                                  progress * kJapan.height});
    }
}

// Across the date line the rectangle travels the short way: 20 degrees, not 340.
TEST_F(SceneManager, InterpolationCrossesTheDateLine) {
    const ViewRect east170{160, 10, 20, -20}, west170{-180, 10, 20, -20};
    struct Case {
        ViewRect from, to;
        float halfWayX;
    } cases[] = {{east170, west170, 170}, {west170, east170, -190}, {kEurope, kJapan, 57.5f}};
    for (const Case& c : cases) {
        const ViewRect half = PluviSceneManager::interpolateViewRect(c.from, c.to, 0.5f);
        EXPECT_FLOAT_EQ(half.x, c.halfWayX);
        EXPECT_FLOAT_EQ(PluviSceneManager::interpolateViewRect(c.from, c.to, 1.0f).x - c.from.x,
                        2 * (c.halfWayX - c.from.x));
    }
}

// Two globe screens step the shared transition in every frame; it advances once per frame,
// as fast as with one screen. A transition started in the middle of a frame still moves in it.
TEST_F(SceneManager, TwoStepsInOneFrameAdvanceOnce) {
    PluviSceneManager single(*defaults_), shared(*defaults_);
    single.startSmoothViewTransitionFromViewRect(kEurope, kJapan);
    shared.startSmoothViewTransitionFromViewRect(kEurope, kJapan);
    for (PluviSceneManager::FrameId frame = 1; frame <= 20; ++frame) {
        float one = 0, first = 0, second = 0;
        const ViewRect alone = single.getUpdatedViewRect(kSceneFrame, &one, frame);
        const ViewRect a = shared.getUpdatedViewRect(kSceneFrame, &first, frame);
        const ViewRect b = shared.getUpdatedViewRect(kSceneFrame * 2, &second, frame);
        EXPECT_EQ(first, one);
        EXPECT_EQ(second, one);
        EXPECT_EQ(a, alone);
        EXPECT_EQ(b, alone);
    }
    float before = 0, after = 0;
    shared.getUpdatedViewRect(kSceneFrame, &before, 21);
    shared.startSmoothViewTransitionFromViewRect(kJapan, kEurope);
    shared.getUpdatedViewRect(kSceneFrame, &after, 21);
    EXPECT_GT(after, 0.0f);
    EXPECT_LT(after, before);
}

// --- Saved list ------------------------------------------------------------------------------

// A new scene goes to the end of the list, and the whole list is stored at once: a second
// manager, and one on a fresh read of the settings file, find the same list.
TEST_F(SceneManager, ASecondManagerReadsTheSavedList) {
    PluviSceneManager first(*defaults_);
    EXPECT_TRUE(first.scenes().empty());
    first.createSceneAtViewRect(kEurope, "Europe", 0x1C90, QImage());
    auto japan = first.createSceneAtViewRect(kJapan, "Japan", 0x5, QImage());
    ASSERT_EQ(first.scenes().size(), 2u);
    EXPECT_EQ(first.scenes().back(), japan);

    PluviSceneManager second(*defaults_);
    auto fromFile = makeDefaults();
    PluviSceneManager third(*fromFile);
    for (const PluviSceneManager* manager : {&second, &third}) {
        ASSERT_EQ(manager->scenes().size(), 2u);
        EXPECT_EQ(manager->scenes()[0]->title(), QString("Europe"));
        EXPECT_TRUE(manager->scenes()[1]->isEqual(japan.get()));
    }
    auto loose = first.sceneAtViewRect(kJapan, "Loose", 1, QImage());
    EXPECT_EQ(loose->title(), QString("Loose"));
    EXPECT_EQ(first.scenes().size(), 2u);
    EXPECT_EQ(storedScenes().size(), 2u);
}

// A stored value that does not read leaves the list empty and is kept aside under a key of its
// own, in the file at once: the next save (a new scene, or going inactive) replaces nothing.
TEST_F(SceneManager, AnUnreadableStoredListIsKeptAsideAndTheListStartsEmpty) {
    const QString prefix = QString(scenemanagerkeys::kPluviSceneManagerScenes) + ".unreadable-";
    const auto keptAside = [&](const platform::UserDefaults& defaults) {
        QVariantList kept;
        const QVariantMap all = defaults.dictionaryRepresentation();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it.key().startsWith(prefix)) kept << it.value();
        return kept;
    };
    // The user is told in the window, not only on standard error.
    struct Alerts : platform::AlertPresenter {
        void showAlert(const QString& title, const QString& message, const QString&) override {
            if (title == platform::unreadableDataTitle()) messages << message;
        }
        QStringList messages;
    } alerts;
    testsupport::ensureQtApp();
    platform::AlertPresenter::discardWaitingAlerts();
    platform::AlertPresenter::setShared(&alerts);
    const QVariant cases[] = {QByteArray("bplist00 damaged"), QString("not an archive")};
    for (const QVariant& damaged : cases) {
        SCOPED_TRACE(damaged.toString().toStdString());
        alerts.messages.clear();
        QFile::remove(dir_.filePath("defaults.plist"));
        defaults_ = makeDefaults();
        defaults_->setObject(damaged, scenemanagerkeys::kPluviSceneManagerScenes);
        ASSERT_TRUE(defaults_->synchronize().ok());
        {
            PluviSceneManager manager(*defaults_);
            EXPECT_TRUE(manager.scenes().empty());
            EXPECT_EQ(keptAside(*makeDefaults()), QVariantList{damaged}) << "in the file already";
            platform::runMainLoopFor(0.05);
            ASSERT_EQ(alerts.messages.size(), 1);
            EXPECT_TRUE(alerts.messages[0].contains(prefix)) << alerts.messages[0].toStdString();
            manager.createSceneAtViewRect(kJapan, "Japan", 0x5, QImage());
            manager.setScenes({scene("Saved")});
            ASSERT_TRUE(manager.save().ok());
        }
        const auto reread = makeDefaults();
        EXPECT_EQ(keptAside(*reread), QVariantList{damaged});
        // The next start reads the new list and keeps nothing more aside.
        PluviSceneManager next(*reread);
        ASSERT_EQ(next.scenes().size(), 1u);
        EXPECT_EQ(next.scenes()[0]->title(), QString("Saved"));
        EXPECT_EQ(keptAside(*reread).size(), 1u);
    }
    platform::AlertPresenter::setShared(nullptr);
}

// A playlist replaces the saved scenes only once it has been read; one that cannot be read
// stays closed and a save keeps the saved scenes. A folder is no playlist.
TEST_F(SceneManager, PlaylistOnlyOnceRead) {
    store({scene("Saved one"), scene("Saved two")});
    auto playlist = archivedSceneListData({scene("Played")});
    ASSERT_TRUE(playlist);
    const QString good = writeFile("good.playlist", *playlist);
    const QString damaged = writeFile("damaged.playlist", "not a list");
    struct Case {
        QString url;
        bool opened, loaded;
        const char* firstTitle;
    } cases[] = {
        {QUrl::fromLocalFile(good).toString(), true, true, "Played"},
        {good, true, true, "Played"},
        {QUrl::fromLocalFile(dir_.filePath("missing.playlist")).toString(), true, false,
         "Saved one"},
        {QUrl::fromLocalFile(damaged).toString(), true, false, "Saved one"},
        {QUrl::fromLocalFile(dir_.path()).toString(), false, false, "Saved one"},
        {"https://example.org/list", false, false, "Saved one"},
    };
    for (const Case& c : cases) {
        defaults_->setString(c.url, scenemanagerkeys::kLatestPlaylistURL);
        PluviSceneManager manager(*defaults_);
        ASSERT_EQ(manager.currentPlaylist() != nullptr, c.opened) << c.url.toStdString();
        if (manager.currentPlaylist()) {
            EXPECT_EQ(manager.currentPlaylist()->documentState() ==
                          HVUIPlaylistDocument::DocumentState::Normal,
                      c.loaded)
                << c.url.toStdString();
        }
        ASSERT_FALSE(manager.scenes().empty()) << c.url.toStdString();
        EXPECT_EQ(manager.scenes()[0]->title(), QString(c.firstTitle)) << c.url.toStdString();
        if (!c.loaded) {
            ASSERT_TRUE(manager.save().ok());
            EXPECT_EQ(storedScenes().size(), 2u) << c.url.toStdString();
        }
    }
}
