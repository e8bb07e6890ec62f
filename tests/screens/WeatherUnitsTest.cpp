// The units screen: what each row shows, the picker's entries and the entry selected when it
// opens, the stored index of a picked entry and its coalesced announcement, and the picker's
// popover on a tablet and its slide over a dimmed screen on a phone.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QToolButton>

#include "model/DataStore.h"
#include "screens/settings/SettingsDVCWeatherUnits.h"
#include "screens/settings/WeatherUnitsModel.h"
#include "services/WeatherRecords.h"
#include "tests/screens/SettingsTestSupport.h"

using screens::SettingsDVCWeatherUnits;
using screens::WeatherUnitsModel;
namespace units = model::defaultskeys;

namespace {

struct WeatherUnits : ::testing::Test {
    screenstest::ScopedDefaultLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    screenstest::TempDefaults defaults;
    platform::NotificationCenter center;
    platform::NotificationQueue queue{center};
    std::vector<const void*> posted;  // the senders of the notifications observers got
    platform::ObserverToken observer =
        center.addObserver(services::kHVUserDefaultsDidChangeNotification, nullptr,
                           [this](const platform::Notification& n) { posted.push_back(n.object); });

    WeatherUnits() { screenstest::widgetsApp(); }

    std::unique_ptr<SettingsDVCWeatherUnits> screen(bool isPhone) {
        SettingsDVCWeatherUnits::Environment environment;
        environment.defaults = defaults.defaults.get();
        environment.queue = &queue;
        environment.strings = screenstest::appStrings();
        environment.isPhone = isPhone;
        auto units = std::make_unique<SettingsDVCWeatherUnits>(std::move(environment));
        units->resize(isPhone ? 320 : 540, isPhone ? 480 : 620);
        return units;
    }
    static void press(SettingsDVCWeatherUnits& units, int row) {
        units.tableView()->cellForRowAtIndexPath({0, row})->click();
    }
    // The user moves the picker to the entry.
    static void pick(SettingsDVCWeatherUnits& units, int entry) {
        units.pickController()->pickerView()->setCurrentRow(entry);
    }
    static QStringList entries(SettingsDVCWeatherUnits& units) {
        QStringList shown;
        QListWidget* list = units.pickController()->pickerView();
        for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
        return shown;
    }
    // The event loop's next turn, when the queue posts.
    static void nextTurn() { QCoreApplication::processEvents(); }
};

TEST_F(WeatherUnits, RowsShowTheStoredUnitsAndPickersOfferThemInStoredOrder) {
    defaults->setInteger(1, units::kTemperature);
    defaults->setInteger(2, units::kWind);
    defaults->setInteger(1, units::kPressure);
    defaults->setInteger(1, units::kPrecipitation);
    defaults->setInteger(1, units::kAltitude);
    auto units = screen(false);
    const struct {
        const char* caption;
        const char* detail;
        QStringList entries;
        int selected;
    } rows[] = {
        {"Temperature", "°F", {"°C", "°F"}, 1},
        {"Wind", "km/h", {"Beaufort", "Knots", "km/h", "m/s", "mph"}, 2},
        {"Pressure", "inHg", {"hPa", "inHg", "Torr"}, 1},
        {"Precipitation", "in", {"mm", "inch"}, 1},
        {"Altitude", "ft", {"m", "ft"}, 1},
    };
    screens::SettingsTableView& table = *units->tableView();
    ASSERT_EQ(table.numberOfSections(), 1);
    ASSERT_EQ(table.numberOfRowsInSection(0), 5);
    EXPECT_EQ(table.headerForSection(0)->text(), "Weather Units");
    EXPECT_EQ(table.headerForSection(0)->height(), 40);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(table.cellForRowAtIndexPath({0, row})->text(), rows[row].caption);
        EXPECT_EQ(table.cellForRowAtIndexPath({0, row})->detailText(), rows[row].detail);
        press(*units, row);
        EXPECT_EQ(entries(*units), rows[row].entries);
        EXPECT_EQ(units->pickController()->pickerTitle()->text(), rows[row].caption);
        EXPECT_EQ(units->pickController()->selectedRow(), rows[row].selected) << row;
        EXPECT_EQ(table.indexPathForSelectedRow(), std::nullopt);
    }
    // Opening pickers stores and announces nothing.
    nextTurn();
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(defaults->integerForKey(units::kWind), 2);
}

TEST_F(WeatherUnits, MphStoresFourAndIsAnnouncedOnce) {
    auto units = screen(false);
    press(*units, 1);
    pick(*units, 4);
    EXPECT_EQ(defaults->integerIfPresent(units::kWind), 4);
    EXPECT_EQ(units->tableView()->cellForRowAtIndexPath({0, 1})->detailText(), "mph");
    EXPECT_TRUE(posted.empty());  // not before the event loop's next turn
    nextTurn();
    EXPECT_EQ(posted, std::vector<const void*>{units.get()});
}

TEST_F(WeatherUnits, ThreeQuickChangesAreStoredEachAndAnnouncedOnce) {
    auto units = screen(false);
    press(*units, 2);
    for (int entry : {1, 2, 0}) {
        pick(*units, entry);
        EXPECT_EQ(defaults->integerForKey(units::kPressure), entry);
    }
    nextTurn();
    EXPECT_EQ(posted.size(), 1u);
    pick(*units, 2);
    nextTurn();
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(WeatherUnits, StoredTorrOpensThePressurePickerAtTorr) {
    defaults->setInteger(2, units::kPressure);
    auto units = screen(false);
    press(*units, 2);
    EXPECT_EQ(units->pickController()->selectedRow(), 2);
    EXPECT_EQ(units->pickController()->pickerView()->currentItem()->text(), "Torr");
}

// Kelvin, which other screens understand, is named on its row; the picker, which offers only
// Celsius and Fahrenheit, opens with neither selected, and storing follows the user's pick.
TEST_F(WeatherUnits, AStoredKelvinIsNamedAndSelectsNoEntry) {
    defaults->setInteger(2, units::kTemperature);
    auto units = screen(false);
    EXPECT_EQ(units->tableView()->cellForRowAtIndexPath({0, 0})->detailText(), "K");
    press(*units, 0);
    EXPECT_EQ(units->pickController()->selectedRow(), std::nullopt);
    EXPECT_EQ(units->pickController()->pickerView()->selectedItems().size(), 0);
    EXPECT_EQ(defaults->integerForKey(units::kTemperature), 2);
    pick(*units, 0);
    EXPECT_EQ(defaults->integerForKey(units::kTemperature), 0);

    WeatherUnitsModel model(*defaults, queue, screenstest::appStrings(), nullptr);
    const struct {
        const char* key;
        int row;
        qint64 stored;
        std::optional<int> selected;
    } cases[] = {{units::kTemperature, 0, 2, std::nullopt},
                 {units::kTemperature, 0, -1, std::nullopt},
                 {units::kWind, 1, 5, std::nullopt},
                 {units::kWind, 1, 4, 4},
                 {units::kAltitude, 4, 0, 0}};
    for (const auto& c : cases) {
        defaults->setInteger(c.stored, c.key);
        model.selectRow(c.row);
        EXPECT_EQ(model.pickerSelection(), c.selected) << c.key << " " << c.stored;
    }
}

TEST_F(WeatherUnits, OnATabletThePickerShowsInAPopoverAtTheRow) {
    auto units = screen(false);
    units->show();
    press(*units, 3);
    ASSERT_NE(units->popover(), nullptr);
    EXPECT_TRUE(units->popover()->isPopoverVisible());
    EXPECT_TRUE(units->isPickerVisible());
    EXPECT_EQ(units->backgroundView(), nullptr);
    EXPECT_EQ(units->pickController()->doneItem(), nullptr);
    const QRect row =
        units->tableView()->rectForRowAtIndexPath({0, 3}).translated(units->tableView()->pos());
    const QRect popover = units->popover()->geometry();
    EXPECT_TRUE(popover.intersects(row.adjusted(0, -20, 0, 20)) ||
                std::abs(popover.top() - row.bottom()) < 30 ||
                std::abs(popover.bottom() - row.top()) < 30)
        << "popover far from its row";
    EXPECT_EQ(units->pickController()->size(), QSize(320, 260));
    // The next row reuses the popover.
    app::PopoverHost* first = units->popover();
    press(*units, 4);
    EXPECT_EQ(units->popover(), first);
    EXPECT_EQ(entries(*units), (QStringList{"m", "ft"}));
}

// On a tablet a click outside the picker's popover closes it and still acts where it lands: on
// another row it opens that row's picker; on no row it only closes the popover.
TEST_F(WeatherUnits, OnATabletAClickOnAnotherRowClosesThePickerAndOpensThatRows) {
    auto units = screen(false);
    units->show();
    // A click of the mouse at a point of the screen, delivered as the window system does it
    // (through the application's event filters, where a popover hears presses outside it).
    const auto click = [&units](QPoint at) {
        QWidget* target = units->childAt(at);
        ASSERT_NE(target, nullptr);
        const QPointF local = target->mapFrom(units.get(), QPointF(at));
        const QPointF global = target->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        nextTurn();
    };
    const auto rowRect = [&units](int row) {
        return units->tableView()->rectForRowAtIndexPath({0, row}).translated(
            units->tableView()->pos());
    };
    press(*units, 0);
    ASSERT_NE(units->popover(), nullptr);
    ASSERT_TRUE(units->popover()->isPopoverVisible());
    EXPECT_EQ(units->pickController()->pickerTitle()->text(), "Temperature");

    // A point of an area that the popover leaves in sight, at one of the area's ends.
    const auto inSight = [&units](QRect area) {
        const QRect covered = units->popover()->geometry();
        QPoint at(area.left() + 10, area.center().y());
        if (covered.contains(at)) at.setX(area.right() - 10);
        EXPECT_FALSE(covered.contains(at)) << "the popover covers the area";
        return at;
    };
    const int other = 2;
    const char* captions[] = {"Temperature", "Wind", "Pressure", "Precipitation", "Altitude"};
    click(inSight(rowRect(other)));
    EXPECT_TRUE(units->popover()->isPopoverVisible()) << "the click closed the picker only";
    EXPECT_EQ(units->pickController()->pickerTitle()->text(), captions[other]);
    EXPECT_TRUE(units->popover()->geometry().intersects(rowRect(other).adjusted(0, -30, 0, 30)))
        << "the popover stayed at the first row";

    // Below the rows: the popover goes, no picker opens.
    const QRect below(rowRect(4).bottomLeft() + QPoint(0, 20), QSize(rowRect(4).width(), 10));
    ASSERT_LT(below.bottom(), units->height());
    click(inSight(below));
    EXPECT_FALSE(units->popover()->isPopoverVisible());
}

// On a phone the picker slides up over a dimmed screen; a second row only changes its entries;
// Done slides it away and the table scrolls again.
TEST_F(WeatherUnits, OnAPhoneThePickerSlidesUpOverADimmedScreen) {
    auto units = screen(true);
    units->show();
    QWidget* dimming = units->backgroundView();
    ASSERT_NE(dimming, nullptr);
    EXPECT_FALSE(dimming->isVisible());
    press(*units, 1);
    EXPECT_TRUE(dimming->isVisible());
    EXPECT_EQ(dimming->geometry(), units->rect());
    EXPECT_FALSE(units->tableView()->isScrollEnabled());
    ASSERT_NE(units->pickerAnimation(), nullptr);
    EXPECT_EQ(units->pickerAnimation()->duration(), 300);
    EXPECT_EQ(units->pickController()->y(), 480);
    units->pickerAnimation()->setCurrentTime(300);
    EXPECT_EQ(units->pickController()->geometry(), QRect(0, 480 - 260, 320, 260));
    EXPECT_EQ(dimming->palette().color(QPalette::Window), QColor(0, 0, 0, 128));

    const int children = units->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
    press(*units, 0);
    EXPECT_EQ(units->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), children);
    EXPECT_EQ(entries(*units), (QStringList{"°C", "°F"}));
    EXPECT_EQ(units->pickController()->pickerTitle()->text(), "Temperature");
    if (units->pickerAnimation()) units->pickerAnimation()->setCurrentTime(300);
    EXPECT_EQ(units->pickController()->y(), 480 - 260);

    QToolButton* done = units->pickController()->doneItem();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), "Done");
    done->click();
    EXPECT_FALSE(units->isPickerVisible());
    ASSERT_NE(units->pickerAnimation(), nullptr);
    units->pickerAnimation()->setCurrentTime(150);
    EXPECT_TRUE(dimming->isVisible());
    units->pickerAnimation()->setCurrentTime(300);
    EXPECT_FALSE(dimming->isVisible());
    EXPECT_FALSE(units->pickController()->isVisible());
    EXPECT_TRUE(units->tableView()->isScrollEnabled());
}

}  // namespace
