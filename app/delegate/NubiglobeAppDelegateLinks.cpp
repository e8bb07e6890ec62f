// The application delegate's links from outside and hand-outs: scene links, push payloads and
// their actions, the push token, the sibling app's link and the webcams' pages.
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/globe/CameraInput.h"
#include "app/globe/GlobeCamera.h"
#include "app/links/DesktopURLs.h"
#include "app/strings/LocalizedStrings.h"
#include "platform/AlertPresenter.h"
#include "platform/UserDefaults.h"
#include "services/HVNotificationService.h"
#include "services/HVNotificationToken.h"
#include "services/WebPages.h"
#include "streaming/MapService.h"

namespace app {
namespace {

// Actions of a push payload start this long after it was analysed.
constexpr int kPushActionDelayMs = 1000;
// The webcam directory's pages for phones, and its name as the page's title.
constexpr char kWebCamPagesEnvironment[] = "NUBI_WEBCAM_PAGES_URL";
constexpr char kDefaultWebCamPages[] = "https://m.webcams.example";
constexpr char kWebCamDirectoryName[] = "webcams.travel";

// A link or a push message that names no view the globe can show: the user is told, in the
// window, and the view stays as it is.
struct Refusal {
    // Both texts are keys for localizedString as well as the English wording, so changing one here
    // also changes what is looked up.
    const char* title;
    const char* message;
};
constexpr Refusal kLinkRefused{"The link cannot be opened",
                               "The link holds no view of the globe that can be shown."};
constexpr Refusal kMessageRefused{"The message cannot be shown",
                                  "The message holds no view of the globe that can be shown."};

// The lookup happens when the alert is raised, not when the constants are built.
void tellNothingToShow(const Refusal& refusal) {
    platform::AlertPresenter::present(localizedString(refusal.title),
                                      localizedString(refusal.message), localizedString("Ok"));
}

// Only the presence of a result from camerainput::viewRect counts; the view it computes is
// dropped. The scene is taken by reference, so callers must rule out a null pointer first.
bool hasShowableView(const PluviScene& scene) {
    return camerainput::viewRect(scene.viewRect(), GlobeCamera::kMaxScale).has_value();
}

}  // namespace

// The timer has this delegate as its context object, so an action still pending when the delegate
// is destroyed does not run. The actions capture `this` and rely on that; a scheduler supplied
// through env_ has to give the same guarantee itself.
void NubiglobeAppDelegate::schedule(int ms, std::function<void()> action) {
    if (env_.schedule)
        env_.schedule(ms, std::move(action));
    else
        QTimer::singleShot(ms, this, std::move(action));
}

bool NubiglobeAppDelegate::applicationOpenURLSourceApplicationAnnotation(const QUrl& url,
                                                                         const QString&,
                                                                         const QVariant&) {
    // An empty address is turned down quietly; the alert is for links that were given but hold
    // nothing to show.
    if (url.isEmpty()) return false;
    // The text goes on with its percent escapes in place, for example a space in the query as %20.
    auto scene = sceneFromLink(url.toString(QUrl::FullyEncoded));
    if (!scene || !hasShowableView(**scene)) {
        tellNothingToShow(kLinkRefused);
        return false;
    }
    // The answer tells whether the link held a showable scene, not whether it was displayed:
    // without a root screen the scene is skipped and the result is still true.
    if (LinkTarget* target = linkTarget()) target->setSceneForDeferredRendering(*scene);
    return true;
}

void NubiglobeAppDelegate::applicationDidReceiveRemoteNotification(const QVariantMap& userInfo) {
    analyzePushUserInfo(userInfo);
}

void NubiglobeAppDelegate::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    const QVariantMap& userInfo,
    const std::function<void(BackgroundFetchResult)>& completionHandler) {
    // There is one key for a waiting payload, so a second one that arrives before the app becomes
    // active takes the place of the first. Synchronizing at once lets the payload outlast the
    // process.
    if (!active_) {
        defaults().setObject(userInfo, kLastPushNotificationKey);
        (void)defaults().synchronize();  // a failed write keeps it in memory
        if (completionHandler) completionHandler(BackgroundFetchResult::NewData);
        return;
    }
    analyzePushUserInfo(userInfo);
    // With the timer, this is reported before the payload's actions run, since the analysis only
    // schedules them.
    if (completionHandler) completionHandler(BackgroundFetchResult::NoData);
}

// The three keys are independent: a payload with "scene" and "popup" schedules two actions, both
// due after 1000 ms, and one with none of them schedules nothing. The badge is cleared in either
// case.
void NubiglobeAppDelegate::analyzePushUserInfo(const QVariantMap& userInfo) {
    // Scheduled in this order, so that they run in it.
    if (userInfo.contains(pushkeys::kScene)) {
        // The lambda holds its own copy, because `userInfo` is a reference to the caller's map and
        // may be gone when the action runs.
        const QVariant scene = userInfo.value(pushkeys::kScene);
        schedule(kPushActionDelayMs, [this, scene] { loadScene(scene); });
    }
    if (userInfo.contains(pushkeys::kStorm)) {
        const QVariant storm = userInfo.value(pushkeys::kStorm);
        schedule(kPushActionDelayMs, [this, storm] { loadStorm(storm); });
    }
    if (userInfo.contains(pushkeys::kPopup)) {
        const QVariant popup = userInfo.value(pushkeys::kPopup);
        schedule(kPushActionDelayMs, [this, popup] { loadPopup(popup); });
    }
    setApplicationIconBadgeNumber(0);
}

// A scene that cannot be parsed becomes null and is ignored without an alert; one that parses but
// has no showable view does raise it.
void NubiglobeAppDelegate::loadScene(const QVariant& scene) {
    if (scene.isValid()) showPluviScene(parsePluviScene(scene));
}

// A storm that is not a map, such as the number 1, converts to an empty map: nothing is shown, and
// only the storm badge is switched on.
void NubiglobeAppDelegate::loadStorm(const QVariant& storm) {
    if (!storm.isValid()) return;
    const QVariantMap map = storm.toMap();
    if (map.contains(pushkeys::kScene))
        showPluviScene(parsePluviScene(map.value(pushkeys::kScene)));
    // The place follows the scene, so a storm that has both ends with the request to centre on its
    // location. Wind is switched on for a storm with a location, not for one with a scene alone.
    if (map.contains(pushkeys::kLocation)) {
        showLocation(map.value(pushkeys::kLocation));
        if (LinkTarget* target = linkTarget()) target->setWindEnabled(true);
    }
    setStormBadgeEnabled(true);
}

// The popup is remembered before the page is requested, because the "Show" button hands over no
// data and dismissPopupVC reads lastPopup_ instead. Without a link there is no page to present,
// yet the popup stays remembered.
void NubiglobeAppDelegate::loadPopup(const QVariant& popup) {
    if (!popup.isValid()) return;
    const QVariantMap map = popup.toMap();
    lastPopup_ = map;
    const QString title = map.contains(pushkeys::kTitle) ? map.value(pushkeys::kTitle).toString()
                                                         : localizedString("What's New?");
    if (!map.contains(pushkeys::kLink)) return;
    WebPageRequest request;
    request.url = QUrl(map.value(pushkeys::kLink).toString());
    request.title = title;
    request.sheet = WebPageRequest::Sheet::Form;
    request.pushPopup = true;
    // The button depends on the location alone: a popup with just a scene or a data type gets a
    // page without "Show".
    if (map.contains(pushkeys::kLocation)) {
        request.leftButtonTitle = localizedString("Show");
        request.leftButtonAction = [this] { dismissPopupVC(); };
    }
    if (LinkTarget* target = linkTarget()) target->presentWebPage(request);
}

void NubiglobeAppDelegate::dismissPopupVC() {
    if (LinkTarget* target = linkTarget()) target->dismissWebPage();
    if (lastPopup_) {
        // Working on a copy keeps the values steady through all the steps, even if one of them
        // were to replace lastPopup_.
        const QVariantMap popup = *lastPopup_;
        if (popup.contains(pushkeys::kScene))
            showPluviScene(parsePluviScene(popup.value(pushkeys::kScene)));
        if (popup.contains(pushkeys::kLocation)) showLocation(popup.value(pushkeys::kLocation));
        // Text that is no number converts to 0 and so gives an empty mask.
        if (popup.contains(pushkeys::kDataType))
            showDataType(PluviSceneDataType(popup.value(pushkeys::kDataType).toInt()));
    }
    // Once forgotten, the popup cannot be applied twice; a further call just closes the page.
    lastPopup_.reset();
}

// Returns null for a missing value or one of the wrong type, which showPluviScene accepts. A
// string that contains JSON text is refused too, since its type is not a map.
PluviScenePtr NubiglobeAppDelegate::parsePluviScene(const QVariant& object) {
    if (!object.isValid() || object.isNull()) return nullptr;
    // Only an object is a scene's JSON form; anything else would read as an empty scene.
    if (object.typeId() != QMetaType::QVariantMap) return nullptr;
    // The map is turned back into JSON text so that push scenes go through the scene's own JSON
    // reader. QJsonDocument writes UTF-8, hence the matching decode below.
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(object.toMap())).toJson();
    return PluviScene::initWithJSON(QString::fromUtf8(json));
}

// Scenes from push messages, storms and popups all pass this check before they reach the root
// screen. A refused one leaves the globe untouched.
void NubiglobeAppDelegate::showPluviScene(const PluviScenePtr& scene) {
    if (!scene) return;
    if (!hasShowableView(*scene)) {
        tellNothingToShow(kMessageRefused);
        return;
    }
    if (LinkTarget* target = linkTarget()) target->setSceneForDeferredRendering(scene);
}

void NubiglobeAppDelegate::showLocation(const QVariant& location) {
    const PushLocation place = pushLocation(location);
    // Longitude comes first in this call. The check runs before the root screen is asked for, so a
    // bad place is reported even when there is no screen.
    if (!camerainput::place(place.coordinate.longitude, place.coordinate.latitude)) {
        tellNothingToShow(kMessageRefused);
        return;
    }
    if (LinkTarget* target = linkTarget()) target->centerOnCoordinate(place.coordinate, place.zoom);
}

void NubiglobeAppDelegate::showDataType(PluviSceneDataType mask) {
    if (LinkTarget* target = linkTarget()) target->setLayersForPluviSceneDataType(mask);
}

void NubiglobeAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    const QByteArray& token) {
    // The same hex text is stored and sent, so the stored token matches the registered one.
    const QString hex = services::HVNotificationToken::hexStringForDeviceToken(token);
    defaults().setString(hex, kDeviceTokenKey);
    services::HVNotificationToken record;
    record.deviceToken = hex;
    record.region = QLocale().name();
    record.lang = services::pageLanguage();
    record.type = QStringLiteral("APNS");
    record.appIdent = QString::fromStdString(streaming::MapService::bundleIdentifier());
    if (env_.registerNotificationToken) {
        env_.registerNotificationToken(record);
    } else {
        // The member keeps the service alive after this method returns. Each registration on this
        // path makes a new service, and it must have its server configuration before the record is
        // sent.
        notificationService_ = services::HVNotificationService::create();
        notificationService_->setServerConfig(
            services::HVNotificationService::ServerConfig::fromSettings());
        notificationService_->registerNotificationToken(record);
    }
    setApplicationIconBadgeNumber(0);
}

bool NubiglobeAppDelegate::canOpenURL(const QUrl& url) const {
    return env_.canOpenURL ? env_.canOpenURL(url) : desktopCanOpenURL(url);
}

// A null location is allowed and gives a link without a place. The very address that was checked
// is the one opened; if no app takes it, nothing happens.
void NubiglobeAppDelegate::openLocationInOmbrelo(const model::LocationResult* location) {
    const QUrl url = siblingAppURL(location);
    if (!canOpenURL(url)) return;
    if (env_.openURL)
        env_.openURL(url);
    else
        QDesktopServices::openUrl(url);
}

void NubiglobeAppDelegate::openWebCamInWebView(uint64_t webcamId) {
    // A blank value counts as unset. Trailing slashes are cut so that the path joins with exactly
    // one: " pages// " becomes "pages", and webcam 42 gives "pages/webcam/42".
    QString host = qEnvironmentVariable(kWebCamPagesEnvironment).trimmed();
    if (host.isEmpty()) host = QString::fromLatin1(kDefaultWebCamPages);
    while (host.endsWith('/')) host.chop(1);
    WebPageRequest request;
    request.url = QUrl(host + QStringLiteral("/webcam/%1").arg(webcamId));
    request.title = QString::fromLatin1(kWebCamDirectoryName);
    request.sheet = WebPageRequest::Sheet::Page;
    if (LinkTarget* target = linkTarget()) target->presentWebPage(request);
}

// A hand-off may carry both parts. The link's scene is applied at once and the payload's actions
// follow after their delay, so the payload has the last word. The payload is analysed even while
// the app is not active, instead of waiting in the user defaults.
void NubiglobeAppDelegate::handOffReceived(const HandOff& handOff) {
    if (!handOff.link.isEmpty())
        applicationOpenURLSourceApplicationAnnotation(QUrl(handOff.link, QUrl::StrictMode));
    if (!handOff.payload.isEmpty()) applicationDidReceiveRemoteNotification(handOff.payload);
}

}  // namespace app
