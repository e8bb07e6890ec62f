// The share action in a window over the real globe: the globe's own framebuffer, drawn without
// the bars' insets, stamped with the logo in its top left corner and the shown date at its
// bottom left. The corners are compared with a golden (the globe between them is not).
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>

#include "app/globe/GlobeView.h"
#include "app/root/NubiglobeViewController.h"
#include "app/share/ShareImage.h"
#include "app/share/ShareSink.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "tests/support/GoldenImage.h"
#include "tests/window/WindowApplication.h"

namespace {

using app::NubiglobeViewController;

class WindowShareSink : public app::ShareSink {
public:
    void share(const QString& t, const QImage& i, QRect, int) override {
        text = t;
        image = i;
        ++shares;
    }
    bool isShowing() const override { return false; }
    void dismiss() override {}
    QString text;
    QImage image;
    int shares = 0;
};

// Without weather the globe shows the date of its clock, here a fixed one, written in English
// in UTC.
TEST(ShareWindow, TheSharedPictureHasTheLogoAndTheDateInItsCorners) {
    windowtest::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    app::DeviceTraits traits(app::DeviceIdiom::Tablet);
    WindowShareSink sink;
    NubiglobeViewController::Environment environment;
    environment.defaults = &defaults;
    environment.traits = &traits;
    environment.shareSink = &sink;
    NubiglobeViewController root(std::move(environment));
    root.mapView()->setEngineClock([] { return 1796495400.0; });  // 2026-12-05 18:30 UTC
    root.resize(480, 360);
    root.show();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return root.mapView()->frameCount() >= 3; }, 30));
    const float top = root.mapViewController().topBorderHeight();
    ASSERT_GT(top, 0.0f);

    root.openShareMenuForSender(nullptr);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return sink.shares == 1; }, 30));
    EXPECT_EQ(root.mapViewController().topBorderHeight(), top);
    EXPECT_EQ(sink.text.toStdString(), "https://nubi.example/share-nubiglobe #Nubiglobe");
    const QImage picture = sink.image.convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(picture.size(), root.mapView()->size() * root.mapView()->devicePixelRatio());

    // The logo's corner and the date's, one above the other.
    const int lineHeight = QFontMetrics(root.timestamp()->font()).lineSpacing();
    const QRect logo(0, 0, 150, 52);
    const QRect date(0, picture.height() - lineHeight - 20, 320, lineHeight + 20);
    QImage corners(320, logo.height() + date.height(), QImage::Format_RGBA8888);
    corners.fill(Qt::black);
    {
        QPainter p(&corners);
        p.drawImage(QPoint(0, 0), picture.copy(logo));
        p.drawImage(QPoint(0, logo.height()), picture.copy(date));
    }
    EXPECT_TRUE(testsupport::matchesGolden("window/share-corners", corners.constBits(),
                                           corners.width(), corners.height()));

    QLocale::setDefault(locale);
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}

}  // namespace
