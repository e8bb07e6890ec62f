/*
 * Runs GET and POST requests under a size cap and a total deadline chosen by the kind of answer.
 * Both public request functions go through bounded(), which looks up the limits, builds the HTTP
 * options, runs the request and rewrites the description of a size or deadline error. The limits
 * in force live in one mutex-guarded table that starts as a copy of the constant policies, so
 * changing or resetting them affects requests that begin afterwards.
 */
#include "services/ServiceRequest.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace services {

namespace {

constexpr std::size_t kKiB = 1024, kMiB = 1024 * kKiB;

// One row for each ServiceFeed value, found by position: a value added to or moved in the enum
// needs the same change in kPolicies.
struct Policy {
    const char* what;  // for the error's description
    ServiceRequestLimits limits;
};

// By ServiceFeed. The deadlines leave a slow but steady connection room for the whole answer
// (a 2 MiB tile at 20 kB/s) and outlast each caller's own time without progress.
constexpr std::array<Policy, 9> kPolicies = {{
    {"weather feed", {2 * kMiB, 60}},
    {"place search", {1 * kMiB, 60}},
    {"push registration reply", {64 * kKiB, 90}},
    {"alert feed", {1 * kMiB, 60}},
    {"alert definitions", {2 * kMiB, 60}},
    {"alert filter configuration", {1 * kMiB, 60}},
    {"location tile", {2 * kMiB, 120}},
    {"featured content", {1 * kMiB, 120}},
    {"news feed", {4 * kMiB, 120}},
}};

// The changeable copy of the limits. kPolicies stays untouched, so reset() can always restore from
// it.
struct Overrides {
    std::mutex mutex;
    std::array<ServiceRequestLimits, kPolicies.size()> limits;
    Overrides() { reset(); }
    // Takes no lock itself: callers hold the mutex, except the constructor, which runs before the
    // object can be shared.
    void reset() {
        for (size_t i = 0; i < limits.size(); ++i) limits[i] = kPolicies[i].limits;
    }
    static Overrides& instance() {
        static Overrides overrides;
        return overrides;
    }
};

size_t indexOf(ServiceFeed feed) { return static_cast<size_t>(feed); }

platform::HttpOptions optionsFor(const ServiceRequestLimits& limits, double stallSeconds) {
    platform::HttpOptions options;
    options.timeoutSeconds = stallSeconds;
    options.totalTimeoutSeconds = limits.deadlineSeconds;
    options.maxBodyBytes = limits.maxBytes;
    return options;
}

// Says which limit a failed request passed, keeping the error's domain and code.
template <class Request>
platform::HttpResult bounded(ServiceFeed feed, double stallSeconds, double withinSeconds,
                             Request request) {
    // A private copy, so that the limits applied and the limits named in the error agree even if
    // another thread changes the table meanwhile.
    ServiceRequestLimits limits = serviceRequestLimits(feed);
    // The caller can shorten the deadline but not extend it: against 60 s, a value of 10 gives 10,
    // while 90 or 0 leaves 60.
    if (withinSeconds > 0 && withinSeconds < limits.deadlineSeconds)
        limits.deadlineSeconds = withinSeconds;
    // A steady clock, since a change of the system time during the request would falsify the
    // elapsed time.
    const auto start = std::chrono::steady_clock::now();
    platform::HttpResult result = request(optionsFor(limits, stallSeconds));
    if (!result.error) return result;
    const std::string what = kPolicies[indexOf(feed)].what;
    if (result.error->code == platform::URLErrorDataLengthExceedsMaximum) {
        result.error->description =
            "the " + what + " is larger than " + std::to_string(limits.maxBytes) + " bytes";
    } else if (result.error->code == platform::URLErrorTimedOut) {
        // A stall and a passed deadline share one error code, so the elapsed time tells them
        // apart. With a 60 s deadline and 40 s allowed without progress, a stall at 40 s keeps its
        // own description, while a timeout at 59.9 s or later is described as the deadline.
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The transfer stops at the deadline give or take the last poll.
        if (took >= limits.deadlineSeconds - 0.1) {
            char seconds[32];
            // %g drops trailing zeros: 60 prints as "60" and 0.5 as "0.5".
            std::snprintf(seconds, sizeof seconds, "%g", limits.deadlineSeconds);
            result.error->description =
                "the " + what + " took longer than " + seconds + " s in all";
        }
    }
    return result;
}

}  // namespace

ServiceRequestLimits serviceRequestLimits(ServiceFeed feed) {
    Overrides& o = Overrides::instance();
    std::lock_guard lock(o.mutex);
    return o.limits[indexOf(feed)];
}

void setServiceRequestLimits(ServiceFeed feed, const ServiceRequestLimits& limits) {
    Overrides& o = Overrides::instance();
    std::lock_guard lock(o.mutex);
    o.limits[indexOf(feed)] = limits;
}

void resetServiceRequestLimits() {
    Overrides& o = Overrides::instance();
    std::lock_guard lock(o.mutex);
    o.reset();
}

platform::HttpResult serviceGet(ServiceFeed feed, const std::string& url, double stallSeconds,
                                double withinSeconds) {
    // Capturing the URL by reference is enough because bounded() calls the lambda before it
    // returns.
    return bounded(feed, stallSeconds, withinSeconds, [&](const platform::HttpOptions& options) {
        return platform::httpGet(url, options);
    });
}

platform::HttpResult servicePostForm(ServiceFeed feed, const std::string& url,
                                     const platform::QueryItems& form, double stallSeconds) {
    // The 0 means no deadline of the caller's own, so the one from the table applies.
    return bounded(feed, stallSeconds, 0, [&](const platform::HttpOptions& options) {
        return platform::httpPostForm(url, form, options);
    });
}

}  // namespace services
