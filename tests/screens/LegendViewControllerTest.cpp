/*
 * Checks the map legend from its row rules up to painted pixels. The plain tests call free
 * functions that turn a layer key into a row index, then into a cell kind, text keys, a height and
 * a crop of the colour strip. The fixture tests build a whole controller from synthetic entries,
 * handing the entries over before viewDidLoad, and then read the laid-out cells. The last two
 * paint the controller at its preferred size and compare the pixels with stored images.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "model/DataStore.h"
#include "model/PluviMapping.h"
#include "screens/legends/LegendRows.h"
#include "screens/legends/LegendSpectrumViewController.h"
#include "screens/legends/LegendViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using namespace screens;

// A strip of `width` pixels running through the given colours.
RgbaImage strip(int width, std::initializer_list<QColor> stops) {
    // Needs at least two pixels and two colours: a width of 1 divides by zero below, and a single
    // colour makes size() - 2 wrap around, as it is unsigned.
    const std::vector<QColor> colours(stops);
    RgbaImage image;
    image.width = width;
    image.height = 1;
    for (int x = 0; x < width; ++x) {
        // Position in units of colour segments. With six colours over 256 pixels a segment is 51
        // pixels long, so x = 51 gives 1.0, exactly the second colour.
        const double at = double(x) / (width - 1) * double(colours.size() - 1);
        // The last pixel lands on the last colour, where i + 1 would run past the end. The clamp
        // keeps it in the last segment: with six colours at = 5 gives i = 4 and f = 1, which is
        // still the last colour.
        const size_t i = std::min(size_t(at), colours.size() - 2);
        const double f = at - double(i);
        const QColor& a = colours[i];
        const QColor& b = colours[i + 1];
        image.pixels.insert(image.pixels.end(),
                            {uint8_t(a.red() + f * (b.red() - a.red())),
                             uint8_t(a.green() + f * (b.green() - a.green())),
                             uint8_t(a.blue() + f * (b.blue() - a.blue())), 255});
    }
    return image;
}

// An omitted image or bound stays an empty optional, which is enough for the rows without a strip,
// such as "cc" and "storm".
HVLegendEntry entry(const char* prm, std::optional<RgbaImage> img = {},
                    std::optional<float> min = {}, std::optional<float> max = {}) {
    return HVLegendEntry{prm, std::move(img), min, max};
}

// Each key is resolved to its index once, and the index then drives the three lookups. The last
// two cases show the fallback: a key outside the table, or an empty one, gives the footer's index
// 11 and so a text-only row with no title key.
TEST(LegendRows, EachLayerKeyFindsItsRowKindAndTexts) {
    struct Case {
        const char* prm;
        int lit;
        const char* cell;
        const char* title;
        const char* text;
    } cases[] = {
        {"temp", 0, "aSpectrum", "Temperature", "TemperatureInfo"},
        {"wind", 1, "aSpectrum", "Wind", "WindInfo"},
        {"prec", 2, "aSpectrum", "Precipitation", "PrecipitationInfo"},
        {"cc", 3, "aTitleAndTextOnly", "Cloud Cover", "CloudCoverInfo"},
        {"pres", 4, "aSpectrum", "Pressure", "PressureInfo"},
        {"temp_min_max", 5, "aSpectrum", "TemperatureMinMax", "TemperatureMinMaxInfo"},
        {"temp_ss", 6, "aSpectrum", "TemperatureSeaSurface", "TemperatureSeaSurfaceInfo"},
        {"prec_days", 7, "aSpectrum", "PrecipitationDays", "PrecipitationDaysInfo"},
        {"prec_amount", 8, "aSpectrum", "PrecipitationAmount", "PrecipitationAmountInfo"},
        {"sun_hours", 9, "aSpectrum", "MeanDailySunshine", "MeanDailySunshineInfo"},
        {"storm", 10, "aTitleAndTextOnly", "Tropical Cyclone", "TropicalCycloneInfo"},
        {"snow", 11, "aTextOnly", "", "InfoFooter"},
        {"", 11, "aTextOnly", "", "InfoFooter"},
    };
    for (const Case& c : cases) {
        // The EXPECT checks go on after a mismatch, so the key is streamed with each to tell which
        // case failed.
        const int lit = litForParameter(c.prm);
        EXPECT_EQ(lit, c.lit) << c.prm;
        EXPECT_STREQ(cellIdentifierForLIT(lit), c.cell) << c.prm;
        EXPECT_EQ(infoTitleKeyForLIT(lit), c.title) << c.prm;
        EXPECT_EQ(infoTextKeyForLIT(lit), c.text) << c.prm;
    }
    // The indices run from 0 to 11, so -1 and 12 are the nearest values outside. The text lookups
    // must answer them with an empty key.
    for (int outside : {-1, 12, 99}) {
        EXPECT_EQ(infoTitleKeyForLIT(outside), "");
        EXPECT_EQ(infoTextKeyForLIT(outside), "");
    }
}

// Rows keep the order of their entries, and the footer comes after them when the flag is set.
TEST(LegendRows, CloudsAndStormsGiveTitleAndTextRowsAndTheForecastTheFooter) {
    const std::vector<HVLegendEntry> entries = {entry("cc"), entry("storm")};
    const auto forecast = legendRows(entries, true);
    ASSERT_EQ(forecast.size(), 3u);
    EXPECT_EQ(forecast[0].kind, LegendCellKind::TitleAndText);
    EXPECT_EQ(forecast[1].kind, LegendCellKind::TitleAndText);
    EXPECT_EQ(forecast[1].lit, lit::kStorm);
    EXPECT_EQ(forecast[2].kind, LegendCellKind::TextOnly);
    EXPECT_EQ(forecast[2].lit, lit::kFooter);
    // The footer has no entry behind it, so its index is -1 and must not be used to look into the
    // entries.
    EXPECT_EQ(forecast[2].entry, -1);
    EXPECT_EQ(legendRows(entries, false).size(), 2u) << "the climate view has no footer";
}

TEST(LegendRows, TheHeightIsTheTextsTopItsFittedHeightAndTenPoints) {
    const auto fit = [](const QString& text, double width) {
        EXPECT_EQ(width, kLegendWidth - 30);
        return 14.0 * double(text.size() / 10 + 1);
    };
    // 25 characters make 25 / 10 + 1 = 3 lines in integer division, so the fitted height is 3 * 14
    // = 42.
    const QString text = QString(25, QLatin1Char('x'));
    EXPECT_EQ(legendRowHeight(LegendCellKind::TitleAndText, text, fit), 30 + 42 + 10);
    EXPECT_EQ(legendRowHeight(LegendCellKind::TextOnly, text, fit), 10 + 42 + 10);
    // The strip row's text top is read from the cell prototype, so a change of that layout does
    // not need a new number here.
    const double spectrumTop = legendCellPrototype(LegendCellKind::Spectrum).text.top();
    EXPECT_EQ(legendRowHeight(LegendCellKind::Spectrum, text, fit), spectrumTop + 42 + 10);
    // 82 + 62 + 100 = 244, less one point. The point is taken off even when there are no rows,
    // hence -1 for the empty list.
    EXPECT_EQ(legendContentHeight({82, 62, 100}), 243);
    EXPECT_EQ(legendContentHeight({}), -1);
}

// Builds loaded legend controllers over temporary defaults, so a unit chosen in one test does not
// reach the next.
class LegendViewControllerTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made, and the controllers and
    // cells are widgets.
    void SetUp() override { screenstest::widgetsApp(); }

    // Returns a controller that is ready to be read. The entries are moved in, so a caller that
    // needs its image again has to keep a copy.
    std::unique_ptr<LegendViewController> legend(std::vector<HVLegendEntry> entries,
                                                 float heightLevel, bool footer) {
        auto controller =
            std::make_unique<LegendViewController>(*defaults, screenstest::appStrings());
        controller->spectrumImages(std::move(entries), heightLevel, footer);
        controller->viewDidLoad();
        return controller;
    }

    // The controllers are locals of the tests, so they are destroyed before the defaults they were
    // built with.
    screenstest::TempDefaults defaults;
};

// Three entries and the footer give four rows. Each cell must be as high as its row says, or the
// sum would not match what is shown.
TEST_F(LegendViewControllerTest, ThePopoverIsAsHighAsItsRowsLessOnePoint) {
    auto controller = legend(
        {entry("temp", strip(256, {Qt::blue, Qt::red}), -40, 40), entry("cc"), entry("storm")},
        0.0f, true);
    // Fatal on a mismatch, because rows 0 to 3 are indexed below.
    ASSERT_EQ(controller->numberOfRows(), 4);
    double sum = 0;
    for (int row = 0; row < controller->numberOfRows(); ++row) {
        EXPECT_GT(controller->heightForRow(row), 30) << row;
        EXPECT_EQ(controller->cellForRow(row)->height(), controller->heightForRow(row));
        sum += controller->heightForRow(row);
    }
    EXPECT_EQ(controller->preferredContentSize(), QSizeF(kLegendWidth, sum - 1));
    // A text label grows with its text: the storm text is longer than the cloud text.
    EXPECT_GT(controller->cellForRow(2)->textLabel()->height(),
              controller->cellForRow(1)->textLabel()->height());
    EXPECT_EQ(controller->cellForRow(0)->titleLabel()->text(), "Temperature");
    // A text-only cell has no title label at all, so callers have to expect null here.
    EXPECT_EQ(controller->cellForRow(3)->titleLabel(), nullptr);
    EXPECT_EQ(controller->cellForRow(3)->textLabel()->text(),
              screenstest::appStrings()("InfoFooter"));

    auto empty = legend({}, 0.0f, false);
    EXPECT_EQ(empty->numberOfRows(), 0);
    EXPECT_EQ(empty->preferredContentSize().height(), -1);
}

// A title longer than a line wraps in a frame as high as its lines, and the strip and text
// below it move down by what the title adds to its one line, as does the row's height.
TEST_F(LegendViewControllerTest, ALongTitleWrapsAndPushesTheRestDown) {
    // Both rows share one image and one range, so the differences measured below come from the
    // titles and texts alone.
    const RgbaImage image = strip(256, {Qt::blue, Qt::red});
    auto controller =
        legend({entry("temp", image, -40, 40), entry("temp_min_max", image, -40, 40)}, 0.0f, false);
    const LegendCell& one = *controller->cellForRow(0);
    const LegendCell& two = *controller->cellForRow(1);
    EXPECT_EQ(two.titleLabel()->text(), "Mean Daily Minimum and Maximum");
    // What the longer title adds over a one-line title. The strip, the text and the row height
    // must each shift by this same amount.
    const int more = two.titleLabel()->height() - one.titleLabel()->height();
    // Accepts up to two pixels less than a full line spacing.
    EXPECT_GE(more, QFontMetrics(LegendCell::titleFont()).lineSpacing() - 2);
    // The label is at least as high as its wrapped text needs at this width, so no line is cut
    // off.
    EXPECT_GE(two.titleLabel()->height(),
              two.titleLabel()->heightForWidth(two.titleLabel()->width()));
    EXPECT_EQ(two.stripView()->y(), one.stripView()->y() + more);
    EXPECT_EQ(two.textLabel()->y(), one.textLabel()->y() + more);
    EXPECT_EQ(controller->heightForRow(1) - controller->heightForRow(0),
              more + two.textLabel()->height() - one.textLabel()->height());
}

// The footer flag is off, so the one row comes from the entry itself: "snow" falls back to the
// footer's index and shows the footer's text.
TEST_F(LegendViewControllerTest, AnUnknownKeyShowsTheFooterText) {
    auto controller = legend({entry("snow")}, 0.0f, false);
    ASSERT_EQ(controller->numberOfRows(), 1);
    EXPECT_EQ(controller->rows()[0].kind, LegendCellKind::TextOnly);
    EXPECT_EQ(controller->cellForRow(0)->textLabel()->text(),
              screenstest::appStrings()("InfoFooter"));
    EXPECT_EQ(controller->infoTextForLIT(42), "");
    EXPECT_EQ(controller->infoTitleForLIT(42), "");
}

// The user's unit changes the unit text of the scale, while the start and end values stay those of
// the entry.
TEST_F(LegendViewControllerTest, TheScaleTakesTheEntrysValuesAndTheUserUnit) {
    defaults->setInteger(1, QString::fromUtf8(model::defaultskeys::kTemperature));
    auto controller =
        legend({entry("temp", strip(256, {Qt::blue, Qt::red}), -40, 40)}, 0.5f, false);
    LegendStripView* stripView = controller->cellForRow(0)->stripView();
    ASSERT_NE(stripView, nullptr);
    // The scale is found as a child of the strip view, which is also how a reused row gets rid of
    // its old one.
    auto* scale = stripView->findChild<HVLegendAnnotations*>();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->startValue(), -40);
    EXPECT_EQ(scale->endValue(), 40);
    EXPECT_EQ(scale->scale().unit.text, model::PluviMapping::tempUnitForUnit(1));
    EXPECT_EQ(stripView->image().width(), 256);
}

// The kept width is the share of the range up to 35: 35 / 50 * 256 = 179.2, cut to 179 pixels. The
// level's limit lies between 0.09, which is cut, and 0.1, which is not. A maximum of exactly 35
// stays whole.
TEST(LegendStripCrop, WindIsCutAtThirtyFiveOnlyAtTheLowestLevelAndOnlyAbove) {
    struct Case {
        int lit;
        float level, max;
        int width;
        float shownMax;
    } cases[] = {
        {lit::kWind, 0.0f, 50, 179, 35},   // 70 % of 256
        {lit::kWind, 0.09f, 50, 179, 35},  //
        {lit::kWind, 0.1f, 50, 256, 50},   // a higher level stays whole
        {lit::kWind, 0.0f, 35, 256, 35},   //
        {lit::kWind, 0.0f, 20, 256, 20},   // below 35 nothing to cut
        {lit::kWind, 0.0f, 0, 256, 0},     // no division by zero
        {lit::kWind, 0.0f, 1e9f, 1, 35},   // never less than a pixel
        {lit::kTemperature, 0.0f, 50, 256, 50},
    };
    for (const Case& c : cases) {
        const LegendStripCrop crop = legendStripCrop(c.lit, c.level, 256, c.max);
        EXPECT_EQ(crop.width, c.width) << c.lit << " " << c.level << " " << c.max;
        EXPECT_EQ(crop.max, c.shownMax) << c.lit << " " << c.level << " " << c.max;
    }
}

// Two controllers work on one strip view in turn, as when a row is reused for another entry.
TEST(LegendSpectrumViewController, ACutStripShowsItsLeftPartAndAFreshScale) {
    screenstest::widgetsApp();
    LegendStripView view;
    view.setImageRect(QRectF(0, 0, 240, 24));
    LegendSpectrumViewController first(&view, {}, {});
    const QImage image = LegendStripView::imageFromRgba(strip(256, {Qt::white, Qt::magenta}));
    first.setLegendInfoType(lit::kWind, image, 0, 50, 0.0f);
    EXPECT_EQ(view.image().size(), QSize(179, 1));
    // Column 178 is the last one kept. It equals the same column of the source, so the strip was
    // cut and not squeezed into 179 pixels.
    EXPECT_EQ(view.image().pixel(178, 0), image.pixel(178, 0));
    EXPECT_EQ(first.max(), 35);
    EXPECT_EQ(first.annotationsView()->endValue(), 35);

    // The next controller of a reused row replaces the scale.
    LegendSpectrumViewController second(&view, {}, {});
    second.setLegendInfoType(lit::kWind, image, 0, 50, 0.5f);
    EXPECT_EQ(view.findChildren<HVLegendAnnotations*>().size(), 1);
    EXPECT_EQ(view.image().size(), QSize(256, 1));
    EXPECT_EQ(second.annotationsView()->endValue(), 50);
    // The first controller must notice that its scale is gone and answer null, not a stale
    // pointer.
    EXPECT_EQ(first.annotationsView(), nullptr) << "the first scale was deleted";
}

TEST_F(LegendViewControllerTest, GoldenTemperatureLegendInCelsius) {
    auto controller =
        legend({entry("temp",
                      strip(256, {QColor(80, 0, 160), QColor(0, 90, 255), QColor(0, 200, 200),
                                  QColor(60, 200, 60), QColor(250, 230, 50), QColor(230, 40, 20)}),
                      -40, 50)},
               0.0f, true);
    // The preferred size covers the rows' full height, so the painted image includes the footer.
    controller->resize(controller->preferredContentSize().toSize());
    const QImage pixels = screenstest::renderedRgba(*controller);
    EXPECT_TRUE(testsupport::matchesGolden("screens/legend-temperature-celsius", pixels.constBits(),
                                           pixels.width(), pixels.height()));
}

// The range 0 to 50 at level 0 is cut at 35, so the painted strip ends at 70 % of the way from
// white to violet.
TEST_F(LegendViewControllerTest, GoldenWindLegendInBeaufortCutAtThirtyFive) {
    auto controller =
        legend({entry("wind", strip(256, {QColor(255, 255, 255), QColor(150, 80, 220)}), 0, 50)},
               0.0f, false);
    controller->resize(controller->preferredContentSize().toSize());
    const QImage pixels = screenstest::renderedRgba(*controller);
    EXPECT_TRUE(testsupport::matchesGolden("screens/legend-wind-beaufort", pixels.constBits(),
                                           pixels.width(), pixels.height()));
}

}  // namespace
