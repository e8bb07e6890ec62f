#include <gtest/gtest.h>

#include "screens/table/TableView.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// A list's background holds under a screen that styles itself with a style sheet, which takes
// palette fills over and paints the platform's light grey.
TEST(TableView, ItsBackgroundHoldsUnderAStyledScreen) {
    screenstest::widgetsApp();
    for (const bool styled : {false, true}) {
        SCOPED_TRACE(styled ? "styled screen" : "plain screen");
        QWidget screen;
        screen.setObjectName("screen");
        if (styled) screen.setStyleSheet("#screen { background: rgb(24, 24, 24); }");
        screen.resize(200, 200);
        auto* list = new screens::TableView(&screen);
        list->setGeometry(0, 0, 200, 200);
        list->setBackgroundColor(QColor(0, 0, 0, 230));
        const QImage pixels = screenstest::renderedRgba(screen);
        const QColor middle = pixels.pixelColor(100, 100);
        EXPECT_LT(qGray(middle.rgb()), 40) << middle.name().toStdString();
    }
}

}  // namespace
