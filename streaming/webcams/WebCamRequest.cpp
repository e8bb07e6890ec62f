/*
 * Builds the directory's URL for a view rectangle and runs GETs without blocking the caller. A
 * request passes through two queues: the network queue holds the blocking GET, then the handler
 * queue gets the result, moved along rather than copied. Directory requests add only their URL and
 * limits to this shared path.
 */
#include "streaming/webcams/WebCamRequest.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/Http.h"

namespace streaming {

double webCamRetryPause(int failures) {
    double pause = kWebCamRetryPause;
    // 3 failures double twice, giving 8 s; 5 give 32, cut to 30 below.
    for (int i = 1; i < failures && pause < kWebCamRetryPauseMax; ++i) pause *= 2;
    return std::min(pause, kWebCamRetryPauseMax);
}

void webCamFetchAsync(std::string url, const WebCamFetchLimits& limits, WebCamQueues& queues,
                      WebCamFetchHandler handler) {
    // The limits are copied because the request that owns them may be gone by then; the queues are
    // only referenced and must outlive the block.
    queues.network.addOperationWithBlock([url = std::move(url), limits, &queues,
                                          handler = std::move(handler)]() mutable {
        platform::HttpOptions options;
        options.maxBodyBytes = limits.maxBytes;
        options.timeoutSeconds = limits.stallSeconds;
        options.totalTimeoutSeconds = limits.deadlineSeconds;
        options.cancelled = &queues.cancelled;
        platform::HttpResult result = platform::httpGet(url, options);
        WebCamFetchResult out;
        if (result.ok()) {
            // Counted before the status is checked and the body moved out.
            out.bytesReceived = result.response.length();
            const long status = result.response.status;
            if (status >= 200 && status < 300) out.body = std::move(result.response.body);
        }
        // Runs after a failure too, with no body, so the caller can end its wait.
        queues.handler.addOperationWithBlock([handler = std::move(handler),
                                      out = std::move(out)]() mutable { handler(std::move(out)); });
    });
}

std::string WebCamRequest::urlForRect(const ::GeoRect& rect, int zoomLevel) const {
    const char* format =
        "?hl=en&method=%s&sw_lat=%f&sw_lng=%f&ne_lat=%f&ne_lng=%f&z=%d&format=json&devid=";
    // y is the northern edge and height runs south: y 50 with height -10 gives sw_lat 40, ne_lat
    // 50.
    const double swLat = rect.y + rect.height, swLng = rect.x, neLat = rect.y,
                 neLng = rect.x + rect.width;
    // The first pass only measures; the extra byte holds the terminator, which pop_back removes.
    const int length =
        std::snprintf(nullptr, 0, format, kWebCamMethod, swLat, swLng, neLat, neLng, zoomLevel);
    std::string query(size_t(std::max(length, 0)) + 1, '\0');
    std::snprintf(query.data(), query.size(), format, kWebCamMethod, swLat, swLng, neLat, neLng,
                  zoomLevel);
    query.pop_back();
    return settings_.restEndpoint + query + platform::percentEscape(settings_.developerId);
}

void WebCamRequest::loadJSONDataAsyncForRect(const ::GeoRect& rect, int zoomLevel,
                                             WebCamQueues& queues,
                                             WebCamFetchHandler handler) const {
    webCamFetchAsync(urlForRect(rect, zoomLevel),
                     settings_.limitsFor(WebCamFetchKind::Directory), queues, std::move(handler));
}

}  // namespace streaming
