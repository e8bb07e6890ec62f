/*
 * Holds the list of scenes and animates the view rectangle between two of them. The list is loaded
 * once, in the constructor: first from the defaults, then from the playlist the defaults name,
 * which replaces it when it reads well. Changes go back to the defaults through save(). A
 * transition is set up by startSmoothViewTransitionFromViewRect and then advanced by
 * getUpdatedViewRect, which steps at most once for consecutive calls with the same frame id and
 * otherwise repeats the last rectangle.
 */
#include "app/scenes/PluviSceneManager.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/scenes/SceneArchive.h"
#include "platform/UnreadableFile.h"
#include "platform/UserDefaults.h"

namespace app {

namespace {

// The playlist the defaults name: a file URL, or a plain absolute path.
std::optional<QString> playlistPath(const platform::UserDefaults& defaults) {
    const QString text = defaults.stringForKey(scenemanagerkeys::kLatestPlaylistURL);
    if (text.isEmpty()) return std::nullopt;
    const QUrl url(text);
    if (url.isLocalFile()) return url.toLocalFile();
    // The scheme test turns away addresses of other kinds. A relative path is refused too, since
    // its meaning would depend on the working directory.
    if (QFileInfo(text).isAbsolute() && url.scheme().isEmpty()) return text;
    return std::nullopt;
}

}  // namespace

PluviSceneManager::PluviSceneManager(platform::UserDefaults& defaults) : defaults_(defaults) {
    const QVariant stored = defaults_.objectForKey(scenemanagerkeys::kPluviSceneManagerScenes);
    // Three cases: a value of another type is set aside, data that does not decode is set aside
    // with the decoder's reason, and a missing or empty value just means no scenes.
    if (stored.isValid() && stored.typeId() != QMetaType::QByteArray) {
        keepUnreadableScenesAside(stored, "the stored value is no data");
    } else if (const QByteArray data = stored.toByteArray(); !data.isEmpty()) {
        if (auto scenes = sceneListFromArchivedData(data))
            scenes_ = std::move(*scenes);
        else
            keepUnreadableScenesAside(stored, scenes.error().description);
    }
    if (auto path = playlistPath(defaults_); path && !QFileInfo(*path).isDir()) {
        currentPlaylist_ = std::make_unique<HVUIPlaylistDocument>(QUrl::fromLocalFile(*path));
        // The vector is copied but its pointers are shared, so a change to a scene shows in the
        // document's list as well. If opening fails, the scenes from the defaults stay.
        if (auto opened = currentPlaylist_->open(); opened)
            scenes_ = currentPlaylist_->scenes();
        else
            std::fprintf(stderr, "The playlist cannot be read: %s\n",
                         opened.error().description.c_str());
    }
}

PluviSceneManager::~PluviSceneManager() = default;

void PluviSceneManager::keepUnreadableScenesAside(const QVariant& stored, const std::string& why) {
    // The next save would replace the user's scenes for good: the value moves to a key of its
    // own, as an unreadable settings file moves to a name of its own.
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QVariantMap present = defaults_.dictionaryRepresentation();
    QString key;
    // The empty key forces the first round, which tries the name without a number. If that is
    // taken, the next candidates end in -2, -3 and so on, so values set aside within the same
    // second do not overwrite each other.
    for (int n = 1; key.isEmpty() || present.contains(key); ++n)
        key = QString::fromLatin1(scenemanagerkeys::kPluviSceneManagerScenes) +
              QStringLiteral(".unreadable-") + stamp +
              (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
    // Stored under the new key before the old one is removed, so the value is present under at
    // least one key throughout.
    defaults_.setObject(stored, key);
    defaults_.removeObjectForKey(scenemanagerkeys::kPluviSceneManagerScenes);
    const platform::Status written = defaults_.synchronize();
    platform::reportUnreadableData(
        QStringLiteral("The saved scenes cannot be read (%1). They are kept under \"%2\" in %3%4, "
                       "and the app starts with none.")
            .arg(QString::fromStdString(why), key, QString::fromStdString(defaults_.filePath()),
                 written ? QString() : QStringLiteral(" (not written yet)")));
}

PluviScenePtr PluviSceneManager::sceneAtViewRect(const ViewRect& rect, const QString& title,
                                                 PluviSceneDataType dataType,
                                                 const QImage& image) const {
    return std::make_shared<PluviScene>(title, dataType, rect, image);
}

PluviScenePtr PluviSceneManager::createSceneAtViewRect(const ViewRect& rect, const QString& title,
                                                       PluviSceneDataType dataType,
                                                       const QImage& image) {
    PluviScenePtr scene = sceneAtViewRect(rect, title, dataType, image);
    scenes_.push_back(scene);
    // A failed save is reported on stderr; the scene still stays in the list and is returned.
    if (auto saved = save(); !saved)
        std::fprintf(stderr, "The scenes cannot be saved: %s\n", saved.error().description.c_str());
    return scene;
}

platform::Status PluviSceneManager::save() {
    // The whole list is encoded before the defaults are touched, so an encoding error leaves the
    // stored scenes as they were.
    auto data = archivedSceneListData(scenes_);
    if (!data) return data.error();
    defaults_.setData(*data, scenemanagerkeys::kPluviSceneManagerScenes);
    return defaults_.synchronize();
}

void PluviSceneManager::startSmoothViewTransitionFromViewRect(const ViewRect& from,
                                                              const ViewRect& to) {
    startSmoothViewTransitionFromViewRect(from, to, ViewRect::null());
}

void PluviSceneManager::startSmoothViewTransitionFromViewRect(const ViewRect& from,
                                                              const ViewRect& to,
                                                              const ViewRect& intermediate) {
    // Bad input cannot reach the animation: a start that is not finite becomes the zero rectangle,
    // and such a target becomes the start, so the view stays put. The order matters, as the target
    // falls back on the start already corrected.
    animViewRectSrc_ = from.isFinite() ? from : ViewRect{};
    animViewRectDst_ = to.isFinite() ? to : animViewRectSrc_;
    animViewRectIntermediate_ = intermediate.isFinite() ? intermediate : ViewRect::null();
    animViewRectProgress_ = 0.0f;
    animViewRectSpeed_ = 0.0f;
    animViewRectSpeedFactor_ = animViewRectIntermediate_.isNull() ? 1.0f : kIntermediateSpeedFactor;
    currentViewRect_ = animViewRectSrc_;
    // A transition started during a frame is advanced by the next step, even in that frame.
    hasSteppedFrame_ = false;
}

ViewRect PluviSceneManager::getUpdatedViewRect(float dt, float* progress, FrameId frame) {
    // Several callers may ask within one frame; without this test each would move the animation on
    // by dt.
    if (!hasSteppedFrame_ || frame != lastSteppedFrame_) {
        hasSteppedFrame_ = true;
        lastSteppedFrame_ = frame;
        if (!(dt > 0.0f)) dt = 0.0f;  // also NaN
        // The share of the gap to the wanted speed closed in this step: 0.1 for dt = 0.02, and the
        // full gap from dt = 0.2 on. The cap keeps a long frame from overshooting that speed.
        const float k = std::min(5.0f * dt, 1.0f);
        // The wanted speed shrinks with the remaining way, so the motion starts gently and slows
        // towards the end. From rest, a step of 0.1 reaches half the maximum speed. The speed is
        // updated first because the progress below uses the new value.
        animViewRectSpeed_ +=
            k * (animViewRectSpeedMax_ * (1.0f - animViewRectProgress_) - animViewRectSpeed_);
        animViewRectProgress_ = std::min(
            1.0f, animViewRectProgress_ + animViewRectSpeed_ * animViewRectSpeedFactor_ * dt);
        currentViewRect_ = transitionViewRect(animViewRectSrc_, animViewRectIntermediate_,
                                              animViewRectDst_, animViewRectProgress_);
    }
    if (progress) *progress = animViewRectProgress_;
    return currentViewRect_;
}

ViewRect PluviSceneManager::interpolateViewRect(const ViewRect& a, const ViewRect& b, float t) {
    // The centres' distance the short way, also from a view several turns wide (zoomed far
    // out in a wide window), whose centre lies turns east of its western edge.
    const float centres = b.centerX() - a.centerX();
    // The bracket adds whole turns to the edges' offset. In degrees, centres at 170 and -170
    // differ by -340 while the short way is +20, so 360 is added. The resulting x is not wrapped
    // back, which keeps the motion continuous across the date line.
    const float dx = b.x - a.x + (wrappedLongitudeDelta(centres) - centres);
    return {a.x + t * dx, a.y + t * (b.y - a.y), a.width + t * (b.width - a.width),
            a.height + t * (b.height - a.height)};
}

ViewRect PluviSceneManager::transitionViewRect(const ViewRect& from, const ViewRect& intermediate,
                                               const ViewRect& to, float p) {
    // Without an intermediate rectangle, p is used directly, with no smoothing.
    if (!intermediate.isFinite()) return interpolateViewRect(from, to, p);
    // Smootherstep: at rest at both ends, half way at p = 0.5.
    const float s = p * p * p * (p * (6.0f * p - 15.0f) + 10.0f);
    // Each half of s is stretched to a full leg. At p = 0.25, s is about 0.104, so the first leg
    // is about 0.207 done; at p = 0.5 the second leg begins at 0, exactly on the intermediate
    // rectangle, so the legs join without a jump.
    if (s < 0.5f) return interpolateViewRect(from, intermediate, 2.0f * s);
    return interpolateViewRect(intermediate, to, 2.0f * s - 1.0f);
}

}  // namespace app
