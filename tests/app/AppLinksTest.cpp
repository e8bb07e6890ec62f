// Links from outside: scene links, push payloads and their actions, the push token, the
// sibling app's link, webcam pages and the hand-off of a second start.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/links/DesktopURLs.h"
#include "app/links/IncomingLinks.h"
#include "app/links/LinkHandOff.h"
#include "app/scenes/SceneArchive.h"
#include "app/strings/LocalizedStrings.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/KeyedArchive.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/HVNotificationToken.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RecordingLinkTarget.h"

namespace {

using app::NubiglobeAppDelegate;

app::PluviScenePtr sampleScene(const char* title = "Alps") {
    return std::make_shared<app::PluviScene>(QString::fromUtf8(title), 5,
                                             app::ViewRect{0.1f, 0.2f, 0.3f, -0.4f});
}

QString sceneJSON(const char* title) { return sampleScene(title)->toJson(); }

QVariantMap sceneObject(const char* title) {
    return QJsonDocument::fromJson(sceneJSON(title).toUtf8()).object().toVariantMap();
}

TEST(SceneLinks, OnlyALinkCarryingASceneArchiveIsRead) {
    app::registerSceneArchiveClasses();
    auto link = app::linkForScene(sampleScene());
    ASSERT_TRUE(link.ok());
    auto read = app::sceneFromLink(*link);
    ASSERT_TRUE(read.ok()) << read.error().description;
    EXPECT_EQ((*read)->title(), QString("Alps"));
    EXPECT_EQ((*read)->dataType(), 5);

    // Line breaks and other characters outside Base64's alphabet are skipped.
    const QString rest = link->mid(qsizetype(sizeof app::kSceneLinkPrefix) - 1);
    const QString broken = QString::fromLatin1(app::kSceneLinkPrefix) + rest.left(20) +
                           QStringLiteral("%0D%0A") + rest.mid(20, 30) + "*" + rest.mid(50);
    EXPECT_TRUE(app::sceneFromLink(broken).ok());

    auto archivedString = platform::KeyedArchiver::archivedDataWithRootObject(QVariant("text"));
    ASSERT_TRUE(archivedString.ok());
    const struct {
        const char* what;
        QString link;
    } refused[] = {
        {"empty rest", app::kSceneLinkPrefix},
        {"another scheme", QStringLiteral("other://?scene=") + rest},
        {"no Base64", QStringLiteral("nubiglobe://?scene=%%%%")},
        {"no archive",
         QStringLiteral("nubiglobe://?scene=") + QByteArray("not an archive").toBase64()},
        {"archive of another class",
         QStringLiteral("nubiglobe://?scene=") + archivedString->toBase64().toPercentEncoding()},
        {"cut short", link->left(link->size() / 2)},
    };
    for (const auto& c : refused) EXPECT_FALSE(app::sceneFromLink(c.link).ok()) << c.what;
}

TEST(SiblingAppLink, CarriesThePlaceAsEscapedBase64Lines) {
    EXPECT_EQ(app::siblingAppURL(std::nullopt).toString(), "ombrelo:");
    // Long enough for three lines of Base64; "~~~" gives a "+" and "???" a "/".
    const QVariantMap place{{"name", QString(60, 'x') + "~~~???"}, {"lat", 47.5}};
    const QUrl url = app::siblingAppURL(place);
    const QByteArray encoded = url.toEncoded();
    ASSERT_TRUE(encoded.startsWith("ombrelo://?location=")) << encoded.constData();
    const QByteArray rest = encoded.mid(20);
    EXPECT_FALSE(rest.contains('+'));
    EXPECT_TRUE(rest.contains("%2B"));
    EXPECT_TRUE(rest.contains('/'));
    EXPECT_TRUE(rest.contains('='));
    const QByteArray text = QByteArray::fromPercentEncoding(rest);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 65);  // 64 and the CR
    EXPECT_TRUE(lines[0].endsWith('\r'));
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromBase64(text));
    EXPECT_EQ(json.object().toVariantMap(), place);
    EXPECT_FALSE(QByteArray::fromBase64(text).contains(' '));  // compact JSON
}

TEST(HandOffMessages, ReadBackOrRefused) {
    const app::HandOff link{QStringLiteral("nubiglobe://?scene=abc"), {}};
    const app::HandOff push{{}, QVariantMap{{"storm", QVariantMap()}}};
    const app::HandOff plainStart{};
    for (const app::HandOff& handOff : {link, push, plainStart}) {
        auto read = app::readHandOffMessage(app::handOffMessage(handOff));
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(*read, handOff);
    }
    const QByteArray refused[] = {
        "",
        "[]",
        "{\"other\": 1}",
        "{\"link\": 5}",
        "{\"push\": \"text\"}",
        "{\"link\": \"\"}",
        "{\"link\":",
        QByteArray(app::kMaxHandOffBytes + 1, ' '),
    };
    for (const QByteArray& message : refused)
        EXPECT_FALSE(app::readHandOffMessage(message).ok()) << message.left(30).constData();
}

// The alerts shown while it is installed: title, message and button of each.
class RecordingAlerts : public platform::AlertPresenter {
public:
    RecordingAlerts() : installed_(platform::AlertPresenter::shared()) {
        platform::AlertPresenter::setShared(this);
    }
    ~RecordingAlerts() override { platform::AlertPresenter::setShared(installed_); }
    void showAlert(const QString& title, const QString& message, const QString& button) override {
        shown.push_back({title, message, button});
    }
    std::vector<QStringList> shown;

private:
    platform::AlertPresenter* installed_;
};

// A web address handed to the desktop's browser: without one, the user is told, by the address.
TEST(BrowserHandOff, WithoutABrowserTheUserIsTold) {
    apptest::widgetsApp();
    RecordingAlerts alerts;
    const QUrl store("https://store.example/app?id=1");
    std::vector<QUrl> opened;
    for (const bool browser : {true, false}) {
        SCOPED_TRACE(browser);
        alerts.shown.clear();
        EXPECT_EQ(app::openURLInBrowser(store,
                                        [&](const QUrl& url) {
                                            opened.push_back(url);
                                            return browser;
                                        }),
                  browser);
        EXPECT_EQ(opened.back(), store);
        if (browser) {
            EXPECT_TRUE(alerts.shown.empty());
            continue;
        }
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0][0], app::localizedString("No Web Browser"));
        EXPECT_EQ(alerts.shown[0][1], app::localizedFormat("No web browser could be opened for %@.",
                                                           {store.toDisplayString()}));
        EXPECT_TRUE(alerts.shown[0][1].contains("store.example"))
            << alerts.shown[0][1].toStdString();
        EXPECT_EQ(alerts.shown[0][2], app::localizedString("OK"));
    }
}

using Sent = app::LinkHandOff::Sent;

// Runs `send` on a thread of its own while the main loop, where the app answers, runs.
template <typename Send>
auto sendInBackground(Send send) {
    decltype(send()) result{};
    bool done = false;
    std::thread client([&] {
        result = send();
        platform::dispatchMain([&] { done = true; });
    });
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return done; }, 20.0));
    client.join();
    return result;
}

// The app that listens, and what it took.
struct HandOffServer {
    explicit HandOffServer(const QString& name) {
        EXPECT_TRUE(server.listen(name)) << server.errorString().toStdString();
        QObject::connect(&server, &app::LinkHandOff::received,
                         [this](const app::HandOff& handOff) { received.push_back(handOff); });
    }
    app::LinkHandOff server;
    std::vector<app::HandOff> received;
};

// A second start hands its link to the running app over the local socket; the app answers
// whether it took the message.
TEST(HandOffSocket, ASecondStartsLinkReachesTheRunningApp) {
    apptest::widgetsApp();
    QTemporaryDir dir;
    const QString name = app::LinkHandOff::serverName(dir.path());
    // Nobody listens yet.
    EXPECT_EQ(app::LinkHandOff::send(name, {QStringLiteral("nubiglobe://?scene=x"), {}}, 500),
              Sent::NobodyListens);

    HandOffServer app(name);
    const app::HandOff handOff{QStringLiteral("nubiglobe://?scene=abc"), {}};
    EXPECT_EQ(sendInBackground([&] { return app::LinkHandOff::send(name, handOff); }), Sent::Taken);
    ASSERT_EQ(app.received.size(), 1u);
    EXPECT_EQ(app.received[0], handOff);

    // An app busy for longer than the second start waits to connect still gets the message,
    // and the second start its answer (it would otherwise go on to start a second app).
    {
        Sent sent = Sent::NoAnswer;
        bool done = false;
        std::thread client([&] {
            sent = app::LinkHandOff::send(name, handOff, 50);
            platform::dispatchMain([&] { done = true; });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the app is busy
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return done; }, 10.0));
        client.join();
        EXPECT_EQ(sent, Sent::Taken);
        EXPECT_EQ(app.received.size(), 2u);
    }

    // A message that is no hand-off, and one announcing more than the largest, are refused.
    auto raw = [&](QByteArray header, QByteArray body) {
        return [=] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(3000)) return false;
            socket.write(header + body);
            socket.waitForBytesWritten(3000);
            char answer = 0;
            return socket.waitForReadyRead(3000) && socket.getChar(&answer) && answer == '1';
        };
    };
    EXPECT_FALSE(sendInBackground(raw(QByteArray("\0\0\0\2", 4), "[]")));
    EXPECT_FALSE(sendInBackground(raw(QByteArray("\x7f\0\0\0", 4), "{}")));
    EXPECT_EQ(app.received.size(), 2u);
}

// One name per data folder, however the folder is reached: through a symbolic link, with a
// trailing slash or a "..", and before it is made (by its parent's real path).
TEST(HandOffSocket, TheNameIsTheDataFoldersOwn) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("real/data")));
    ASSERT_TRUE(QFile::link(dir.filePath("real"), dir.filePath("link")));
    const auto name = [&](const char* path) {
        return app::LinkHandOff::serverName(dir.filePath(QString::fromUtf8(path)));
    };
    const QString data = name("real/data");
    EXPECT_EQ(name("link/data"), data);
    EXPECT_EQ(name("real/data/"), data);
    EXPECT_EQ(name("real/other/../data"), data);
    EXPECT_EQ(name("link/new"), name("real/new"));
    EXPECT_EQ(name("link/new/deeper"), name("real/new/deeper"));
    EXPECT_NE(name("real/new"), data);
    EXPECT_NE(name("real"), data);
}

// A running app that does not answer (its event loop does not run here) is told as such
// within the limit; the message it reads later is not acted on, since the start that sent it
// has given up and told its user so.
TEST(HandOffSocket, AnAppThatDoesNotAnswerIsToldAndTakesNothingLater) {
    apptest::widgetsApp();
    QTemporaryDir dir;
    const QString name = app::LinkHandOff::serverName(dir.path());
    HandOffServer app(name);
    const app::HandOff late{QStringLiteral("nubiglobe://?scene=late"), {}};
    EXPECT_EQ(app::LinkHandOff::send(name, late, 3000, 200), Sent::NoAnswer);

    // The app comes back: the next start's message is taken, the given-up one never.
    const app::HandOff next{QStringLiteral("nubiglobe://?scene=next"), {}};
    EXPECT_EQ(sendInBackground([&] { return app::LinkHandOff::send(name, next); }), Sent::Taken);
    EXPECT_EQ(app.received, std::vector<app::HandOff>{next});
}

// A quitting app takes no hand-over: its socket goes, and a connection it has not answered yet
// is closed unanswered, so that its start waits for the app's end rather than ending.
TEST(HandOffSocket, AQuittingAppTakesNoHandOver) {
    apptest::widgetsApp();
    QTemporaryDir dir;
    const QString name = app::LinkHandOff::serverName(dir.path());
    HandOffServer app(name);
    // A start whose message has not all come yet.
    bool connected = false, closed = false, answered = false;
    std::thread client([&] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(3000)) return;
        socket.write(QByteArray("\0\0\0\x10", 4));
        socket.waitForBytesWritten(3000);
        platform::dispatchMain([&] { connected = true; });
        answered = socket.waitForReadyRead(10000);
        closed = socket.state() == QLocalSocket::UnconnectedState;
    });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return connected; }, 10.0));
    app.server.stopListening();
    client.join();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(closed);

    const app::HandOff handOff{QStringLiteral("nubiglobe://?scene=abc"), {}};
    EXPECT_EQ(sendInBackground([&] { return app::LinkHandOff::send(name, handOff); }),
              Sent::NobodyListens);
    EXPECT_TRUE(app.received.empty());
}

class AppLinks : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        app::registerSceneArchiveClasses();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<platform::UserDefaults>(
            dir_.filePath("Preferences/nubiglobe.plist").toStdString());
        NubiglobeAppDelegate::Environment env;
        env.defaults = defaults_.get();
        env.center = &center_;
        env.linkTarget = [this] { return rootShown_ ? &target_ : nullptr; };
        env.schedule = [this](int ms, std::function<void()> action) {
            delays_.push_back(ms);
            pending_.push_back(std::move(action));
        };
        env.canOpenURL = [this](const QUrl&) { return siblingInstalled_; };
        env.openURL = [this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        };
        env.registerNotificationToken = [this](const services::HVNotificationToken& token) {
            tokens_.push_back(token);
        };
        delegate_ = std::make_unique<NubiglobeAppDelegate>(std::move(env));
    }

    // Runs the actions scheduled so far, in order.
    void runScheduled() {
        auto actions = std::move(pending_);
        pending_.clear();
        for (auto& action : actions) action();
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    platform::NotificationCenter center_;
    apptest::RecordingLinkTarget target_;
    bool rootShown_ = true;
    bool siblingInstalled_ = true;
    std::vector<int> delays_;
    std::vector<std::function<void()>> pending_;
    std::vector<QUrl> opened_;
    std::vector<services::HVNotificationToken> tokens_;
    std::unique_ptr<NubiglobeAppDelegate> delegate_;
};

TEST_F(AppLinks, ASceneLinkReachesTheRootOrIsRefused) {
    auto link = app::linkForScene(sampleScene("Link"));
    ASSERT_TRUE(link.ok());
    EXPECT_TRUE(delegate_->applicationOpenURLSourceApplicationAnnotation(QUrl(*link)));
    EXPECT_EQ(target_.calls, QStringList{"scene Link"});
    EXPECT_FALSE(delegate_->applicationOpenURLSourceApplicationAnnotation(QUrl()));
    EXPECT_FALSE(delegate_->applicationOpenURLSourceApplicationAnnotation(
        QUrl(QString::fromLatin1(app::kSceneLinkPrefix))));
    // The same link as a second start's hand-off.
    delegate_->handOffReceived({*link, {}});
    EXPECT_EQ(target_.calls.size(), 2);
    // Without a root screen the link is still a scene link, but nothing is shown.
    rootShown_ = false;
    EXPECT_TRUE(delegate_->applicationOpenURLSourceApplicationAnnotation(QUrl(*link)));
    EXPECT_EQ(target_.calls.size(), 2);
}

// Numbers from outside that name no view of the globe: the link or the message is refused
// before it reaches the globe, the user is told in the window, and the view stays. A view a
// little out of the camera's range still goes on (the camera brings it into range).
TEST_F(AppLinks, LinksAndMessagesNamingNoViewAreRefusedAndTold) {
    RecordingAlerts alerts;
    const QString linkRefused = app::localizedString("The link cannot be opened");
    const QString messageRefused = app::localizedString("The message cannot be shown");
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    auto link = [](app::ViewRect rect) {
        auto text =
            app::linkForScene(std::make_shared<app::PluviScene>(QStringLiteral("Link"), 4, rect));
        EXPECT_TRUE(text.ok());
        return text.ok() ? *text : QString();
    };
    auto rect = [](double x, double y, double w, double h) {
        return QVariantMap{{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}};
    };
    auto pushedScene = [](QVariantMap r) {
        return QVariantMap{{"scene", QVariantMap{{"t", "Pushed"}, {"d", 1}, {"r", r}}}};
    };
    auto stormAt = [](double lat, double lon) {
        return QVariantMap{
            {"storm",
             QVariantMap{{"location", QVariantMap{{"lat", lat}, {"lon", lon}, {"zoom", 0.5}}}}}};
    };
    const struct {
        const char* what;
        QString link;         // a scene link, or
        QVariantMap payload;  // a push message
        QString told;         // the alert's title, or empty: shown
    } cases[] = {
        {"link far off east", link({1e20f, 50, 50, -35}), {}, linkRefused},
        {"link far off west", link({-1e20f, 50, 50, -35}), {}, linkRefused},
        {"link far off north", link({10, 1e20f, 50, -35}), {}, linkRefused},
        {"link far wider than the globe", link({-1e20f, 50, 2e20f, -35}), {}, QString()},
        {"link of zero size", link({0, 0, 0, 0}), {}, linkRefused},
        {"link of negative width", link({10, 60, -50, -35}), {}, linkRefused},
        {"link upside down", link({10, 20, 50, 35}), {}, linkRefused},
        {"link of a speck", link({10, 50, 1e-30f, -1e-30f}), {}, QString()},
        {"link of more than the globe", link({-1e30f, 1e30f, 2e30f, -2e30f}), {}, QString()},
        {"link that is no scene", QStringLiteral("nubiglobe://?scene=%25%25"), {}, linkRefused},
        {"link of an ordinary view", link({5, 55, 20, -10}), {}, QString()},
        // The engine's own view zoomed far out in a wide window: centred two turns east.
        {"link of the whole globe in a wide window",
         link({13.38f, 524.68f, 1440, -900}),
         {},
         QString()},
        // A rectangle must reach within a turn and a half of the origin.
        {"link reaching a turn and a half east", link({535, 50, 40, -35}), {}, QString()},
        {"link reaching no nearer than that", link({545, 50, 40, -35}), {}, linkRefused},
        {"pushed scene far off", {}, pushedScene(rect(1e20, 50, 50, -35)), messageRefused},
        {"pushed scene without a view",
         {},
         QVariantMap{{"scene", QVariantMap{{"d", 1}}}},
         messageRefused},
        {"pushed scene not finite", {}, pushedScene(rect(nan, 50, 50, -35)), messageRefused},
        {"pushed scene infinite", {}, pushedScene(rect(0, 50, inf, -35)), messageRefused},
        {"pushed scene", {}, pushedScene(rect(5, 55, 20, -10)), QString()},
        {"storm far off east", {}, stormAt(10, 1e20), messageRefused},
        {"storm past the pole", {}, stormAt(91, 20), messageRefused},
        {"storm not a number", {}, stormAt(nan, 20), messageRefused},
        {"storm", {}, stormAt(10, 20), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A link at the start and one a second start hands over; a push message.
        for (int way = 0; way < (c.link.isEmpty() ? 1 : 2); ++way) {
            target_.calls.clear();
            alerts.shown.clear();
            if (c.link.isEmpty()) {
                delegate_->applicationDidReceiveRemoteNotification(c.payload);
                runScheduled();
            } else if (way == 0) {
                EXPECT_EQ(delegate_->applicationOpenURLSourceApplicationAnnotation(QUrl(c.link)),
                          c.told.isEmpty());
            } else {
                delegate_->handOffReceived({c.link, {}});
            }
            if (c.told.isEmpty()) {
                EXPECT_TRUE(alerts.shown.empty());
                ASSERT_FALSE(target_.calls.isEmpty());
                EXPECT_TRUE(target_.calls[0].startsWith("scene") ||
                            target_.calls[0].startsWith("center"))
                    << target_.calls[0].toStdString();
                continue;
            }
            // Nothing reaches the globe but what does not move it (a storm's wind layer).
            for (const QString& call : target_.calls)
                EXPECT_FALSE(call.startsWith("scene") || call.startsWith("center"))
                    << call.toStdString();
            ASSERT_EQ(alerts.shown.size(), 1u);
            EXPECT_EQ(alerts.shown[0][0], c.told);
            EXPECT_EQ(
                alerts.shown[0][1],
                c.told == linkRefused
                    ? app::localizedString("The link holds no view of the globe that can be shown.")
                    : app::localizedString(
                          "The message holds no view of the globe that can be shown."));
        }
    }
}

TEST_F(AppLinks, PushPayloadsRunTheirActionsASecondLaterInOrder) {
    delegate_->setApplicationIconBadgeNumber(3);
    const QVariantMap payload{
        {"popup", QVariantMap{{"link", "https://pages.test/news"}, {"title", "News"}}},
        {"storm", QVariantMap{{"location", QVariantMap{{"lat", 10}, {"lon", 20}, {"zoom", 0.5}}}}},
        {"scene", sceneObject("Pushed")},
    };
    delegate_->applicationDidReceiveRemoteNotification(payload);
    EXPECT_EQ(delegate_->applicationIconBadgeNumber(), 0);
    EXPECT_EQ(delays_, (std::vector<int>{1000, 1000, 1000}));
    EXPECT_TRUE(target_.calls.isEmpty());
    EXPECT_FALSE(delegate_->isStormBadgeEnabled());
    runScheduled();
    EXPECT_EQ(target_.calls, (QStringList{"scene Pushed", "center 10 20 0.5", "wind 1",
                                          "page https://pages.test/news"}));
    EXPECT_TRUE(delegate_->isStormBadgeEnabled());
    ASSERT_EQ(target_.pages.size(), 1u);
    const app::WebPageRequest& page = target_.pages[0];
    EXPECT_EQ(page.title, "News");
    EXPECT_TRUE(page.pushPopup);
    EXPECT_EQ(page.sheet, app::WebPageRequest::Sheet::Form);
    EXPECT_FALSE(page.leftButtonAction);  // no "location": only Done
}

TEST_F(AppLinks, StormPayloads) {
    const struct {
        const char* what;
        QVariant storm;
        QStringList calls;
    } cases[] = {
        {"empty", QVariantMap(), {}},
        {"location",
         QVariantMap{{"location", QVariantMap{{"lat", 10}, {"lon", 20}, {"zoom", 0.5}}}},
         {"center 10 20 0.5", "wind 1"}},
        {"location without numbers",
         QVariantMap{{"location", QVariantMap{{"lat", "north"}, {"lon", QVariantList{}}}}},
         {"center 0 0 0", "wind 1"}},
        {"scene that is no object", QVariantMap{{"scene", "text"}}, {}},
        {"scene", QVariantMap{{"scene", sceneObject("Storm")}}, {"scene Storm"}},
    };
    for (const auto& c : cases) {
        target_.calls.clear();
        delegate_->setStormBadgeEnabled(false);
        delegate_->analyzePushUserInfo({{"storm", c.storm}});
        runScheduled();
        EXPECT_EQ(target_.calls, c.calls) << c.what;
        EXPECT_TRUE(delegate_->isStormBadgeEnabled()) << c.what;
    }
}

TEST_F(AppLinks, APopupsShowButtonClosesThePageThenAppliesSceneLocationAndLayers) {
    // Without a link nothing shows, but the popup is kept.
    delegate_->loadPopup(QVariantMap{{"title", "Nothing"}});
    EXPECT_TRUE(target_.calls.isEmpty());
    EXPECT_TRUE(delegate_->lastPopup().has_value());

    delegate_->loadPopup(QVariantMap{{"link", "http://pages.test/a"},
                                     {"datatype", 9},
                                     {"location", QVariantMap{{"lat", 1}, {"lon", 2}, {"zoom", 1}}},
                                     {"scene", sceneObject("Popup")}});
    ASSERT_EQ(target_.pages.size(), 1u);
    const app::WebPageRequest page = target_.pages[0];
    EXPECT_EQ(page.title, app::localizedString("What's New?"));
    EXPECT_EQ(page.leftButtonTitle, app::localizedString("Show"));
    ASSERT_TRUE(page.leftButtonAction);
    page.leftButtonAction();
    EXPECT_EQ(target_.calls, (QStringList{"page http://pages.test/a", "dismiss", "scene Popup",
                                          "center 1 2 1", "layers 9"}));
    EXPECT_FALSE(delegate_->lastPopup().has_value());
}

TEST_F(AppLinks, APayloadWhileInactiveWaitsUntilTheAppIsActive) {
    const QVariantMap payload{{"scene", sceneObject("Later")}};
    std::optional<NubiglobeAppDelegate::BackgroundFetchResult> result;
    auto completion = [&](NubiglobeAppDelegate::BackgroundFetchResult r) { result = r; };
    delegate_->applicationDidReceiveRemoteNotificationFetchCompletionHandler(payload, completion);
    EXPECT_EQ(result, NubiglobeAppDelegate::BackgroundFetchResult::NewData);
    EXPECT_TRUE(delays_.empty());
    EXPECT_EQ(defaults_->objectForKey(app::kLastPushNotificationKey).toMap(), payload);
    // A new instance reads the stored payload from the file.
    platform::UserDefaults reread(dir_.filePath("Preferences/nubiglobe.plist").toStdString());
    EXPECT_TRUE(reread.objectForKey(app::kLastPushNotificationKey).isValid());

    delegate_->applicationStateChanged(Qt::ApplicationActive, true);
    EXPECT_FALSE(defaults_->objectForKey(app::kLastPushNotificationKey).isValid());
    EXPECT_EQ(delays_, std::vector<int>{1000});
    runScheduled();
    EXPECT_EQ(target_.calls, QStringList{"scene Later"});

    // While active it runs at once.
    delegate_->applicationDidReceiveRemoteNotificationFetchCompletionHandler(payload, completion);
    EXPECT_EQ(result, NubiglobeAppDelegate::BackgroundFetchResult::NoData);
    EXPECT_EQ(delays_.size(), 2u);
}

TEST_F(AppLinks, TheTokenIsStoredAsHexAndRegistered) {
    delegate_->setApplicationIconBadgeNumber(2);
    delegate_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        QByteArray("\x0a\xff\x00\x10", 4));
    EXPECT_EQ(defaults_->stringIfPresent(app::kDeviceTokenKey), QString("0AFF0010"));
    ASSERT_EQ(tokens_.size(), 1u);
    EXPECT_EQ(tokens_[0].deviceToken, "0AFF0010");
    EXPECT_EQ(tokens_[0].type, "APNS");
    EXPECT_EQ(tokens_[0].region, QLocale().name());
    EXPECT_FALSE(tokens_[0].lang.isEmpty());
    EXPECT_FALSE(tokens_[0].appIdent.isEmpty());
    EXPECT_EQ(delegate_->applicationIconBadgeNumber(), 0);
}

TEST_F(AppLinks, HandOutsToTheSiblingAppAndWebcamPages) {
    delegate_->openLocationInOmbrelo(nullptr);
    const auto berlin = model::LocationResult::defaultSearchResult();
    delegate_->openLocationInOmbrelo(&berlin);
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0].toString(), "ombrelo:");
    EXPECT_TRUE(opened_[1].toString().startsWith("ombrelo://?location="));
    siblingInstalled_ = false;
    delegate_->openLocationInOmbrelo(nullptr);
    EXPECT_EQ(opened_.size(), 2u);

    qputenv("NUBI_WEBCAM_PAGES_URL", "http://127.0.0.1:9/");
    delegate_->openWebCamInWebView(18446744073709551615ull);
    qunsetenv("NUBI_WEBCAM_PAGES_URL");
    ASSERT_EQ(target_.pages.size(), 1u);
    EXPECT_EQ(target_.pages[0].url.toString(), "http://127.0.0.1:9/webcam/18446744073709551615");
    EXPECT_EQ(target_.pages[0].sheet, app::WebPageRequest::Sheet::Page);
    EXPECT_FALSE(target_.pages[0].pushPopup);
}

}  // namespace
