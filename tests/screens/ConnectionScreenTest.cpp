/*
 * Checks the connection screen from its plain decision functions up to real widgets. The first
 * tests compare tables of inputs with expected results: status to text, spinner and opacity, then
 * device and orientation to an image name. The image tests write small PNG files to temporary
 * directories and load them back. The fixture tests build a screen on a shown host and move its
 * fade by setting the animation's time, so none of them waits for a real fade. Test images are
 * plain colours derived from their names, so one pixel tells which image was chosen.
 */
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <vector>

#include "platform/Localization.h"
#include "screens/connection/ConnectionIssueViewController.h"
#include "screens/connection/ConnectionScreenViewController.h"
#include "screens/connection/ConnectionStatus.h"
#include "screens/connection/LaunchImage.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

using namespace screens;

const QString kFailedText = QString::fromUtf8(kConnectionFailedText);

// Numbers outside 1 to 4, here 0 and 7, carry no text and leave the spinner alone, yet still give
// a target opacity of 0. Status 3 is the one known status that fades the screen out.
TEST(ConnectionStatus, EachStatusSetsLineSpinnerAndOpacity) {
    struct Case {
        int status;
        const char* line;  // null: unchanged
        SpinnerChange spinner;
        double alpha;
    } cases[] = {
        {1, "Connecting...", SpinnerChange::Start, 1.0},
        {2, "Connection failed\nPlease check your network connection!", SpinnerChange::Stop, 1.0},
        {3, "Connected", SpinnerChange::Stop, 0.0},
        {4, "Data download failed.", SpinnerChange::Stop, 1.0},
        {0, nullptr, SpinnerChange::Unchanged, 0.0},
        {7, nullptr, SpinnerChange::Unchanged, 0.0},
    };
    for (const Case& c : cases) {
        const ConnectionStatusChange change = changeForConnectionStatus(c.status);
        if (c.line)
            EXPECT_EQ(change.statusLineKey, QString::fromUtf8(c.line)) << c.status;
        else
            EXPECT_FALSE(change.statusLineKey) << c.status;
        EXPECT_EQ(change.spinner, c.spinner) << c.status;
        EXPECT_EQ(change.targetAlpha, c.alpha) << c.status;
    }
}

// The result tells whether the new status differs from the stored one. The model starts at 0, so
// setting 0 first reports no change; then 3 is a change, a second 3 is not, and 2 is.
TEST(ConnectionStatus, OnlyAChangeOfStatusDoesAnything) {
    ConnectionStatusModel model;
    EXPECT_EQ(model.status(), 0);
    EXPECT_FALSE(model.setConnectionStatus(0));
    EXPECT_TRUE(model.setConnectionStatus(3));
    EXPECT_FALSE(model.setConnectionStatus(3));
    EXPECT_TRUE(model.setConnectionStatus(2));
    EXPECT_EQ(model.status(), 2);
}

// The text constants serve as the table's keys, so rewording one without changing its entry in the
// resources directory fails here.
TEST(ConnectionStatus, TheAppTableHasEveryText) {
    const platform::Localization table =
        platform::Localization::loadTable(NUBI_SOURCE_DIR "/resources");
    for (const char* key : {kConnectingText, kConnectionFailedText, kConnectedText,
                            kServiceFailedText, kConnectionIssueTitle, kConnectionIssueDescription})
        EXPECT_TRUE(table.contains(QString::fromUtf8(key))) << key;
}

// Orientations 1 and 2 count as portrait, 3 and 4 as landscape. A tablet gets a file name and an
// equal image name; a phone gets no file, and its height picks the name: 568 with orientation 4
// gives Default-Landscape-iphone5, while 480 with 3 gives Default-Landscape-iphone4.
TEST(LaunchImage, ChosenByIdiomScreenAndOrientation) {
    struct Case {
        bool tablet;
        double height;
        int orientation;
        const char* file;
        const char* name;
    } cases[] = {
        {true, 1024, 1, "Default-Portrait~ipad.png", "Default-Portrait~ipad.png"},
        {true, 1024, 2, "Default-Portrait~ipad.png", "Default-Portrait~ipad.png"},
        {true, 1024, 3, "Default-Landscape~ipad.png", "Default-Landscape~ipad.png"},
        {true, 1024, 4, "Default-Landscape~ipad.png", "Default-Landscape~ipad.png"},
        {false, 568, 1, "", "Default-568h"},
        {false, 568, 4, "", "Default-Landscape-iphone5"},
        {false, 480, 2, "", "Default"},
        {false, 480, 3, "", "Default-Landscape-iphone4"},
    };
    for (const Case& c : cases) {
        const LaunchImageSource source = launchImageSource({c.tablet, c.height}, c.orientation);
        EXPECT_EQ(source.resourceFile, QLatin1String(c.file)) << c.name << c.orientation;
        EXPECT_EQ(source.imageName, QLatin1String(c.name)) << c.orientation;
    }
}

// What counts is crossing between the pairs 1, 2 and 3, 4. From 1 to 3 crosses; from 3 to 4 the
// number changes but the image stays.
TEST(LaunchImage, OnlyATurnBetweenPortraitAndLandscapeChangesIt) {
    struct Case {
        int from, to;
        bool changes;
    } cases[] = {{1, 3, true}, {4, 2, true}, {3, 4, false}, {1, 2, false}, {3, 3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(rotationChangesLaunchImage(c.from, c.to), c.changes) << c.from << c.to;
}

// Named images of one colour each, counting what was asked for.
struct TestImages {
    // Grows by one on every lookup, repeated names included, so an unchanged size proves that no
    // named image was requested.
    std::vector<QString> asked;
    // The name's hash picks a hue from 0 to 359. The trip through rgb() matters because QColor's
    // comparison also looks at the colour model, and pixelColor() returns an RGB colour. With the
    // value fixed at 200 no channel reaches 255, so the result can't equal the pure red that tests
    // save to files.
    static QColor colourOf(const QString& name) {
        return QColor(QColor::fromHsv(int(qHash(name) % 360), 200, 200).rgb());
    }
    // The returned function holds a pointer to this object, so the object must stay in place for
    // as long as the function may be called.
    ImageLookup lookup() {
        return [this](const QString& name) {
            asked.push_back(name);
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(colourOf(name));
            return image;
        };
    }
};

QImage solid(QColor colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// One portrait source goes through three states of the same file: absent, unreadable and good. The
// lookup count runs 1, 2, 2, since the last load no longer falls back.
TEST(LaunchImage, ATabletReadsTheBundleFileAndElseTheNamedImage) {
    QTemporaryDir bundle;
    TestImages images;
    const LaunchImageSource portrait = launchImageSource({true, 1024}, 1);
    // No file: the named image.
    EXPECT_EQ(loadLaunchImage(portrait, bundle.path(), images.lookup()).pixelColor(0, 0),
              TestImages::colourOf(portrait.imageName));
    // A file that does not read as an image: the named image too.
    QFile broken(bundle.filePath(portrait.resourceFile));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The bytes open with the PNG signature but hold no image data, so neither the file's
    // existence nor its first bytes are enough to make it count as an image.
    broken.write("\x89PNG\r\n\x1a\n truncated");
    // Closing flushes the buffered bytes, so the loader below finds them on disk.
    broken.close();
    EXPECT_EQ(loadLaunchImage(portrait, bundle.path(), images.lookup()).pixelColor(0, 0),
              TestImages::colourOf(portrait.imageName));
    EXPECT_EQ(images.asked.size(), 2u);
    // A good file wins and the named images are not asked.
    ASSERT_TRUE(solid(Qt::red).save(bundle.filePath(portrait.resourceFile), "PNG"));
    EXPECT_EQ(loadLaunchImage(portrait, bundle.path(), images.lookup()).pixelColor(0, 0),
              QColor(Qt::red));
    EXPECT_EQ(images.asked.size(), 2u);
}

// The pixel ratio follows the file that was found, not the scale asked for. "retina" at scale 1
// has only an @2x file and comes back with ratio 2; "plain" at scale 2 has only the single size
// and comes back with ratio 1. "both.png" at 3 shows that an extension is accepted and that scales
// above 2 still use the @2x file.
TEST(BundleImages, TheScaleChoosesBetweenTheTwoSizes) {
    QTemporaryDir bundle;
    ASSERT_TRUE(solid(Qt::red).save(bundle.filePath("both.png")));
    ASSERT_TRUE(solid(Qt::blue).save(bundle.filePath("both@2x.png")));
    ASSERT_TRUE(solid(Qt::green).save(bundle.filePath("retina@2x.png")));
    ASSERT_TRUE(solid(Qt::yellow).save(bundle.filePath("plain.png")));
    struct Case {
        const char* name;
        qreal scale;
        QColor colour;
        qreal ratio;
    } cases[] = {
        {"both", 1, Qt::red, 1},     {"both", 2, Qt::blue, 2},    {"both.png", 3, Qt::blue, 2},
        {"retina", 1, Qt::green, 2}, {"plain", 2, Qt::yellow, 1},
    };
    for (const Case& c : cases) {
        const QImage image = bundleImageNamed(bundle.path(), QLatin1String(c.name), c.scale);
        // Stops the test here, as a null image has no pixel to compare.
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.pixelColor(0, 0), c.colour) << c.name << c.scale;
        EXPECT_EQ(image.devicePixelRatio(), c.ratio) << c.name << c.scale;
    }
    EXPECT_TRUE(bundleImageNamed(bundle.path(), "missing", 2).isNull());
    EXPECT_TRUE(bundleImageNamed(bundle.path(), "", 2).isNull());
}

TEST(BundleImages, TheAppBundleHasEveryLaunchAndClockImage) {
    const QString bundle = QStringLiteral(NUBI_SOURCE_DIR "/resources");
    const ImageLookup named = [&](const QString& name) {
        return bundleImageNamed(bundle, name, 2);
    };
    // Two devices, two heights and four orientations make 16 combinations, each run through the
    // same choice and loading functions the other tests use.
    for (bool tablet : {true, false})
        for (double height : {480.0, 568.0})
            for (int orientation : {1, 2, 3, 4}) {
                const LaunchImageSource source = launchImageSource({tablet, height}, orientation);
                // The named lookup is passed as the fallback, so a tablet combination passes with
                // either its own file or a named image.
                EXPECT_FALSE(loadLaunchImage(source, bundle, named).isNull())
                    << source.imageName.toStdString();
            }
    for (const char* name :
         {"clock_face", "clock_face_black", "clock_big_hand", "clock_big_hand_black",
          "clock_little_hand", "clock_little_hand_black"})
        EXPECT_FALSE(named(QLatin1String(name)).isNull()) << name;
}

struct ConnectionScreenFixture : ::testing::Test {
    ConnectionScreenFixture() {
        host.resize(300, 400);
        // A child widget counts as visible only while its ancestors are shown; without this the
        // isVisible() checks would fail.
        host.show();
    }

    // The host is the parent and so owns the screen; tests need not delete it. The counter is
    // connected after construction, so a fade begun in the constructor is not counted, and tests
    // compare with an earlier count instead of assuming zero.
    ConnectionScreenViewController* makeScreen(LaunchDevice device, int orientation) {
        auto* screen = new ConnectionScreenViewController(
            {screenstest::appStrings(), images.lookup(), bundle.path(), device, orientation},
            &host);
        screen->resize(host.size());
        QObject::connect(screen->fadeAnimation(), &QAbstractAnimation::stateChanged,
                         [this](QAbstractAnimation::State state) {
                             // Adds 1 on entering Running and 0 for other states, so a fade that
                             // ends is not counted again.
                             fadesStarted += state == QAbstractAnimation::Running;
                         });
        return screen;
    }

    // The running fade jumps to its end, as 0.5 s later.
    static void finishFade(ConnectionScreenViewController& screen) {
        QAbstractAnimation* fade = screen.fadeAnimation();
        // Reaching the full duration also stops the animation, so whatever the screen does at the
        // end of a fade happens within this call, without an event loop. A stopped fade is left
        // alone, because setting its time could still apply a value.
        if (fade->state() == QAbstractAnimation::Running) fade->setCurrentTime(fade->duration());
    }

    // Must stay ahead of the host: members are built in order of declaration, and a QWidget needs
    // the application to exist first.
    QApplication& app = screenstest::widgetsApp();
    QWidget host;
    QTemporaryDir bundle;
    TestImages images;
    int fadesStarted = 0;
};

// The view and its status line have separate opacities. The view starts at 1 while the line climbs
// from 0 to 1 over 500 ms.
TEST_F(ConnectionScreenFixture, ItStartsConnectingOverTheLaunchImageAndFadesTheLineIn) {
    ConnectionScreenViewController* screen = makeScreen({false, 480}, 1);
    EXPECT_EQ(screen->connectionStatus(), 1);
    EXPECT_EQ(screen->statusText(), QStringLiteral("Connecting..."));
    EXPECT_TRUE(screen->isSpinnerAnimating());
    EXPECT_EQ(screen->viewAlpha(), 1.0);  // the image covers the globe at once
    EXPECT_EQ(screen->statusAlpha(), 0.0);
    EXPECT_EQ(screen->fadeAnimation()->duration(), 500);
    finishFade(*screen);
    EXPECT_EQ(screen->statusAlpha(), 1.0);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->backgroundImage().pixelColor(0, 0), TestImages::colourOf("Default"));
}

TEST_F(ConnectionScreenFixture, ConnectedTwiceFadesOnce) {
    ConnectionScreenViewController* screen = makeScreen({true, 1024}, 3);
    finishFade(*screen);
    // Taken once the opening fade is over, so the single increase expected below belongs to the
    // change to status 3.
    const int before = fadesStarted;

    screen->setConnectionStatus(3);
    EXPECT_EQ(fadesStarted, before + 1);
    EXPECT_EQ(screen->statusText(), QStringLiteral("Connected"));
    EXPECT_FALSE(screen->isSpinnerAnimating());
    screen->setConnectionStatus(3);  // the next frame, mid-fade
    finishFade(*screen);
    // At the end of the fade the screen is really hidden, not merely transparent.
    EXPECT_TRUE(screen->isHidden());
    EXPECT_EQ(screen->viewAlpha(), 0.0);
    screen->setConnectionStatus(3);  // and after it
    EXPECT_EQ(fadesStarted, before + 1);
    EXPECT_EQ(screen->fadeAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_TRUE(screen->isHidden());
}

TEST_F(ConnectionScreenFixture, FailedAfterConnectedFadesBackInWithTheTwoLineText) {
    ConnectionScreenViewController* screen = makeScreen({true, 1024}, 3);
    screen->setConnectionStatus(3);
    finishFade(*screen);
    ASSERT_TRUE(screen->isHidden());

    screen->setConnectionStatus(2);
    // The screen must be shown as soon as the status changes, while its opacity is still 0;
    // otherwise the fade would run on a hidden widget.
    EXPECT_FALSE(screen->isHidden());
    EXPECT_EQ(screen->viewAlpha(), 0.0);  // it fades in from where it was
    finishFade(*screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->viewAlpha(), 1.0);
    EXPECT_EQ(screen->statusAlpha(), 1.0);
    EXPECT_EQ(screen->statusText(), kFailedText);
    EXPECT_EQ(screen->statusText().count('\n'), 1);
    EXPECT_FALSE(screen->isSpinnerAnimating());

    // Drawn: the launch image, and the status line over it.
    const QImage drawn = screen->grab().toImage();
    const QColor background = TestImages::colourOf("Default-Landscape~ipad.png");
    EXPECT_EQ(drawn.pixelColor(2, 2), background);
    // Looks for the text in the bottom quarter, rows 300 to 399 of a 400 pixel grab. The
    // background colours have a lightness of about 121, far below 230, so only the bright text is
    // counted.
    int white = 0;
    for (int y = drawn.height() * 3 / 4; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) white += drawn.pixelColor(x, y).lightness() > 230;
    EXPECT_GT(white, 20);
}

TEST_F(ConnectionScreenFixture, AStatusThatCutsAFadeShortIsNotHiddenByIt) {
    ConnectionScreenViewController* screen = makeScreen({true, 1024}, 3);
    finishFade(*screen);
    screen->setConnectionStatus(3);
    // Leaves the 500 ms fade-out two fifths done, so the next status arrives while the screen is
    // still on its way to being hidden.
    screen->fadeAnimation()->setCurrentTime(200);
    screen->setConnectionStatus(2);  // the data service went away during the fade
    finishFade(*screen);
    // The hiding that belongs to status 3 must not happen when the later fade ends.
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->viewAlpha(), 1.0);
    EXPECT_EQ(screen->statusText(), kFailedText);
}

// The turns go 1, 4, 3, 2. The first and last cross between portrait and landscape and swap the
// image; 4 to 3 must not even ask for one.
TEST_F(ConnectionScreenFixture, APhoneTurnsItsImageOnlyBetweenPortraitAndLandscape) {
    ConnectionScreenViewController* screen = makeScreen({false, 568}, 1);
    EXPECT_EQ(screen->backgroundImage().pixelColor(0, 0), TestImages::colourOf("Default-568h"));
    screen->willRotateToInterfaceOrientation(4, 0.3);
    EXPECT_EQ(screen->backgroundImage().pixelColor(0, 0),
              TestImages::colourOf("Default-Landscape-iphone5"));
    const size_t asked = images.asked.size();
    screen->willRotateToInterfaceOrientation(3, 0.3);
    EXPECT_EQ(images.asked.size(), asked);
    EXPECT_EQ(screen->backgroundImage().pixelColor(0, 0),
              TestImages::colourOf("Default-Landscape-iphone5"));
    screen->willRotateToInterfaceOrientation(2, 0.3);
    EXPECT_EQ(screen->backgroundImage().pixelColor(0, 0), TestImages::colourOf("Default-568h"));
}

TEST_F(ConnectionScreenFixture, ATabletWithoutTheFileShowsTheNamedImage) {
    ConnectionScreenViewController* screen = makeScreen({true, 1024}, 1);
    EXPECT_EQ(images.asked, std::vector<QString>{"Default-Portrait~ipad.png"});
    EXPECT_EQ(screen->backgroundImage().pixelColor(0, 0),
              TestImages::colourOf("Default-Portrait~ipad.png"));

    // Saved after the screen was built, so the red pixel below shows that the file is read at the
    // turn. The lookup count stays at the one request made at the start.
    ASSERT_TRUE(solid(Qt::red).save(bundle.filePath("Default-Landscape~ipad.png")));
    screen->willRotateToInterfaceOrientation(3, 0.3);
    EXPECT_EQ(screen->backgroundImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(images.asked.size(), 1u);
}

TEST_F(ConnectionScreenFixture, OnlyATabletStartsConnectingAgainWhenTheRootAppears) {
    for (bool tablet : {true, false}) {
        // The height is 1024 for the phone as well, leaving the tablet flag as the only difference
        // between the rounds.
        ConnectionScreenViewController* screen = makeScreen({tablet, 1024}, 3);
        screen->setConnectionStatus(3);
        finishFade(*screen);
        screen->viewDidAppear();
        EXPECT_EQ(screen->connectionStatus(), tablet ? 1 : 3) << tablet;
        EXPECT_EQ(screen->isHidden(), !tablet) << tablet;
        // Removes the screen from the host, so the next round starts without it.
        delete screen;
    }
}

TEST(ConnectionIssue, ShowsItsTextsAndLetsATabletPopoverShowThrough) {
    screenstest::widgetsApp();
    // Returns the description text for every key but the title's, so mixing up the two labels
    // would show.
    const StringLookup german = [](const QString& key) {
        if (key == QLatin1String(kConnectionIssueTitle))
            return QStringLiteral("Verbindungsproblem");
        return QStringLiteral("Datenabruf fehlgeschlagen");
    };
    ConnectionIssueViewController tablet({german, true});
    EXPECT_EQ(tablet.titleLabel()->text(), QStringLiteral("Verbindungsproblem"));
    EXPECT_EQ(tablet.descriptionLabel()->text(), QStringLiteral("Datenabruf fehlgeschlagen"));
    EXPECT_FALSE(tablet.autoFillBackground());

    ConnectionIssueViewController phone({screenstest::appStrings(), false});
    EXPECT_EQ(phone.titleLabel()->text(), QStringLiteral("Network Connection Issue"));
    EXPECT_TRUE(phone.autoFillBackground());
    EXPECT_GT(phone.sizeHint().height(), 0);
}

}  // namespace
