// The layer panel keeps the weather line's room whether the line shows or not: when it comes
// (missing or loading weather) and when it goes, every item stays where it was, in each layout
// and wherever the strip is scrolled, so that a press aimed at one layer never lands on another.
#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

#include "tests/screens/FakeLayerPanel.h"

namespace {

// Every item's frame in the panel, as the pointer finds it.
std::vector<QRect> itemFramesInPanel(const screens::LayerViewController& panel) {
    std::vector<QRect> frames;
    const screens::LayerStripView& strip = *panel.collectionView();
    for (int i = 0; i < strip.count(); ++i)
        frames.push_back(strip.cellRect(i).translated(strip.geometry().topLeft()));
    return frames;
}

TEST(LayerLineRoom, TheItemsStayWhereTheyAreWhenTheLineComesAndGoes) {
    screenstest::widgetsApp();
    for (const screenstest::LayerPanelLayout& layout : screenstest::kLayerPanelLayouts) {
        for (const int scrolled : {0, 60}) {
            for (const WeatherDataState state :
                 {WeatherDataState::Missing, WeatherDataState::Loading}) {
                SCOPED_TRACE(std::string(layout.name) + ", scrolled by " +
                             std::to_string(scrolled) +
                             (state == WeatherDataState::Missing ? ", missing" : ", loading"));
                screenstest::FakeLayerPanel fake(layout, screenstest::appStrings());
                screens::LayerViewController& panel = *fake.panel;
                panel.collectionView()->scrollAlong(scrolled);
                QApplication::processEvents();
                const std::vector<QRect> before = itemFramesInPanel(panel);
                ASSERT_EQ(before.size(), 7u);

                fake.showWeather(state);
                const QRect line = panel.weatherLineFrame();
                ASSERT_FALSE(panel.weatherLineLabel()->isHidden());
                EXPECT_EQ(itemFramesInPanel(panel), before);
                // The line lies in its own room, over no item and beside the strip.
                EXPECT_FALSE(line.intersects(panel.collectionView()->geometry()));

                fake.showWeather(WeatherDataState::Available);
                EXPECT_TRUE(panel.weatherLineLabel()->isHidden());
                EXPECT_EQ(itemFramesInPanel(panel), before);
            }
        }
    }
}

}  // namespace
