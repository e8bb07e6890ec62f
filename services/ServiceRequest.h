#pragma once
// The one place that bounds the requests of the weather, search, push, alert and add-on
// clients, as the map service bounds its own: each kind of answer has a largest size and a
// deadline for the whole request, beside the time without progress that its caller gives.
// A longer answer fails with URLErrorDataLengthExceedsMaximum and one that takes longer with
// URLErrorTimedOut, each saying which limit it passed; the answer is then dropped whole, so
// that no caller stores or parses a cut one. The largest real answers are far below the caps
// (a week's forecast is some tens of kilobytes); the caps only stop a broken or hostile server
// from filling memory, and the deadlines one that drips its answer from holding a queue.
#include <cstddef>
#include <string>

#include "platform/Http.h"

namespace services {

// Posted (object: the client) by the older clients when a request got no answer: the RSS
// download of the add-on service and the older search loader.
inline constexpr char kNoConnectionNotification[] = "noConnection";

enum class ServiceFeed {
    WeatherFeed,        // "ObsFeed.php", "WeatherFeed.php" and the phone feed of a location
    SearchFeed,         // "SearchFeed.php": place search, look-ups, the older loader
    NotificationReply,  // the reply to the push-token form
    AlertFeed,          // "AlertFeed.php"
    AlertDefinitions,   // "AlertInfoFeed.php"
    AlertFilter,        // the alert filter configuration (a property list)
    LocationTile,       // a location-id tile "<n>.plist.gz"
    FeaturedContent,    // "getFeaturedContent.php"
    RSSFeed,            // a news feed
};

struct ServiceRequestLimits {
    std::size_t maxBytes = 0;    // the largest answer
    double deadlineSeconds = 0;  // the whole request, connecting included
};

// The limits of a kind of answer.
ServiceRequestLimits serviceRequestLimits(ServiceFeed feed);
// Tests shorten them (a deadline of seconds would make every test of a dripping answer wait
// that long); `resetServiceRequestLimits` brings back those of the app.
void setServiceRequestLimits(ServiceFeed feed, const ServiceRequestLimits& limits);
void resetServiceRequestLimits();

// A GET of `url` (a POST of `form`) within the limits of `feed`; `stallSeconds` is the time
// without progress its caller's rules give it, and `withinSeconds`, when above 0, a shorter
// deadline of the caller's own.
platform::HttpResult serviceGet(ServiceFeed feed, const std::string& url, double stallSeconds,
                                double withinSeconds = 0);
platform::HttpResult servicePostForm(ServiceFeed feed, const std::string& url,
                                     const platform::QueryItems& form, double stallSeconds);

}  // namespace services
