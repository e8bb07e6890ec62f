#pragma once
// One request to the webcam directory's REST method: the webcams inside a rectangle at a zoom
// level, answered in JSON. And the GET that the directory requests and the image downloads
// share: run on the global queue, its result handed to an operation queue.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/GeoRect.h"  // the globe's ::GeoRect, not the catalogue's streaming::GeoRect
#include "platform/OperationQueue.h"

namespace streaming {

// Where the webcam directory is and how the client presents itself (settings of the app).
struct WebCamDirectorySettings {
    std::string restEndpoint;  // the REST method's URL, without a query
    std::string imageServer;   // base URL of the images, without a trailing "/"
    std::string developerId;
    float screenScale = 1.0f;  // pixels per point, for the pins
    bool isTablet = false;     // tablets show the larger preview
    // Monotonic seconds for the retry pauses of images; null: the steady clock.
    std::function<double()> now;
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

// Largest body taken from the directory or the image server.
inline constexpr std::size_t kMaxWebCamBodyBytes = std::size_t(16) << 20;

// The queues of a client. Downloads block a thread each, so they run on their own queue
// (never the global one, which the engine's frame work needs); their results are handled
// one at a time. Destroying the queues cancels what still runs, then waits for it.
struct WebCamQueues {
    platform::OperationQueue handler{1};
    platform::OperationQueue network{6};  // five images and the directory
    std::atomic<bool> cancelled{false};

    ~WebCamQueues() { cancelled = true; }
};

// GETs `url` on the network queue and runs `handler` on the handler queue with the result.
void webCamFetchAsync(std::string url, WebCamQueues& queues, WebCamFetchHandler handler);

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
