/*
 * Checks what a favourites row and a search result row show for the data and states they are
 * given, using the real widgets. The favourites fixture supplies an image lookup that records the
 * names asked for and a wall clock that stands at noon, so a test can tell which icon was chosen
 * without image files. Several tests send one row through a table of cases, so each case must also
 * clear what the one before it left. The search row needs no fixture and is driven by mouse events
 * sent straight to its button.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "platform/UserDefaults.h"
#include "screens/favourites/FavoriteCell.h"
#include "screens/search/HVButton.h"
#include "screens/search/SearchResultCell.h"
#include "services/HVAlertDescriptor.h"
#include "tests/screens/FakeWallClock.h"
#include "tests/screens/FavouritesTestSupport.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

using favouritestest::observation;
using favouritestest::useCelsius;
using screens::FavoriteCell;

// Images by name, each a 1-pixel image whose colour says which; the names asked for are kept.
struct NamedImages {
    std::vector<QString> asked;
    // The returned function keeps a pointer to this object, so the object must outlive the cells
    // that use it. The fixture's member does, as the cells are local to the tests.
    screens::ImageLookup lookup() {
        return [this](const QString& name) {
            asked.push_back(name);
            QImage image(1, 1, QImage::Format_ARGB32);
            // The hash supplies the colour bits and the mask sets the top byte, the alpha, to
            // opaque.
            image.fill(QColor::fromRgb(uint(qHash(name)) | 0xff000000u));
            return image;
        };
    }
};

class FavouriteRow : public ::testing::Test {
protected:
    void SetUp() override {
        screenstest::widgetsApp();
        // The expected texts are in degrees Celsius, so the unit is set and not left to whatever
        // the defaults hold.
        useCelsius();
    }
    // Both lookups write to the same `images`, so names asked for through the nested environment
    // land in the same list as the row's own.
    std::unique_ptr<FavoriteCell> makeCell() {
        return std::make_unique<FavoriteCell>(
            FavoriteCell::Environment{images.lookup(), {&wallClock, images.lookup()}});
    }
    NamedImages images;
    screenstest::FakeWallClock wallClock{QDateTime(QDate(2013, 6, 1), QTime(12, 0), Qt::UTC)};
};

// Also a value past any weather (a feed's garbage, kept by the store as a number): the
// formatter's mark above the missing one, nothing below it.
TEST_F(FavouriteRow, TheTemperatureShowsUnlessItIsTheMissingMark) {
    // Fixes the number format for the length of the test, since the texts are compared literally.
    const screenstest::ScopedDefaultLocale english(QLocale(QLocale::English));
    auto cell = makeCell();
    // Values above -9999 are shown, rounded to whole degrees: 21.4 gives 21, -3.6 gives -4 and
    // -9998.4 gives -9998. The mark itself and what lies below it, such as -9999.5, leave the
    // label empty.
    struct Case {
        std::optional<double> tt;
        const char* shown;
    } cases[] = {{-9999, ""},        {-9998, "-9998°C"}, {21.4, "21°C"}, {-3.6, "-4°C"},
                 {std::nullopt, ""}, {-10000, ""},       {-9999.5, ""},  {-9998.4, "-9998°C"},
                 {1e20, "-"},        {3.4e38, "-"},      {-1e20, ""}};
    for (const Case& c : cases) {
        cell->setObs(observation(c.tt));
        EXPECT_EQ(cell->ttLabel()->text(), QString::fromUtf8(c.shown)) << c.tt.value_or(0);
    }
    // A row without any observation must also drop the text of the one before.
    cell->setObs(nullptr);
    EXPECT_EQ(cell->ttLabel()->text(), QString());
    EXPECT_EQ(cell->obs(), nullptr);
}

TEST_F(FavouriteRow, OnlyASymbolCodeOfOneOrMoreShowsAnImage) {
    auto cell = makeCell();
    // The limit is 1, so 0.5 shows nothing just as 0 and -5 do. Cases without an image follow ones
    // with an image, so a symbol that was merely left standing would be noticed.
    struct Case {
        std::optional<double> symbol;
        bool image;
    } cases[] = {{1000000, true}, {0, false},      {std::nullopt, false},
                 {-5, false},     {1100000, true}, {0.5, false}};
    for (const Case& c : cases) {
        cell->setObs(observation(12, c.symbol));
        EXPECT_EQ(!cell->symbolView()->pixmap().isNull(), c.image) << c.symbol.value_or(-1);
    }
}

TEST_F(FavouriteRow, AReusedRowLetsGoOfItsObservation) {
    auto cell = makeCell();
    cell->setObs(observation(20));
    cell->setEditing(true, false);
    // Reuse has to end editing as well, or the next place would appear with the edit controls
    // open.
    cell->prepareForReuse();
    EXPECT_EQ(cell->obs(), nullptr);
    EXPECT_FALSE(cell->isEditing());
}

TEST_F(FavouriteRow, AlertIconsFollowTheHighestSeverityAndAnEmptyListShowsNone) {
    auto alert = [](std::optional<int64_t> severity) {
        auto descriptor = std::make_shared<services::HVAlertDescriptor>();
        descriptor->setSeverity(severity);
        return descriptor;
    };
    auto cell = makeCell();
    // The highest severity counts wherever it stands in the list: 1, 2, 1 gives level 2. A
    // severity of 7 is held at level 3, and an alert without a severity is shown at level 3 too.
    struct Case {
        services::HVAlertList alerts;
        const char* image;  // null: none
    } cases[] = {
        {{alert(1)}, "ic_warn-lev1"},
        {{alert(1), alert(2), alert(1)}, "ic_warn-lev2"},
        {{alert(3)}, "ic_warn-lev3"},
        {{alert(7), alert(2)}, "ic_warn-lev3"},
        {{alert(std::nullopt)}, "ic_warn-lev3"},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        // Forgets the names asked for while the row was built and by earlier cases, so that
        // exactly one lookup can be expected.
        images.asked.clear();
        cell->setAlertLevelForAlertList(c.alerts);
        if (c.image) {
            EXPECT_EQ(images.asked, (std::vector<QString>{QString::fromLatin1(c.image)}));
            EXPECT_FALSE(cell->alertImage()->isHidden());
            EXPECT_FALSE(cell->alertImage()->pixmap().isNull());
        } else {
            EXPECT_TRUE(images.asked.empty());
            EXPECT_TRUE(cell->alertImage()->isHidden());
            EXPECT_TRUE(cell->alertImage()->pixmap().isNull());
        }
    }
}

// In edit mode the delete and move controls take the row's ends (a 320-point popover leaves a
// row of 242): the clock gives its room, and name, region and temperature show whole.
TEST_F(FavouriteRow, InEditModeNamesAndTemperatureShowWhole) {
    const screenstest::ScopedDefaultLocale english(QLocale(QLocale::English));
    auto cell = makeCell();
    cell->cityLabel()->setText("New York");
    cell->regionLabel()->setText("United Kingdom");
    cell->setObs(observation(-12.3));
    cell->setEditing(true, false);
    cell->resize(242, 60);
    cell->show();
    // Lets the layout settle at 242 points, as the label widths measured below are valid only
    // after that.
    QApplication::processEvents();
    EXPECT_TRUE(cell->clock()->isHidden());
    for (QLabel* label : {cell->cityLabel(), cell->regionLabel(), cell->ttLabel()}) {
        SCOPED_TRACE(label->text().toStdString());
        // The label's inner width must hold the full advance of its text; anything less would cut
        // it.
        EXPECT_GE(label->contentsRect().width(),
                  label->fontMetrics().horizontalAdvance(label->text()));
    }
    cell->setEditing(false, false);
    EXPECT_FALSE(cell->clock()->isHidden());
}

TEST_F(FavouriteRow, AHighlightedRowDrawsItsClockInBlack) {
    auto cell = makeCell();
    cell->setHighlighted(true);
    EXPECT_TRUE(cell->clock()->isHighlighted());
    cell->setHighlighted(false);
    EXPECT_FALSE(cell->clock()->isHighlighted());
}

TEST(SearchResultRow, TheButtonIsHighlightedOnlyByItsOwnPress) {
    screenstest::widgetsApp();
    screens::SearchResultCell cell;
    auto* button = new screens::HVButton;
    QImage plus(40, 40, QImage::Format_ARGB32);
    plus.fill(Qt::yellow);
    // At a ratio of 2 the 40 pixels count as 20 points, which is the size the button takes.
    plus.setDevicePixelRatio(2);
    button->setImage(plus);
    EXPECT_EQ(button->size(), QSize(20, 20)) << "an @2x image takes its 1x room";
    cell.setAccessoryView(button);
    cell.resize(300, 50);
    cell.show();

    cell.setHighlighted(true);
    EXPECT_TRUE(cell.isHighlighted());
    EXPECT_FALSE(button->isHighlighted()) << "the row's highlight does not reach the button";

    const QPointF inside(10, 10);
    // The point (10, 10) is the middle of the 20-point button. The event is sent directly, so no
    // real pointer is involved.
    QMouseEvent press(QEvent::MouseButtonPress, inside, button->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    // Highlighting the row during the press must not take the button's own highlight away.
    cell.setHighlighted(true);
    EXPECT_TRUE(button->isHighlighted()) << "while the user's own press holds it";
    // `Qt::NoButton` is the state after the event: the left button has just gone up and none is
    // held.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, button->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_FALSE(button->isHighlighted());

    screens::HVButton empty;
    empty.setImage(QImage());
    EXPECT_EQ(empty.size(), QSize(0, 0)) << "no image, no room";
}

}  // namespace
