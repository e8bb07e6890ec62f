#pragma once
// One request to the webcam directory's REST method: the webcams inside a rectangle at a zoom
// level, answered in JSON. And the GET that the directory requests and the image downloads
// share: run on the global queue, its result handed to an operation queue.
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/GeoRect.h"  // the globe's ::GeoRect, not the catalogue's streaming::GeoRect
#include "platform/OperationQueue.h"

namespace streaming {

// The kinds of webcam requests; each has its limits (below).
enum class WebCamFetchKind : int { Directory = 0, Picture = 1 };

// How large an answer may be and how long a request may take: a server that drips its answer
// or never ends it fails the request within its deadline, instead of holding the view's
// requests or a picture slot for ever. Real answers are far below these (a view's list is some
// kilobytes, a preview picture some tens).
struct WebCamFetchLimits {
    std::size_t maxBytes = 0;
    double stallSeconds = 0;     // without any byte arriving
    double deadlineSeconds = 0;  // the whole request, connecting included
};

// By WebCamFetchKind. A view's list waits for its directory request to end, so the directory
// gets the shorter deadline.
inline constexpr std::array<WebCamFetchLimits, 2> kWebCamFetchLimits = {{
    {std::size_t(4) << 20, 15, 20},  // the directory's list of a view
    {std::size_t(4) << 20, 15, 30},  // a picture
}};

// What failed is asked again after a pause: 2 s after the first failure, doubling with each
// further one up to kWebCamRetryPauseMax. So a service that comes back is asked again within
// that longest pause, and one that stays away is asked twice a minute.
inline constexpr double kWebCamRetryPause = 2.0;
inline constexpr double kWebCamRetryPauseMax = 30.0;
// The pause after `failures` (1 or more) failures in a row.
double webCamRetryPause(int failures);
// Failures of this many different pictures in a row, none arriving meanwhile, count as the
// picture server failing as a whole: then the server, not each picture, waits out the pauses
// (see WebCamsTravel). A picture broken on its own (failing while others arrive) never counts
// toward the server.
inline constexpr int kWebCamServerFailurePictures = 3;

// Where the webcam directory is and how the client presents itself (settings of the app).
struct WebCamDirectorySettings {
    std::string restEndpoint;  // the REST method's URL, without a query
    std::string imageServer;   // base URL of the images, without a trailing "/"
    std::string developerId;
    float screenScale = 1.0f;  // pixels per point, for the pins
    bool isTablet = false;     // tablets show the larger preview
    // Monotonic seconds for the retry pauses of the directory and the images; null: the
    // steady clock.
    std::function<double()> now;
    // The limits of the requests by kind (tests shorten them).
    std::array<WebCamFetchLimits, 2> limits = kWebCamFetchLimits;

    const WebCamFetchLimits& limitsFor(WebCamFetchKind kind) const {
        return limits[static_cast<std::size_t>(kind)];
    }
};

// The REST method's query keys.
inline constexpr const char* kWebCamMethod = "wct.map.get_webcams";

struct WebCamFetchResult {
    // The body of a successful answer (status 2xx); nothing when no answer came or the server
    // answered with an error, whose body is no data.
    std::optional<std::string> body;
    std::size_t bytesReceived = 0;  // every byte that arrived, error bodies included
};
using WebCamFetchHandler = std::function<void(WebCamFetchResult)>;

// The queues of a client. Downloads block a thread each, so they run on their own queue
// (never the global one, which the engine's frame work needs); their results are handled
// one at a time. Destroying the queues cancels what still runs, then waits for it.
struct WebCamQueues {
    platform::OperationQueue handler{1};
    platform::OperationQueue network{6};  // five images and the directory
    std::atomic<bool> cancelled{false};

    ~WebCamQueues() { cancelled = true; }
};

// GETs `url` within `limits` on the network queue and runs `handler` on the handler queue
// with the result.
void webCamFetchAsync(std::string url, const WebCamFetchLimits& limits, WebCamQueues& queues,
                      WebCamFetchHandler handler);

class WebCamRequest {
public:
    explicit WebCamRequest(WebCamDirectorySettings settings) : settings_(std::move(settings)) {}

    // The REST URL for `rect`: "?hl=en&method=wct.map.get_webcams&sw_lat=%f&sw_lng=%f&
    // ne_lat=%f&ne_lng=%f&z=%d&format=json&devid=" and the developer id. The null rectangle's
    // corners print as "inf".
    std::string urlForRect(const ::GeoRect& rect, int zoomLevel) const;
    // Starts the request; `handler` runs on the handler queue.
    void loadJSONDataAsyncForRect(const ::GeoRect& rect, int zoomLevel, WebCamQueues& queues,
                                  WebCamFetchHandler handler) const;

private:
    WebCamDirectorySettings settings_;
};

}  // namespace streaming
