// What a share offers: its text, the date stamped on the picture, the picture's compositing,
// and the desktop's sheet that copies or saves it.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QImageReader>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeZone>

#include "app/presentation/Presenter.h"
#include "app/share/DesktopShareSink.h"
#include "app/share/ShareDate.h"
#include "app/share/ShareImage.h"
#include "app/share/SharePictureFile.h"
#include "app/share/ShareSheet.h"
#include "app/share/ShareText.h"
#include "app/traits/DeviceTraits.h"
#include "platform/AlertPresenter.h"
#include "tests/app/AppTestSupport.h"

namespace {

using namespace app;

TEST(ShareText, AShortLinkToTheSharingPageAndTheHashtagOnTheSiteSetting) {
    struct Case {
        const char* setting;  // null: unset
        const char* text;
    };
    const Case cases[] = {
        {nullptr, "https://nubi.example/share-nubiglobe #Nubiglobe"},
        {"  ", "https://nubi.example/share-nubiglobe #Nubiglobe"},
        {"http://127.0.0.1:8080//", "http://127.0.0.1:8080/share-nubiglobe #Nubiglobe"},
        {"https://ng.example", "https://ng.example/share-nubiglobe #Nubiglobe"},
    };
    for (const Case& c : cases) {
        if (c.setting)
            qputenv(kShortLinkURLEnvironment, c.setting);
        else
            qunsetenv(kShortLinkURLEnvironment);
        EXPECT_EQ(shareText(shortLinkSite()).toStdString(), c.text) << (c.setting ? c.setting : "");
    }
    qunsetenv(kShortLinkURLEnvironment);
}

// The skeleton becomes each locale's own pattern: its order, words and separators, the day
// with two digits, the hours of a 24-hour clock and the date's own zone.
TEST(ShareDate, TheSkeletonInTheLocalesOwnWordsAndOrder) {
    struct Case {
        const char* locale;
        const char* zone;
        const char* text;
    };
    const Case cases[] = {
        {"en_US", "Europe/Berlin", "Saturday, December 05, 2026 at 19:30 GMT+1"},
        {"de_DE", "Europe/Berlin", "Samstag, 05. Dezember 2026 um 19:30 MEZ"},
        {"fr_FR", "UTC", "samedi 05 décembre 2026 à 18:30 UTC"},
        {"en_US", "America/Los_Angeles", "Saturday, December 05, 2026 at 10:30 PST"},
    };
    for (const Case& c : cases) {
        const QDateTime date(QDate(2026, 12, 5), QTime(18, 30), QTimeZone::utc());
        const QString text =
            shareDateText(date.toTimeZone(QTimeZone(QByteArray(c.zone))), QLocale(c.locale));
        EXPECT_EQ(text.toStdString(), c.text) << c.locale << " " << c.zone;
    }
    EXPECT_FALSE(shareDatePattern(QLocale("en_US")).isEmpty());
}

QImage filled(QSize pixels, QColor colour, qreal scale) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    image.setDevicePixelRatio(scale);
    return image;
}

// The logo lands at its offset in points and keeps its size in points, whatever the scales of
// picture and logo; the rest of the picture stays as it was.
TEST(ShareImage, TheLogoLandsAtItsOffsetInPointsAtItsSizeInPoints) {
    struct Case {
        qreal pictureScale, logoScale;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{2, 1}, Case{1, 2}}) {
        const QImage base = filled(QSize(100, 60) * c.pictureScale, Qt::blue, c.pictureScale);
        const QImage logo = filled(QSize(20, 8) * c.logoScale, Qt::red, c.logoScale);
        const QImage picture = compositeImage(logo, base, kShareLogoOffset);
        ASSERT_EQ(picture.size(), base.size());
        EXPECT_EQ(picture.devicePixelRatio(), c.pictureScale);
        const qreal s = c.pictureScale;
        const QRect logoPixels(QPoint(10 * s, 10 * s), QSize(20 * s, 8 * s));
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor expected = logoPixels.contains(x, y) ? Qt::red : Qt::blue;
                ASSERT_EQ(picture.pixelColor(x, y), expected)
                    << x << "," << y << " scales " << c.pictureScale << "/" << c.logoScale;
            }
    }
}

// The frame's alpha is dropped, its colours kept as they are: a sea pixel the engine left at
// alpha 128 stays the blue the screen shows, not a translucent or overflowing one, also where
// the read left that alpha in the spare byte of an opaque format.
TEST(ShareImage, TheGlobesFrameIsTakenOpaqueAsTheScreenShowsIt) {
    apptest::widgetsApp();
    using F = QImage::Format;
    for (F format : {F::Format_ARGB32_Premultiplied, F::Format_ARGB32, F::Format_RGB32,
                     F::Format_RGBA8888_Premultiplied, F::Format_RGBX8888}) {
        QImage frame(40, 30, format);
        frame.fill(Qt::black);
        // Raw bytes as GL leaves them: colour 30, 90, 200 under alpha 128.
        for (int y = 0; y < frame.height(); ++y) {
            uchar* row = frame.scanLine(y);
            for (int x = 0; x < frame.width(); ++x) {
                uchar* p = row + 4 * x;
                if (format == F::Format_RGBA8888_Premultiplied || format == F::Format_RGBX8888) {
                    p[0] = 30, p[1] = 90, p[2] = 200, p[3] = 128;
                } else {
                    reinterpret_cast<QRgb*>(row)[x] = qRgba(30, 90, 200, 128);
                }
            }
        }
        const QImage picture = sharePicture(frame, QImage(), QString(), QFont());
        EXPECT_FALSE(picture.hasAlphaChannel() && picture.pixelColor(20, 20).alpha() != 255)
            << format;
        EXPECT_EQ(picture.pixelColor(20, 20), QColor(30, 90, 200)) << format;
    }
}

struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    void add(int x, int y) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
    }
    bool empty() const { return right < 0; }
};

// The date: white letters over a black shadow of half alpha one point down and right, at 10
// points from the left, its line's top a line height and 10 points above the bottom.
TEST(ShareImage, TheDateIsWhiteOverAHalfBlackShadowInTheBottomLeftCorner) {
    apptest::widgetsApp();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    for (qreal scale : {1.0, 2.0}) {
        const QColor grey(128, 128, 128);
        QImage picture = filled(QSize(300, 120) * scale, grey, scale);
        drawShareDate(picture, QStringLiteral("Saturday, December 05, 2026"), font);
        Box white, shadow;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.red() > 240) white.add(x, y);
                // Half black over the grey: 64, where no letter covers it.
                if (c.red() < 70) shadow.add(x, y);
            }
        ASSERT_FALSE(white.empty());
        ASSERT_FALSE(shadow.empty());
        const QFontMetricsF metrics(font);
        const qreal lineTop = 120 - 10 - metrics.lineSpacing();
        EXPECT_GE(white.left, 10 * scale - 1) << scale;
        EXPECT_LE(white.left, 12 * scale) << scale;
        EXPECT_GE(white.top, lineTop * scale) << scale;
        EXPECT_LE(white.bottom, (120 - 10) * scale) << scale;
        // The shadow shows one point right of and below the letters (at their left the
        // letters cover it).
        EXPECT_EQ(shadow.right - white.right, int(scale)) << scale;
        EXPECT_EQ(shadow.bottom - white.bottom, int(scale)) << scale;
    }
}

class RecordingAlerts : public platform::AlertPresenter {
public:
    void showAlert(const QString& title, const QString& message, const QString&) override {
        alerts.push_back((title + ": " + message).toStdString());
    }
    std::vector<std::string> alerts;
};

class Sheet : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        platform::AlertPresenter::setShared(&alerts_);
        picture_ = filled(QSize(64, 48), Qt::darkCyan, 2);
    }
    void TearDown() override { platform::AlertPresenter::setShared(nullptr); }
    std::unique_ptr<ShareSheet> sheet(QString path) {
        return std::make_unique<ShareSheet>(
            QStringLiteral("https://nubi.example/share-nubiglobe #Nubiglobe"), picture_,
            [this] { ++done_; },
            [this, path](QWidget*) {
                ++asked_;
                return path;
            });
    }
    QTemporaryDir dir_;
    RecordingAlerts alerts_;
    QImage picture_;
    int done_ = 0, asked_ = 0;
};

TEST_F(Sheet, CopyPutsPictureAndTextOnTheClipboard) {
    auto s = sheet({});
    QGuiApplication::clipboard()->clear();
    apptest::click(s->copyButton());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().toStdString(), "https://nubi.example/share-nubiglobe #Nubiglobe");
    ASSERT_TRUE(data->hasImage());
    const QImage copied = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(copied.size(), QSize(64, 48));
    EXPECT_EQ(copied.pixelColor(5, 5), QColor(Qt::darkCyan));
    EXPECT_EQ(done_, 1);
}

TEST_F(Sheet, SaveAsWritesThePngTheUserNamesAndCloses) {
    const QString path = dir_.filePath("globe.png");
    auto s = sheet(path);
    apptest::click(s->saveButton());
    EXPECT_EQ(asked_, 1);
    QImageReader reader(path, "png");
    const QImage saved = reader.read();
    ASSERT_FALSE(saved.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(saved.size(), QSize(64, 48));
    EXPECT_EQ(saved.pixelColor(10, 10), QColor(Qt::darkCyan));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_TRUE(alerts_.alerts.empty());
    EXPECT_EQ(done_, 1);
}

// A cancelled dialog does nothing; a file that cannot be written is said, the sheet stays for
// another try, and nothing is left behind: no partial file, no temporary beside it.
TEST_F(Sheet, ACancelOrAFailedWriteLeavesNothingAndAFailureIsSaid) {
    sheet({})->saveAs();
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(alerts_.alerts.empty());

    ASSERT_TRUE(QDir(dir_.path()).mkdir("taken.png"));  // a folder where the file would go
    sheet(dir_.filePath("taken.png"))->saveAs();
    ASSERT_EQ(alerts_.alerts.size(), 1u);
    EXPECT_NE(alerts_.alerts[0].find("Could Not Save the Picture: Could not replace"),
              std::string::npos)
        << alerts_.alerts[0];
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_EQ(done_, 0);
}

TEST(SharePictureFile, ANullPictureIsAnErrorAndWritesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const platform::Status saved = savePicturePng(QImage(), dir.filePath("none.png"));
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// The desktop's sink: a plain popover pointing up at the button on a tablet, the modal stack on
// a phone; it knows its sheet shows, and closes it.
TEST(DesktopShareSink, ThePlainPopoverOnATabletTheStackOnAPhone) {
    apptest::widgetsApp();
    for (DeviceIdiom idiom : {DeviceIdiom::Tablet, DeviceIdiom::Phone}) {
        QWidget host;
        host.resize(800, 600);
        DeviceTraits traits(idiom);
        Presenter presenter(&host, traits);
        DesktopShareSink sink(presenter);
        EXPECT_FALSE(sink.isShowing());
        sink.share(QStringLiteral("link"), filled(QSize(40, 30), Qt::black, 1),
                   QRect(700, 10, 40, 30), kPopoverArrowDirectionUp);
        ASSERT_TRUE(sink.isShowing());
        auto* sheet = qobject_cast<ShareSheet*>(presenter.presentedViewController());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->text(), QStringLiteral("link"));
        if (idiom == DeviceIdiom::Tablet) {
            ASSERT_NE(presenter.popover(), nullptr);
            EXPECT_FALSE(presenter.popover()->useCustomBackground());
        } else {
            EXPECT_NE(presenter.navigationStack(), nullptr);
        }
        sheet->copy();  // done: the sheet closes
        EXPECT_FALSE(sink.isShowing());
    }
}

}  // namespace
