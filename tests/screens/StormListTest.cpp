// The storm list: its rows for the reader's storms at the list's date, the row of no storms,
// taps that turn the globe, the popover's height by idiom, dates that fill the rows again,
// and the storyboard's list.
#include <gtest/gtest.h>

#include <QLocale>

#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "model/DataStore.h"
#include "platform/Paths.h"
#include "screens/ScreenRegistration.h"
#include "screens/storms/NGStormListViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/StormTestSupport.h"

namespace screens {
// Row texts in failure messages.
void PrintTo(const StormListModel::RowTexts& t, std::ostream* os) {
    *os << '{' << t.name.toStdString() << " | " << t.description.toStdString() << " | "
        << t.metrics.toStdString() << '}';
}
}  // namespace screens

namespace {

using app::HVStorm;
using app::HVStormReader;
using screens::NGStormListViewController;
using screens::StormListModel;
using namespace stormtest;

// A forecast sample with everything the list shows.
std::string fullSample(const QDateTime& t, const std::string& stage, int category, double wind,
                       double gust, double speed) {
    return sampleXml("fcst_hour", "<lon>-50</lon><lat>20</lat><stormtype>" + stage +
                                      "</stormtype><category>" + std::to_string(category) +
                                      "</category><maxwind>" + std::to_string(wind) +
                                      "</maxwind><gust>" + std::to_string(gust) + "</gust><tcspd>" +
                                      std::to_string(speed) + "</tcspd><validtime>" + timeText(t) +
                                      "</validtime>");
}

// Records the storms the list asks the globe to focus.
struct Events : app::StormEventDelegate {
    void focusStorm(const HVStorm& storm, QWidget* evadeView) override {
        focused.push_back(storm.name());
        views.push_back(evadeView);
    }
    std::vector<QString> focused;
    std::vector<QWidget*> views;
};

class StormList : public ::testing::Test {
protected:
    void SetUp() override {
        screenstest::widgetsApp();
        platform::paths::setResourcesDirectory(NUBI_SOURCE_DIR "/resources");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        reader_->setEvents(events_);
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        platform::paths::setResourcesDirectory("");
    }

    // Reads storms (name, basin) whose one forecast sample lies an hour from now: hurricanes
    // of category 3 with 30 kt of wind, 40 kt of gust and 7 kt of motion.
    void read(const std::vector<std::pair<std::string, std::string>>& storms) {
        const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(3600);
        std::string xml;
        for (const auto& [name, basin] : storms)
            xml += stormXml(name, fullSample(soon, "HU", 3, 30, 40, 7), "", basin);
        ASSERT_TRUE(reader_->readStormData(feedXml(xml), QDateTime::currentDateTimeUtc()).ok());
        ASSERT_EQ(reader_->storms().size(), storms.size());
    }
    std::unique_ptr<NGStormListViewController> list(std::optional<bool> isPhone = false) {
        NGStormListViewController::Environment environment;
        environment.strings = screenstest::appStrings();
        environment.defaults = defaults_.defaults.get();
        environment.isPhone = isPhone;
        auto list = std::make_unique<NGStormListViewController>(std::move(environment));
        list->setStormReader(reader_);
        return list;
    }
    void setWindUnit(int unit) {
        defaults_->setObject(unit, QString::fromLatin1(model::defaultskeys::kWind));
    }
    static StormListModel::RowTexts texts(const NGStormListViewController& list, int row) {
        const screens::StormListCell* cell = list.cellForRow(row);
        return {cell->nameLabel()->text(), cell->descriptionLabel()->text(),
                cell->metricsLabel()->text()};
    }

    screenstest::TempDefaults defaults_;
    std::shared_ptr<HVStormReader> reader_ = std::make_shared<HVStormReader>();
    std::shared_ptr<Events> events_ = std::make_shared<Events>();
};

TEST_F(StormList, WithoutStormsOneRowSaysSo) {
    for (bool read : {false, true}) {
        SCOPED_TRACE(read);
        if (read) {
            ASSERT_TRUE(reader_->readStormData(feedXml(""), QDateTime()).ok());
        }
        auto l = list();
        l->loadViewIfNeeded();
        ASSERT_EQ(l->numberOfRows(), 1);
        EXPECT_EQ(l->tableView()->count(), 1);
        EXPECT_EQ(texts(*l, 0), (StormListModel::RowTexts{
                                    "", "", "There are currently no tropical storms on rampage."}));
        l->didSelectRow(0);
        EXPECT_TRUE(events_->focused.empty());
    }
}

TEST_F(StormList, RowsNameTheStormsWithTheirKindAndSpeeds) {
    read({{"Ana", "EP"}, {"Bob", "WP"}, {"Cyd", "SH"}, {"Dee", ""}});
    setWindUnit(1);  // knots
    auto l = list();
    l->loadViewIfNeeded();
    ASSERT_EQ(l->numberOfRows(), 4);
    const QString metrics = "Wind: 30 kn\nGust: 40 kn\nSpeed: 7 kn";
    EXPECT_EQ(texts(*l, 0), (StormListModel::RowTexts{"Ana", "Category 3 Hurricane", metrics}));
    EXPECT_EQ(texts(*l, 1), (StormListModel::RowTexts{"Bob", "Category 3 Typhoon", metrics}));
    EXPECT_EQ(texts(*l, 2), (StormListModel::RowTexts{"Cyd", "Category 3 Cyclone", metrics}));
    EXPECT_EQ(texts(*l, 3), (StormListModel::RowTexts{"Dee", "Category 3 Hurricane", metrics}));
}

// Beaufort measures no motion: the storm's speed is in km/h where the locale is metric, in
// mph where it is not.
TEST_F(StormList, BeaufortMotionFollowsTheLocale) {
    read({{"Ana", "AL"}});
    setWindUnit(0);
    const std::pair<QLocale, QString> cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "Wind: 7 Bft\nGust: 8 Bft\nSpeed: 13 km/h"},
        {QLocale(QLocale::English, QLocale::UnitedStates),
         "Wind: 7 Bft\nGust: 8 Bft\nSpeed: 8 mph"},
    };
    for (const auto& [locale, metrics] : cases) {
        screenstest::ScopedDefaultLocale scoped(locale);
        auto l = list();
        l->loadViewIfNeeded();
        EXPECT_EQ(l->cellForRow(0)->metricsLabel()->text(), metrics) << locale.name().toStdString();
    }
}

// The popover shows up to three rows on a tablet and two on a phone; with more rows the last
// one shown is cut in half, so that the user sees that the list scrolls.
TEST_F(StormList, ThePopoverShowsTheFirstRows) {
    EXPECT_EQ(StormListModel::popoverHeight({80, 80, 80, 80}, false), 80 * 2.5 - 1);
    EXPECT_EQ(StormListModel::popoverHeight({80, 80, 80, 80}, true), 80 * 1.5 - 1);
    EXPECT_EQ(StormListModel::popoverHeight({80, 80, 80}, false), 80 * 3 - 1);
    EXPECT_EQ(StormListModel::popoverHeight({80, 80}, true), 80 * 2 - 1);
    EXPECT_EQ(StormListModel::popoverHeight({60}, false), 60 - 1);

    read({{"Ana", "AL"}, {"Bob", "WP"}, {"Cyd", "SH"}, {"Dee", ""}});
    auto tablet = list(false);
    const QSize size = tablet->preferredContentSize();
    const int h = tablet->cellForRow(0)->height();
    ASSERT_GT(h, 40);
    EXPECT_EQ(size, QSize(screens::StormListCell::kWidth, int(std::lround(h * 2.5 - 1))));
    EXPECT_EQ(tablet->sizeHint(), size);
    EXPECT_EQ(list(true)->preferredContentSize().height(), int(std::lround(h * 1.5 - 1)));
}

// Without a given idiom the list takes that of the root screen it lies in.
TEST_F(StormList, TheIdiomOfTheRootScreen) {
    read({{"Ana", "AL"}, {"Bob", "WP"}, {"Cyd", "SH"}});
    for (const app::DeviceIdiom idiom : {app::DeviceIdiom::Phone, app::DeviceIdiom::Tablet}) {
        app::DeviceTraits traits(idiom);
        app::NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.defaults.get();
        environment.traits = &traits;
        app::NubiglobeViewController root(std::move(environment));
        auto l = list(std::nullopt);
        l->setParent(&root);
        // Three rows: all of them on a tablet, one and a half on a phone.
        const double rows = idiom == app::DeviceIdiom::Phone ? 1.5 : 3;
        const int height = l->preferredContentSize().height();
        EXPECT_EQ(height, int(std::lround(rows * l->cellForRow(0)->height() - 1)))
            << (idiom == app::DeviceIdiom::Phone ? "phone" : "tablet");
        l->setParent(nullptr);
    }
}

// A tap on a storm's row turns the globe to that storm, clear of the list itself.
TEST_F(StormList, ATapFocusesTheStorm) {
    read({{"Ana", "AL"}, {"Bob", "WP"}});
    auto l = list();
    l->loadViewIfNeeded();
    l->didSelectRow(1);
    l->didSelectRow(2);  // past the storms
    EXPECT_EQ(events_->focused, std::vector<QString>{"Bob"});
    EXPECT_EQ(events_->views, std::vector<QWidget*>{l.get()});

    // With the globe gone nothing is told.
    events_.reset();
    l->didSelectRow(0);
}

// A different date fills the rows again with the storm at that date; the same date does not.
TEST_F(StormList, OnlyADifferentDateFillsTheRowsAgain) {
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(3600);
    const std::string forecast =
        fullSample(t0, "TS", 0, 40, 50, 10) + fullSample(t0.addSecs(6 * 3600), "HU", 2, 80, 90, 10);
    ASSERT_TRUE(reader_
                    ->readStormData(feedXml(stormXml("Ana", forecast, "", "EP")),
                                    QDateTime::currentDateTimeUtc())
                    .ok());
    auto l = list();
    setWindUnit(1);
    l->loadViewIfNeeded();
    const int loaded = l->reloadCount();
    EXPECT_EQ(l->cellForRow(0)->descriptionLabel()->text(), "Tropical Storm");

    l->setDateTime(t0.addSecs(5 * 3600));
    EXPECT_EQ(l->reloadCount(), loaded + 1);
    EXPECT_EQ(l->dateTime(), t0.addSecs(5 * 3600));
    EXPECT_EQ(l->cellForRow(0)->descriptionLabel()->text(), "Category 2 Hurricane");
    EXPECT_TRUE(l->cellForRow(0)->metricsLabel()->text().startsWith("Wind: 73 kn"));
    l->setDateTime(t0.addSecs(5 * 3600));
    EXPECT_EQ(l->reloadCount(), loaded + 1);

    // Before loading a date is only kept; loading takes now.
    auto fresh = list();
    fresh->setDateTime(t0);
    EXPECT_EQ(fresh->reloadCount(), 0);
}

// The storyboard makes the list under its identifier, as the app knows it.
TEST_F(StormList, TheStoryboardMakesIt) {
    app::Storyboard storyboard;
    screens::registerScreens(storyboard);
    auto made = storyboard.instantiateViewControllerWithIdentifier(app::kStormListViewController);
    auto* screen = dynamic_cast<app::StormListScreen*>(made.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->identifier(), app::kStormListViewController);
    screen->setStormReader(reader_);
    EXPECT_EQ(screen->stormReader(), reader_);
}

}  // namespace
