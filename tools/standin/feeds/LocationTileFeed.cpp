// The location-based service's tiles: /locations/<n>.plist.gz for n from 0 to 31, the set's
// locations/<n>.plist.gz (made by tools/makelocations from the search feed's place list).
#include <string>

#include "tools/standin/feeds/AlertFeeds.h"

namespace standin {

void addLocationTileFeed(StandinServer& server) {
    server.routePrefix("/locations/", [&server](const StandinRequest& request) {
        const std::string name = request.path.substr(11);
        const std::string suffix = ".plist.gz";
        const std::string stem = name.size() > suffix.size() && name.ends_with(suffix)
                                     ? name.substr(0, name.size() - suffix.size())
                                     : std::string();
        const bool tile = !stem.empty() && stem.size() <= 2 &&
                          stem.find_first_not_of("0123456789") == std::string::npos &&
                          std::stoi(stem) < 32 && (stem.size() == 1 || stem[0] != '0');
        const auto bytes = tile ? server.data().read("locations/" + name) : std::nullopt;
        if (!bytes) return StandinReply::notFound(request.path);
        StandinReply reply;
        reply.body = *bytes;
        reply.contentType = "application/octet-stream";
        return reply;
    });
}

}  // namespace standin
