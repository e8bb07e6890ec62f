#pragma once
// The client of the public webcam directory. The globe screen calls it once per update step
// with the visible rectangle; it asks the directory for the webcams inside the view whenever
// the view has changed enough and settled, keeps them by their full 64-bit id, and downloads
// their images on demand, at most five at a time. The delegate hears of every change.
//
// Every request has a deadline and a size cap (kWebCamFetchLimits), so that no answer holds
// the view's requests or a picture slot for ever. What failed is asked again after a pause
// that grows to half a minute: a picture while it is wanted, and the directory while its
// owner calls reconnectWhenDue. When the picture server fails as a whole (different pictures
// failing in a row with none arriving, kWebCamServerFailurePictures), the pauses are the
// server's: after each, one picture asks for it, and the others follow once one arrives. So
// a server that is down is asked twice a minute however many webcams are in view, and its
// pins are back within the longest pause of its return.
//
// A picture that fails while others arrive (during its request, or after its failure) is
// broken on its own: it keeps its own pauses, its failures never count toward the server,
// and it never asks for a failing server, so it holds no other picture. The pictures of
// webcams new in view are asked at once while the server answers.
//
// Whatever a directory sends, what is kept is bounded: of an answer only the webcams inside
// the asked rectangle are kept, kMaxWebCams at most, the first in the directory's order (its
// ranking, the same from one answer to the next, so that a view that moves keeps the webcams
// it still shows). They are chosen on the operation queue as the answer streams through the
// reader, so that a list of a hundred thousand costs neither memory nor the main thread. Only
// webcams near the view keep their pictures: one that the view leaves lets them go, and asks
// for them again once it is near the view again. A webcam comes near within a quarter of the
// view's size around it and leaves it only beyond half of it, so a view that hardly moves
// drops nothing. Pictures larger than the directory's are kept at its size (kWebCamImageFit).
//
// Threads: every member function runs on the main thread, and the delegate is called there.
// Answers are parsed and images decoded on the client's operation queue (one at a time).
#include <QImage>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/GeoRect.h"  // the globe's ::GeoRect, not the catalogue's streaming::GeoRect
#include "streaming/webcams/WebCam.h"
#include "streaming/webcams/WebCamRequest.h"

namespace streaming {

// One webcam of a directory answer.
struct WebCamListing {
    uint64_t webcamId = 0;
    std::string title;
    double longitude = 0, latitude = 0;
};

// The answer's keys.
inline constexpr const char* kWebCamStatusKey = "status";
inline constexpr const char* kWebCamStatusOk = "ok";
inline constexpr const char* kWebCamsKey = "webcams";
inline constexpr const char* kWebCamKey = "webcam";
inline constexpr const char* kWebCamIdKey = "webcamid";
inline constexpr const char* kWebCamTitleKey = "title";
inline constexpr const char* kWebCamLongitudeKey = "lng";
inline constexpr const char* kWebCamLatitudeKey = "lat";

inline constexpr int kMaxWebCamImageSide = 2048;
// The longest side a picture is kept at, by kind (icon, thumbnail, toenail, preview): a larger
// one is scaled down once decoded. The directory's pictures are smaller (a thumbnail 128 x 96);
// a server that sends larger ones neither multiplies the memory each webcam holds nor makes
// pins larger than the directory's.
inline constexpr int kWebCamImageFit[4] = {96, 128, 320, 640};
// The most webcams kept of an answer: the most a view's list holds (the directory lists up to
// 200), well beyond what the pins' atlas can draw at once.
inline constexpr size_t kMaxWebCams = 200;
// Around the view: a webcam comes near the view within this share of the view's size on each
// side, and leaves it only beyond kWebCamLeaveMargin.
inline constexpr double kWebCamNearMargin = 0.25;
inline constexpr double kWebCamLeaveMargin = 0.5;

class WebCamsTravel {
public:
    using Delegate = std::function<void(WebCamsTravel&)>;

    // Connection status.
    enum : int { NotStarted = 0, Connecting = 1, Answered = 2, Failed = 3 };

    WebCamsTravel(Delegate delegate, WebCamDirectorySettings settings);
    ~WebCamsTravel();
    WebCamsTravel(const WebCamsTravel&) = delete;
    WebCamsTravel& operator=(const WebCamsTravel&) = delete;

    // Asks the directory once (for no area) to learn whether it answers.
    void connect();
    // While the directory has failed: connects again once the pause after the last failure
    // (webCamRetryPause of the failures in a row) is over. Cheap; called every update step.
    // Answers whether it connected.
    bool reconnectWhenDue();
    // Directory failures in a row.
    int directoryFailures() const { return directoryFailures_; }
    int getConnectionStatus() const { return connectionStatus_; }
    std::vector<std::shared_ptr<WebCam>> getWebCams() const;
    std::shared_ptr<WebCam> getWebCamForId(uint64_t webcamId) const;
    // Bytes received from the directory and the image server.
    uint64_t traffic() const;

    // Every update step: which webcams are near the view (those that left it let their
    // pictures go), image downloads, and a directory request when the view `rect` has changed
    // enough and then stayed for half a second. `viewScale` is the zoom scale.
    void updateWebCamsForViewRect(const ::GeoRect& rect, float deltaTime, bool is3DEnabled,
                                  float viewScale);
    void executeJSONWebCamRequestForViewRect(const ::GeoRect& rect, int zoomLevel);
    // Starts downloads of wanted images while fewer than five are in flight.
    void downloadWebCamImages();

    bool webCamRequestIsRunning() const { return webCamRequestIsRunning_; }
    // Whether the picture server counts as failing as a whole (its pauses in force).
    bool isPictureServerBackingOff() const { return pictureServerFailures_ > 0; }
    int numSimultaneousIconUpdates() const { return numSimultaneousIconUpdates_; }
    float updateDelay() const { return updateDelay_; }
    const ::GeoRect& lastViewRect() const { return lastViewRect_; }

    // round(log2(scale)) + 1, halves away from zero; 1 for a scale that is not positive.
    static int zoomLevelForViewScale(float viewScale);
    // On the globe the longitudes widen around the centre by 1 / cos(middle latitude), by 10
    // at most.
    static ::GeoRect requestRectForViewRect(const ::GeoRect& rect, bool is3DEnabled);
    // The webcams of a directory answer, or nothing when it is not JSON or its status is not
    // "ok". Entries without a valid id or place are skipped, and so are those outside `area`
    // (the asked rectangle; the null one takes every place). Of the rest, the first `limit`
    // are kept, an id once, in the answer's order. The answer is read as it streams: the
    // memory it takes is that of the kept webcams, whatever the answer's length.
    static std::optional<std::vector<WebCamListing>> parseWebCamDirectoryAnswer(
        std::string_view body, const ::GeoRect& area = ::GeoRect::null(),
        size_t limit = kMaxWebCams);
    // Whether (longitude, latitude) lies inside `rect`, across the date line where it reaches
    // over it; any longitude when it spans the globe.
    static bool rectContains(const ::GeoRect& rect, double longitude, double latitude);
    // `rect` grown by `margin` times its size on each side.
    static ::GeoRect grownRect(const ::GeoRect& rect, double margin);
    // Webcams near the view (`rect`, widened as the requests are).
    int numShownWebCams() const;

    // The pin of a thumbnail: the thumbnail cut to a circle in a dark ring with a pointer
    // whose tip (the bottom centre) sits on the webcam; drawn at `scale` pixels per point.
    static QImage createpickerImage(const QImage& thumbnail, float scale = 1.0f);
    static QImage makeCircleImage(const QImage& image);
    // `image` where `mask` is black, transparent where it is white.
    static QImage maskImage(const QImage& image, const QImage& mask);
    // Decodes a downloaded image; null when the data is no image or a side of it is longer
    // than kMaxWebCamImageSide. An image of `kind` (0..3) is scaled down to fit its
    // kWebCamImageFit.
    static QImage decodeImage(const std::string& data, int kind = -1);

private:
    struct Shared;
    double now() const;
    void mergeWebCams(const std::optional<std::vector<WebCamListing>>& listings);
    // Marks the webcams near the view `rect`; those that left it let their pictures go.
    void showWebCamsNearViewRect(const ::GeoRect& rect, bool is3DEnabled);
    bool isNearView(const WebCam& webCam, bool shown) const;
    void startImageDownload(const std::shared_ptr<WebCam>& webCam, int kind, bool probe);
    // `arrivedBefore`: picturesArrived_ when the download started.
    void imageDownloadFinished(const std::shared_ptr<WebCam>& webCam, int kind, bool stored,
                               bool probe, uint64_t arrivedBefore);

    WebCamDirectorySettings settings_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<WebCamQueues> queues_;
    Delegate delegate_;

    int connectionStatus_ = NotStarted;
    std::map<uint64_t, std::shared_ptr<WebCam>> webCams_;
    ::GeoRect lastViewRect_ = ::GeoRect::null();
    ::GeoRect viewRectIntersection_ = ::GeoRect::null();
    float updateDelay_ = 0.0f;
    // The view the webcams near it were marked for (null: none yet, all count as near), and
    // the areas a webcam comes near in and leaves beyond.
    ::GeoRect shownViewRect_ = ::GeoRect::null();
    bool shownIs3D_ = false;
    ::GeoRect nearRect_ = ::GeoRect::null(), leaveRect_ = ::GeoRect::null();
    int numSimultaneousIconUpdates_ = 0;
    bool webCamRequestIsRunning_ = false;
    int directoryFailures_ = 0;
    double reconnectAfter_ = 0;
    // The picture server as a whole: the pictures that arrived; the different pictures
    // (webcam, kind) failed since the last one arrived, not known to fail on their own; its
    // failures in a row once it counts as failing (0: it does not); when the next picture
    // may ask for it; whether that one is on its way; and the webcam that asked last (the
    // next one after it asks next).
    uint64_t picturesArrived_ = 0;
    std::set<std::pair<uint64_t, int>> picturesFailedInARow_;
    int pictureServerFailures_ = 0;
    double pictureServerRetryAfter_ = 0;
    bool pictureServerProbing_ = false;
    uint64_t lastProbeWebCam_ = 0;
};

}  // namespace streaming
