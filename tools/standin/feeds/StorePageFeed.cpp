// The app's page in the app store, where the rate prompt's "Rate" leads:
//   /app/nubiglobe/id<digits>    an HTML page naming the app and its store id; 404 for
//                                anything else under /app/.
#include <string>

#include "tools/standin/feeds/Feeds.h"

namespace standin {

void addStorePageFeed(StandinServer& server) {
    server.routePrefix("/app/", [](const StandinRequest& request) {
        static const std::string prefix = "/app/nubiglobe/id";
        if (request.path.rfind(prefix, 0) != 0) return StandinReply::notFound(request.path);
        const std::string id = request.path.substr(prefix.size());
        if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos)
            return StandinReply::notFound(request.path);
        StandinReply reply;
        reply.contentType = "text/html; charset=utf-8";
        reply.body =
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>nubiglobe in the store</title>\n</head>\n<body>\n"
            "<h1>nubiglobe</h1>\n<p>The weather on a 3-D globe. Store id " +
            id + ".</p>\n<p>Rate this app: &#9733;&#9733;&#9733;&#9733;&#9733;</p>\n"
            "</body>\n</html>\n";
        return reply;
    });
}

}  // namespace standin
