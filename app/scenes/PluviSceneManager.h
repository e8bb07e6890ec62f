#pragma once
// The user's saved scenes, kept in the user defaults, and the smooth transition of the view
// rectangle between two places, through an intermediate rectangle when they are far apart.
//
// Mirrored globe screens share one manager, and each steps the transition in its camera step.
// A step names its display frame: the first step of a frame advances the transition, further
// steps in the same frame only answer it, so the transition runs at one speed however many
// screens show it. Main thread only; the step allocates nothing.
#include <QImage>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/scenes/HVUIPlaylistDocument.h"
#include "app/scenes/PluviScene.h"
#include "app/scenes/ViewRect.h"
#include "platform/Result.h"

namespace platform {
class UserDefaults;
}

namespace app {

namespace scenemanagerkeys {
// The keyed archive of the scene list.
inline constexpr char kPluviSceneManagerScenes[] = "PluviSceneManagerScenes";
// A file URL of a playlist to open at creation; written only from outside the app.
inline constexpr char kLatestPlaylistURL[] = "LatestPlaylistURL";
}  // namespace scenemanagerkeys

class PluviSceneManager {
public:
    // Identifies a display frame; any number that changes from one frame to the next.
    using FrameId = std::uint64_t;

    static constexpr float kAnimViewRectSpeedMax = 3.0f;
    // Transitions through an intermediate rectangle go this much slower.
    static constexpr float kIntermediateSpeedFactor = 0.3f;

    // Reads the saved scenes and opens the playlist the defaults name, whose scenes replace the
    // saved ones only once it has been read. A stored value that cannot be read leaves the list
    // empty and is kept aside under a time-stamped key of its own
    // ("PluviSceneManagerScenes.unreadable-20261214-120000"), and reported (in the window and
    // on standard error), so that no save replaces it.
    explicit PluviSceneManager(platform::UserDefaults& defaults);
    ~PluviSceneManager();
    PluviSceneManager(const PluviSceneManager&) = delete;
    PluviSceneManager& operator=(const PluviSceneManager&) = delete;

    std::vector<PluviScenePtr>& scenes() { return scenes_; }
    const std::vector<PluviScenePtr>& scenes() const { return scenes_; }
    void setScenes(std::vector<PluviScenePtr> scenes) { scenes_ = std::move(scenes); }
    HVUIPlaylistDocument* currentPlaylist() const { return currentPlaylist_.get(); }

    // A new scene appended to the list, which is then saved.
    PluviScenePtr createSceneAtViewRect(const ViewRect& rect, const QString& title,
                                        PluviSceneDataType dataType, const QImage& image);
    // The same scene, neither kept nor saved.
    PluviScenePtr sceneAtViewRect(const ViewRect& rect, const QString& title,
                                  PluviSceneDataType dataType, const QImage& image) const;
    // Writes the list to the defaults and synchronises them; on failure the stored list stays.
    platform::Status save();

    // Starts a transition, replacing any running one. A source that is not a finite rectangle
    // (no view yet) starts from the zero rectangle; an intermediate that is not finite (the
    // null rectangle) means none; a target that is not finite keeps the view where it is.
    void startSmoothViewTransitionFromViewRect(const ViewRect& from, const ViewRect& to,
                                               const ViewRect& intermediate);
    void startSmoothViewTransitionFromViewRect(const ViewRect& from, const ViewRect& to);
    // The transition's rectangle in display frame `frame`, advanced by `dt` seconds when this
    // is the first step of that frame; the progress (0..1) goes to `progress` when given.
    ViewRect getUpdatedViewRect(float dt, float* progress, FrameId frame);

    const ViewRect& animViewRectSrc() const { return animViewRectSrc_; }
    const ViewRect& animViewRectIntermediate() const { return animViewRectIntermediate_; }
    const ViewRect& animViewRectDst() const { return animViewRectDst_; }
    float animViewRectProgress() const { return animViewRectProgress_; }
    float animViewRectSpeed() const { return animViewRectSpeed_; }
    float animViewRectSpeedFactor() const { return animViewRectSpeedFactor_; }

    // The rectangle between `a` (t = 0) and `b` (t = 1), travelling the short way round the
    // date line.
    static ViewRect interpolateViewRect(const ViewRect& a, const ViewRect& b, float t);
    // The transition's rectangle at `progress`: straight from `from` to `to`, or eased through
    // `intermediate` (reached at progress 0.5) when that is finite.
    static ViewRect transitionViewRect(const ViewRect& from, const ViewRect& intermediate,
                                       const ViewRect& to, float progress);

private:
    void keepUnreadableScenesAside(const QVariant& stored, const std::string& why);

    platform::UserDefaults& defaults_;
    std::vector<PluviScenePtr> scenes_;
    std::unique_ptr<HVUIPlaylistDocument> currentPlaylist_;

    ViewRect animViewRectSrc_;
    ViewRect animViewRectIntermediate_ = ViewRect::null();
    ViewRect animViewRectDst_;
    float animViewRectProgress_ = 0.0f;
    float animViewRectSpeed_ = 0.0f;
    float animViewRectSpeedFactor_ = 1.0f;
    float animViewRectSpeedMax_ = kAnimViewRectSpeedMax;
    ViewRect currentViewRect_;
    bool hasSteppedFrame_ = false;
    FrameId lastSteppedFrame_ = 0;
};

}  // namespace app
