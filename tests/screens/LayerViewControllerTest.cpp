#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "screens/FittedTitle.h"
#include "screens/ScrollIndicator.h"
#include "screens/layers/LayerPanelLayout.h"
#include "screens/layers/LayerStripView.h"
#include "screens/layers/LayerViewController.h"
#include "tests/screens/FakeLayerMap.h"
#include "tests/screens/FakeLayerPanel.h"
#include "tests/screens/FakeWallClock.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/screens/StripPanelLayoutCheck.h"

namespace {

using screens::LayerPanelGeometry;
using screens::LayerPanelSizes;

TEST(LayerPanelLayout, PositionsRoundTheCentreHalvesAwayFromZero) {
    const QRect button(0, 0, 30, 30);
    EXPECT_EQ(screens::adjustPositionOfViewX(button, {500, 121}, 20), QRect(20, 46, 30, 30));
    EXPECT_EQ(screens::adjustPositionOfViewX(button, {500, 29}, 0), QRect(0, -1, 30, 30));
    EXPECT_EQ(screens::adjust3DPositionOfButtonX(button, {500, 120}, 7), QRect(7, 20, 30, 30));
    EXPECT_EQ(screens::adjustLightingPositionOfButtonX(button, {500, 120}, 7),
              QRect(7, 70, 30, 30));
    EXPECT_EQ(screens::adjustPositionOfViewY(button, {141, 500}, 20), QRect(56, 20, 30, 30));
    EXPECT_EQ(screens::adjust3DPositionOfButtonY(button, {140, 500}, 9), QRect(25, 9, 30, 30));
    EXPECT_EQ(screens::adjustLightingPositionOfButtonY(button, {140, 500}, 9),
              QRect(85, 9, 30, 30));
}

TEST(LayerPanelLayout, TheStripRunsAcrossInPortraitAndDownInLandscape) {
    struct Case {
        screenstest::StripPanelCase strip;
        QRect button3D, lighting;
    };
    // clang-format off
    const Case cases[] = {
        {{"tablet portrait", true, false, {1024, 120}, {20, 45, 30, 30}, {60, 0, 894, 120},
          "arrow_down"}, {964, 15, 40, 40}, {964, 65, 40, 40}},
        {{"tablet landscape", true, true, {140, 600}, {55, 20, 30, 30}, {0, 60, 140, 470},
          "arrow_right"}, {20, 540, 40, 40}, {80, 540, 40, 40}},
        {{"phone portrait", false, false, {414, 60}, {0, 15, 30, 30}, {30, 0, 384, 60},
          "arrow_down"}, {374, -15, 40, 40}, {374, 35, 40, 40}},
        {{"phone landscape", false, true, {60, 300}, {15, 0, 30, 30}, {0, 30, 60, 270},
          "arrow_right"}, {-20, 260, 40, 40}, {40, 260, 40, 40}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strip.name);
        LayerPanelSizes sizes;
        sizes.view = c.strip.view;
        sizes.close = {30, 30};
        sizes.button3D = sizes.lighting = {40, 40};
        sizes.settings = {30, 30};
        sizes.isTablet = c.strip.tablet;
        sizes.landscape = c.strip.landscape;
        const LayerPanelGeometry g = screens::layerPanelGeometry(sizes);
        screenstest::expectStripPanelFrames(c.strip, {g.close, g.container, g.verticalStrip,
                                                      g.closeImage, g.contentInsets, g.fadeStops});
        EXPECT_EQ(g.button3D, c.button3D);
        EXPECT_EQ(g.lighting, c.lighting);
    }
    // A strip too short for two fades: they meet in its middle.
    EXPECT_EQ(screens::layerStripFadeStops(20), (std::array<double, 4>{0.0, 0.5, 0.5, 1.0}));
}

// The widget over a fake globe, on a tablet whose orientation the test turns.
class LayerWidget : public ::testing::Test {
protected:
    void SetUp() override {
        screenstest::widgetsApp();
        map_.wind = true;
        screens::LayerViewController::Environment environment;
        environment.defaults = defaults_.defaults.get();
        environment.strings = screenstest::appStrings();
        environment.images = [](const QString& name) {
            QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
            image.fill(name.endsWith("_active") ? Qt::yellow : Qt::gray);
            return image;
        };
        environment.traits = &traits_;
        environment.center = &center_;
        environment.isStormBadgeEnabled = [this] { return badge_; };
        environment.setStormBadgeEnabled = [this](bool on) {
            badge_ = on;
            center_.postNotificationName(app::kStormBadgeEnabledChange);
        };
        environment.map = &map_;
        environment.wallClock = &clock_;
        panel_ = std::make_unique<screens::LayerViewController>(std::move(environment));
        traits_.windowDidResize({600, 800});  // portrait
        panel_->resize(600, 120);
        panel_->show();
        QApplication::processEvents();
    }

    QWidget* cellOf(int type) const {
        return panel_->collectionView()->cell(panel_->model().indexOfType(type));
    }

    screenstest::TempDefaults defaults_;
    screenstest::FakeWallClock clock_{QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC)};
    app::DeviceTraits traits_{app::DeviceIdiom::Tablet};
    platform::NotificationCenter center_;
    screenstest::FakeLayerMap map_;
    bool badge_ = false;
    std::unique_ptr<screens::LayerViewController> panel_;
};

TEST_F(LayerWidget, AClickOnAnItemSwitchesItsLayerAndShowsItsOptionsButton) {
    apptest::click(cellOf(app::kLayerTemperature));
    EXPECT_TRUE(map_.temperature);
    EXPECT_FALSE(map_.wind);
    const screens::LayerCellState& temperature =
        panel_->collectionView()->cellState(panel_->model().indexOfType(app::kLayerTemperature));
    EXPECT_TRUE(temperature.optionsShown);
    EXPECT_EQ(temperature.title, "Temperature");
    EXPECT_EQ(temperature.icon.pixel(0, 0), QColor(Qt::yellow).rgb());
    const screens::LayerCellState& wind =
        panel_->collectionView()->cellState(panel_->model().indexOfType(app::kLayerWind));
    EXPECT_FALSE(wind.optionsShown);
    EXPECT_EQ(wind.icon.pixel(0, 0), QColor(Qt::gray).rgb());
}

TEST_F(LayerWidget, AResizeAcrossSquareTurnsTheStrip) {
    EXPECT_FALSE(panel_->collectionView()->isVertical());
    // The strip is the container less the weather line's room at its top.
    const QRect row = panel_->geometryShown().container,
                strip = panel_->collectionView()->geometry();
    EXPECT_EQ(strip.adjusted(0, row.top() - strip.top(), 0, 0), row);
    EXPECT_GT(strip.top(), row.top());
    EXPECT_EQ(panel_->btnClose()->geometry().topLeft(), QPoint(20, 45));

    traits_.windowDidResize({800, 600});
    panel_->resize(140, 500);
    EXPECT_TRUE(panel_->collectionView()->isVertical());
    EXPECT_EQ(panel_->btnClose()->geometry().topLeft(), QPoint(55, 20));
    const QRect column = panel_->collectionView()->geometry();
    EXPECT_EQ(column.adjusted(0, 60 - column.top(), 0, 0), QRect(0, 60, 140, 370));
    EXPECT_GT(column.top(), 60);
    // The cells now lie one under the other.
    const QRect first = panel_->rectForLayerItem(app::kLayerTemperature);
    const QRect second = panel_->rectForLayerItem(app::kLayerPrecipitation);
    EXPECT_EQ(first.x(), second.x());
    EXPECT_GT(second.y(), first.bottom());
}

// In the landscape column of a window 800 points high (704 between the bars) the six forecast
// items are all in sight above the 3-D and lighting buttons, none behind them.
TEST_F(LayerWidget, InAnEightHundredPointWindowEveryForecastItemIsInSight) {
    traits_.windowDidResize({1280, 800});
    panel_->resize(140, 704);
    QApplication::processEvents();
    const QRect strip = panel_->collectionView()->geometry();
    EXPECT_FALSE(panel_->collectionView()->overflows());
    for (const int type : {app::kLayerTemperature, app::kLayerPrecipitation, app::kLayerClouds,
                           app::kLayerWind, app::kLayerTropicalCyclones, app::kLayerPressure}) {
        SCOPED_TRACE(type);
        const QRect item = panel_->rectForLayerItem(type);
        EXPECT_TRUE(strip.contains(item));
        EXPECT_FALSE(item.intersects(panel_->btn3D()->geometry()));
        EXPECT_FALSE(item.intersects(panel_->btnLighting()->geometry()));
    }
}

// A seventh item (the webcams) does not fit: the strip's indicator shows the way to it.
TEST_F(LayerWidget, AnItemOutOfSightIsReachedThroughTheIndicator) {
    map_.webCamsAvailable = true;
    panel_->updateLayers();
    traits_.windowDidResize({1280, 800});
    panel_->resize(140, 704);
    QApplication::processEvents();
    ASSERT_TRUE(panel_->collectionView()->overflows());
    EXPECT_TRUE(panel_->collectionView()->scrollIndicator()->isVisible());
}

// Every layer's title, in each of the app's languages, fits its item on a tablet and on a
// phone: wrapped and made smaller where needed, never cut.
TEST(LayerTitles, EveryTitleFitsItsItemInEveryLanguage) {
    screenstest::widgetsApp();
    const std::string bundle = NUBI_SOURCE_DIR "/resources";
    const QStringList languages = platform::Localization::bundleLocalizations(bundle);
    ASSERT_EQ(languages.size(), 9);
    const QFont font = QApplication::font();
    for (const QString& language : languages) {
        const platform::Localization table =
            platform::Localization::loadTable(bundle, QStringLiteral("Localizable"), language);
        for (const char* key :
             {"Temperature", "Precipitation", "Cloud Cover", "Wind", "Tropical Cyclone", "Pressure",
              "Webcam", "MinMaxTemperature", "Sea Surface Temperature"}) {
            const QString title = table.localizedString(QString::fromUtf8(key));
            for (const QSize item : {screens::LayerViewController::kItemSizeTablet,
                                     screens::LayerViewController::kItemSizePhone}) {
                SCOPED_TRACE((language + " " + title).toStdString() + " " +
                             std::to_string(item.height()));
                const QRectF box = screens::LayerStripView::titleRect(item);
                const screens::FittedTitle fitted = screens::fitTitle(
                    title, font, screens::LayerStripView::titlePixelSize(item),
                    screens::LayerStripView::smallestTitlePixelSize(item), box.size().toSize());
                QFont shown = font;
                shown.setPixelSize(fitted.pixelSize);
                const QFontMetrics metrics(shown);
                EXPECT_EQ(fitted.lines.join(u' '), title);
                EXPECT_LE(fitted.lines.size() * metrics.lineSpacing(), box.height());
                for (const QString& line : fitted.lines)
                    EXPECT_LE(metrics.horizontalAdvance(line), box.width()) << line.toStdString();
            }
        }
    }
}

// The fitting rule itself: the largest size at which the words fit, wrapped; a name too long
// even at the smallest size is cut with an ellipsis.
TEST(FittedTitle, WrapsShrinksAndCutsOnlyAsALastResort) {
    screenstest::widgetsApp();
    QFont font = QApplication::font();
    const auto advance = [&](int pixels, const QString& text) {
        QFont f = font;
        f.setPixelSize(pixels);
        return QFontMetrics(f).horizontalAdvance(text);
    };
    const int lineAt11 = [&] {
        QFont f = font;
        f.setPixelSize(11);
        return QFontMetrics(f).lineSpacing();
    }();
    // One line where it fits.
    screens::FittedTitle one =
        screens::fitTitle("Wind", font, 11, 9, QSize(advance(11, "Wind"), lineAt11));
    EXPECT_EQ(one.pixelSize, 11);
    EXPECT_EQ(one.lines, QStringList{"Wind"});
    // Two lines where the box holds two.
    screens::FittedTitle two = screens::fitTitle("Tropical Cyclone", font, 11, 9,
                                                 QSize(advance(11, "Cyclone") + 2, 2 * lineAt11));
    EXPECT_EQ(two.pixelSize, 11);
    EXPECT_EQ(two.lines, (QStringList{"Tropical", "Cyclone"}));
    // Too narrow for a word even at the smallest size: cut, with an ellipsis.
    screens::FittedTitle cut =
        screens::fitTitle("Precipitation", font, 11, 9, QSize(advance(9, "Prec"), lineAt11));
    EXPECT_EQ(cut.pixelSize, 9);
    ASSERT_EQ(cut.lines.size(), 1);
    EXPECT_TRUE(cut.lines[0].endsWith(QChar(0x2026)));
}

TEST_F(LayerWidget, ItemRectanglesAndNamesAreThePanelsOwn) {
    const QRect wind = panel_->rectForLayerItem(app::kLayerWind);
    QWidget* cell = cellOf(app::kLayerWind);
    EXPECT_EQ(wind, QRect(cell->mapTo(panel_.get(), QPoint()), cell->size()));
    EXPECT_TRUE(panel_->collectionView()->geometry().intersects(wind));
    EXPECT_EQ(panel_->nameForLayerItem(app::kLayerWind), QString("Wind"));
    EXPECT_EQ(panel_->rectForLayerItem(app::kLayerClimateSunshine), QRect());
    EXPECT_EQ(panel_->nameForLayerItem(app::kLayerClimateSunshine), std::nullopt);
}

// A badge change redraws the storm item's badge; the strip keeps its items and its place.
TEST_F(LayerWidget, TheStormBadgeFollowsItsNotificationWithoutMovingTheStrip) {
    panel_->viewWillAppear();
    QScrollBar* bar = panel_->collectionView()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QWidget* cellBefore = cellOf(app::kLayerTropicalCyclones);
    const int storm = panel_->model().indexOfType(app::kLayerTropicalCyclones);

    badge_ = true;
    center_.postNotificationName(app::kStormBadgeEnabledChange);
    EXPECT_TRUE(panel_->collectionView()->cellState(storm).badge);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(cellOf(app::kLayerTropicalCyclones), cellBefore);

    apptest::click(cellBefore);  // selecting the storms clears the badge
    EXPECT_FALSE(badge_);
    EXPECT_FALSE(panel_->collectionView()->cellState(storm).badge);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Off screen the panel does not listen.
    panel_->viewWillDisappear();
    badge_ = true;
    center_.postNotificationName(app::kStormBadgeEnabledChange);
    EXPECT_FALSE(panel_->collectionView()->cellState(storm).badge);
}

TEST_F(LayerWidget, TheButtonsShowTheGlobesState) {
    panel_->selectedDataChanged();
    EXPECT_TRUE(panel_->btnSettings()->isEnabled());
    EXPECT_TRUE(panel_->btn3D()->isChecked());
    apptest::click(panel_->btnLighting());
    EXPECT_FALSE(map_.lighting);
    EXPECT_FALSE(panel_->btnLighting()->isChecked());
    map_.climateView = true;
    panel_->updateLayers();
    EXPECT_TRUE(panel_->btnLighting()->isHidden());
    EXPECT_EQ(panel_->model().count(), 3);
}

// The line says missing weather in red and loading weather in the panel's grey, at the
// strip's start; it goes when the weather is there.
TEST_F(LayerWidget, TheWeatherLineSaysMissingOrLoading) {
    const QLabel* line = panel_->weatherLineLabel();
    map_.weather = WeatherDataState::Missing;
    panel_->mapViewDidUpdate();
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->text(), "No weather data for the shown time");
    EXPECT_TRUE(line->styleSheet().contains("rgba(150, 20, 20"));
    EXPECT_FALSE(panel_->weatherLineFrame().intersects(panel_->collectionView()->geometry()));

    // Asked for again: missing until the loading line's wait is over (the retry may fail at
    // once).
    map_.weather = WeatherDataState::Loading;
    panel_->mapViewDidUpdate();
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->text(), "No weather data for the shown time");
    clock_.advanceBy(screens::LayerPanelModel::kLoadingLineDelayMs);
    panel_->mapViewDidUpdate();
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->text(), "Loading weather data…");
    EXPECT_FALSE(line->styleSheet().contains("rgba(150, 20, 20"));

    map_.weather = WeatherDataState::Available;
    panel_->mapViewDidUpdate();
    EXPECT_TRUE(line->isHidden());
    map_.weather = WeatherDataState::Loading;
    panel_->mapViewDidUpdate();
    EXPECT_TRUE(line->isHidden());  // not yet: it may come at once
}

// Webcams taken away by a failed directory are said on the same line, with a missing
// weather's line when both apply, and the line goes once the directory answers.
TEST_F(LayerWidget, TheLineSaysWhileTheWebcamsAreAway) {
    map_.webCamsTakenAway = true;
    panel_->mapViewDidUpdate();
    EXPECT_FALSE(panel_->weatherLineLabel()->isHidden());
    EXPECT_EQ(panel_->weatherLineLabel()->text(),
              "Webcams unavailable: the webcam service does not answer");
    EXPECT_EQ(panel_->model().webCamsUnavailableText(),
              QString("Webcams unavailable: the webcam service does not answer"));
    map_.weather = WeatherDataState::Missing;
    panel_->mapViewDidUpdate();
    EXPECT_EQ(panel_->weatherLineLabel()->text(),
              "No weather data for the shown time\n"
              "Webcams unavailable: the webcam service does not answer");
    map_.weather = WeatherDataState::Available;
    map_.webCamsTakenAway = false;
    panel_->mapViewDidUpdate();
    EXPECT_TRUE(panel_->weatherLineLabel()->isHidden());
    EXPECT_EQ(panel_->model().webCamsUnavailableText(), std::nullopt);
}

// The weather line covers no item: in a landscape column and a tablet's portrait row the
// items begin below it, in a phone's thin row beside it; gone, the strip is as before. The
// English line's words fit every panel: it lies inside the panel.
TEST(LayerWeatherLine, CoversNoItem) {
    screenstest::widgetsApp();
    for (const screenstest::LayerPanelLayout& layout : screenstest::kLayerPanelLayouts) {
        SCOPED_TRACE(layout.name);
        screenstest::FakeLayerPanel fake(layout, screenstest::appStrings());
        screens::LayerViewController& panel = *fake.panel;
        for (const WeatherDataState state :
             {WeatherDataState::Missing, WeatherDataState::Loading}) {
            fake.showWeather(WeatherDataState::Available);
            const QRect before = panel.rectForLayerItem(app::kLayerTemperature);
            const QRect strip = panel.collectionView()->geometry();
            fake.showWeather(state);
            const QRect line = panel.weatherLineFrame();
            ASSERT_FALSE(panel.weatherLineLabel()->isHidden());
            EXPECT_TRUE(panel.rect().contains(line)) << "the line " << line.x() << "," << line.y()
                                                     << " " << line.width() << "x" << line.height();
            // The items scroll only inside the strip, which the line lies outside of.
            EXPECT_FALSE(panel.collectionView()->geometry().intersects(line))
                << "the strip " << panel.collectionView()->geometry().x() << ","
                << panel.collectionView()->geometry().y() << ", the line to " << line.right() << ","
                << line.bottom();
            for (const int type : {app::kLayerTemperature, app::kLayerPrecipitation}) {
                const QRect item = panel.rectForLayerItem(type);
                EXPECT_FALSE(item.intersects(line))
                    << type << " at " << item.x() << "," << item.y() << ", the line to "
                    << line.right() << "," << line.bottom();
            }
            // Every item keeps its whole height (a row) or width (a column).
            const QRect first = panel.rectForLayerItem(app::kLayerTemperature);
            EXPECT_EQ(first.size(), before.size());
            fake.showWeather(WeatherDataState::Available);
            EXPECT_EQ(panel.collectionView()->geometry(), strip);
            EXPECT_EQ(panel.rectForLayerItem(app::kLayerTemperature), before);
        }
    }
}

// A phone's column held sideways is thinner than the German line's longest word: the line
// reaches over the globe beside the panel, towards the window's middle, and breaks between
// words only. It goes where the panel goes (the panel slides out and back in its window) and
// hides with it.
TEST(LayerWeatherLine, ReachesBesideAThinColumnAndGoesWithThePanel) {
    screenstest::widgetsApp();
    const auto table = std::make_shared<platform::Localization>(platform::Localization::loadTable(
        NUBI_SOURCE_DIR "/resources", QStringLiteral("Localizable"), QStringLiteral("de")));
    const screenstest::LayerPanelLayout column = screenstest::kLayerPanelLayouts[3];
    ASSERT_EQ(std::string(column.name), "phone column");
    screenstest::FakeLayerPanel fake(
        column, [table](const QString& key) { return table->localizedString(key); });
    screens::LayerViewController& panel = *fake.panel;
    fake.showWeather(WeatherDataState::Missing);
    const app::WrappingLabel& line = *panel.weatherLineLabel();
    ASSERT_FALSE(line.isHidden());
    ASSERT_EQ(line.text(), "Keine Wetterdaten für die gezeigte Zeit");
    const QRect frame = panel.weatherLineFrame();
    EXPECT_LT(frame.left(), 0) << "over the globe, left of the panel";
    EXPECT_LE(frame.right(), panel.width() - 1);
    // Each line holds whole words of the text.
    const QStringList words = line.text().split(u' ');
    for (const app::WrappingLabel::Line& shown : line.lines(line.width()))
        for (const QString& word : shown.text.trimmed().split(u' '))
            EXPECT_TRUE(words.contains(word)) << "\"" << word.toStdString() << "\"";

    panel.move(panel.pos() + QPoint(30, 0));  // sliding out
    EXPECT_EQ(panel.weatherLineFrame(), frame);
    panel.move(panel.pos() - QPoint(30, 0));
    EXPECT_EQ(panel.weatherLineFrame(), frame);
    panel.hide();
    EXPECT_TRUE(line.isHidden());
    panel.show();
    EXPECT_FALSE(line.isHidden());
    EXPECT_EQ(panel.weatherLineFrame(), frame);
}

}  // namespace
