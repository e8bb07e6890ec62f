// The tropical-storm feed: /storms/<name>.xml, the set's storms/<name>.xml with its times
// put at the forecast start (the GRIB menu's product "tc" names /storms/tc.xml).
#include <string>

#include "tools/standin/feeds/Feeds.h"

namespace standin {

void addStormFeed(StandinServer& server) {
    server.routePrefix("/storms/", [&server](const StandinRequest& request) {
        const std::string name = request.path.substr(8);
        const auto text =
            isPlainName(name) && name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0
                ? server.data().read("storms/" + name)
                : std::nullopt;
        if (!text) return StandinReply::notFound(request.path);
        StandinReply reply;
        reply.body = server.data().expand(*text, request.baseURL);
        reply.contentType = "text/xml; charset=utf-8";
        return reply;
    });
}

}  // namespace standin
