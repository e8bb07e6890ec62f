// The rate-this-app prompt with a fake clock and use count: when it asks, what each answer
// does, that the answers outlive a restart, and that the launch never asks on a launch that
// shows what's new.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"

namespace {

using app::RatePrompt;
using Answer = app::RatePrompt::Answer;

class RatePromptRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        restart();
    }
    // The app anew: the defaults read back from their file, a prompt of its own.
    void restart() {
        prompt_.reset();
        defaults_ = std::make_unique<platform::UserDefaults>(path());
        prompt_ = std::make_unique<RatePrompt>(*defaults_, [this] { return now_; });
        RatePrompt::Settings settings;
        settings.storeURL = RatePrompt::storePageURL("http://store.test:8080/", "1234");
        prompt_->configure(settings);
        prompt_->setPresenter([this](std::function<void(Answer)> answer) {
            asked_.push_back(std::move(answer));
        });
        prompt_->setStoreOpener([this](const QUrl& url) { opened_.push_back(url); });
    }
    std::string path() const { return dir_.filePath("nubiglobe.plist").toStdString(); }
    // Uses the app `count` times, a launch each, and answers whether it asked.
    bool use(int count = 1) {
        const size_t before = asked_.size();
        for (int i = 0; i < count; ++i) prompt_->appLaunched(true);
        return asked_.size() > before;
    }
    // Answers the open question.
    void reply(Answer answer) {
        ASSERT_FALSE(asked_.empty());
        auto give = std::move(asked_.back());
        asked_.clear();
        give(answer);
    }

    QTemporaryDir dir_;
    QDateTime now_ = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<RatePrompt> prompt_;
    std::vector<std::function<void(Answer)>> asked_;
    std::vector<QUrl> opened_;
};

// Five days after the first use and at the fifteenth use, whichever comes last.
TEST_F(RatePromptRules, AsksAfterFiveDaysAndFifteenUses) {
    struct Case {
        qint64 secondsLater;  // after the first use
        int uses;             // in all, the last one at that time
        bool asks;
    } cases[] = {
        {5 * 86400, 15, true},     {5 * 86400 - 1, 15, false}, {5 * 86400, 14, false},
        {40 * 86400, 14, false},   {40 * 86400, 15, true},     {3600, 100, false},
        {5 * 86400 + 60, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondsLater << " s, " << c.uses << " uses");
        defaults_->removeObjectForKey(RatePrompt::kFirstUseDateKey);
        defaults_->removeObjectForKey(RatePrompt::kUseCountKey);
        asked_.clear();
        const QDateTime start = now_;
        EXPECT_FALSE(use(c.uses - 1));
        now_ = start.addSecs(c.secondsLater);
        EXPECT_EQ(use(), c.asks);
        EXPECT_EQ(defaults_->integerForKey(RatePrompt::kUseCountKey), c.uses);
        now_ = start;
        if (!asked_.empty()) reply(Answer::RemindLater);
        defaults_->removeObjectForKey(RatePrompt::kReminderRequestDateKey);
    }
}

// A use count the app never writes, read from its file at the start (a damaged or hand-edited
// file): one at the integers' end stays there, where one more would wrap it far below zero and
// the question would never come; one below zero counts on from zero.
TEST_F(RatePromptRules, AStoredCountTheAppNeverWritesCountsOnWithinTheIntegers) {
    constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 stored, counted;
        bool asks;
    } cases[] = {
        {kLargest, kLargest, true},
        {kLargest - 1, kLargest, true},
        {-5'000'000'000'000'000'000, 1, false},
        {14, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        asked_.clear();
        defaults_->removeObjectForKey(RatePrompt::kReminderRequestDateKey);
        defaults_->setDate(now_.addDays(-6), RatePrompt::kFirstUseDateKey);
        defaults_->setInteger(c.stored, RatePrompt::kUseCountKey);
        ASSERT_TRUE(defaults_->synchronize());
        restart();
        EXPECT_EQ(use(), c.asks);
        EXPECT_EQ(defaults_->integerForKey(RatePrompt::kUseCountKey), c.counted);
    }
}

// One question at a time: uses while it waits for its answer count, but ask nothing more.
// A return to the foreground asks as a launch does; a launch that may not ask does not.
TEST_F(RatePromptRules, AsksOnceWhileWaitingAndOnlyWhenAllowed) {
    use(14);
    now_ = now_.addDays(6);
    EXPECT_FALSE(prompt_->appLaunched(false));
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(prompt_->appEnteredForeground(true));
    EXPECT_TRUE(prompt_->isAsking());
    EXPECT_FALSE(prompt_->appEnteredForeground(true));
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_EQ(defaults_->integerForKey(RatePrompt::kUseCountKey), 17);
    EXPECT_EQ(prompt_->promptsOffered(), 1);
}

// Each answer, and what the app does after a restart: "Rate" opens the store page and never
// asks again, "remind me later" asks again a day later, "no thanks" never asks again.
TEST_F(RatePromptRules, EachAnswerHoldsAcrossARestart) {
    struct Case {
        Answer answer;
        bool opensStore;
        bool asksAfter23Hours, asksAfterADay, asksAfterAYear;
    } cases[] = {
        {Answer::Rate, true, false, false, false},
        {Answer::RemindLater, false, false, true, true},
        {Answer::Decline, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        restart();
        for (const char* key : {RatePrompt::kFirstUseDateKey, RatePrompt::kUseCountKey,
                                RatePrompt::kReminderRequestDateKey, RatePrompt::kDeclinedKey,
                                RatePrompt::kRatedKey})
            defaults_->removeObjectForKey(key);
        opened_.clear();
        asked_.clear();
        const QDateTime start = now_;
        use(14);
        now_ = start.addDays(5);
        ASSERT_TRUE(use());
        reply(c.answer);
        EXPECT_FALSE(prompt_->isAsking());
        if (c.opensStore) {
            ASSERT_EQ(opened_.size(), 1u);
            EXPECT_EQ(opened_[0], QUrl("http://store.test:8080/app/nubiglobe/id1234"));
        } else {
            EXPECT_TRUE(opened_.empty());
        }
        // Killed without a save of its own: the answer is in the file already.
        restart();
        const QDateTime answered = now_;
        now_ = answered.addSecs(23 * 3600);
        EXPECT_EQ(use(), c.asksAfter23Hours);
        now_ = answered.addSecs(86400);
        EXPECT_EQ(use(), c.asksAfterADay);
        if (!asked_.empty()) reply(Answer::RemindLater);
        now_ = answered.addDays(365);
        EXPECT_EQ(use(), c.asksAfterAYear);
        now_ = start;
    }
}

// The store page's address from its setting: the site (with or without a slash), the id.
TEST(RatePromptStorePage, AddressFromTheSetting) {
    EXPECT_EQ(RatePrompt::storePageURL("http://127.0.0.1:4000", "987"),
              QUrl("http://127.0.0.1:4000/app/nubiglobe/id987"));
    EXPECT_EQ(RatePrompt::storePageURL(" https://apps.example/ ", "5"),
              QUrl("https://apps.example/app/nubiglobe/id5"));
    EXPECT_EQ(RatePrompt::storePageURL("https://apps.example", "1/../x"),
              QUrl("https://apps.example/app/nubiglobe/id1%2F..%2Fx"));
    for (const char* bad : {"", "apps.example", "ftp://apps.example", "javascript:alert(1)"})
        EXPECT_FALSE(RatePrompt::storePageURL(bad, "1").isValid()) << bad;
    qputenv(app::kAppStoreURLEnvironment, "http://store.test:1");
    qputenv(app::kAppStoreIDEnvironment, "42");
    EXPECT_EQ(RatePrompt::storePageURLFromSettings(), QUrl("http://store.test:1/app/nubiglobe/id42"));
    qunsetenv(app::kAppStoreURLEnvironment);
    qunsetenv(app::kAppStoreIDEnvironment);
}

// The launch asks the user when the days and uses are there, but not on a launch that shows
// what's new; the delegate's question goes to its presenter.
class FixedVersionState : public app::AppState {
public:
    QString version() const override { return "12"; }
    QVariantList favorites() const override { return {}; }
    std::shared_ptr<model::LocationResult> cityObject() const override { return nullptr; }
    void cleanFavorites(std::function<void()> completion) override { completion(); }
    std::string writablePath() const override { return {}; }
    void cleanupDatabase() override {}
    void cleanupFileSystem() override {}
};

TEST(RatePromptLaunch, NotOnALaunchThatShowsWhatsNew) {
    apptest::widgetsApp();
    QTemporaryDir dir;
    for (const bool whatsNew : {true, false}) {
        SCOPED_TRACE(whatsNew);
        platform::UserDefaults defaults(dir.filePath(whatsNew ? "a.plist" : "b.plist").toStdString());
        const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
        defaults.setDate(now.addDays(-10), RatePrompt::kFirstUseDateKey);
        defaults.setInteger(30, RatePrompt::kUseCountKey);
        if (!whatsNew) defaults.setString("12", app::kCurrentVersionKey);
        platform::NotificationCenter center;
        int asked = 0;
        app::NubiglobeAppDelegate::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.now = [now] { return now; };
        env.prepareLocationForBackground = [] {};
        env.whatsNewDelayMs = 100000;
        env.presentRatePrompt = [&asked](std::function<void(Answer)>) { ++asked; };
        app::NubiglobeAppDelegate delegate(std::move(env));
        delegate.applicationDidFinishLaunchingWithOptions(
            [] { return std::make_shared<FixedVersionState>(); });
        EXPECT_EQ(asked, whatsNew ? 0 : 1);
        // Back from the background: a what's-new launch does not stop that one.
        delegate.applicationWillEnterForeground();
        EXPECT_EQ(asked, 1);
    }
}

}  // namespace
