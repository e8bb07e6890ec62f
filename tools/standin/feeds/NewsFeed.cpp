// The RSS news feeds that the featured content names: /news/<name>.xml, the set's
// news/<name>.xml (made by tools/makenews) with "${BASE}" filled in. They expire half an hour
// after the answer.
#include <string>

#include "tools/standin/feeds/AlertFeeds.h"

namespace standin {

namespace {
constexpr int kNewsExpirySeconds = 1800;
}  // namespace

void addNewsFeed(StandinServer& server) {
    server.routePrefix("/news/", [&server](const StandinRequest& request) {
        const std::string name = request.path.substr(6);
        const auto text = isPlainName(name) && name.ends_with(".xml")
                              ? server.data().read("news/" + name)
                              : std::nullopt;
        if (!text) return StandinReply::notFound(request.path);
        StandinReply reply;
        reply.body = server.data().expand(*text, request.baseURL);
        reply.contentType = "application/rss+xml; charset=utf-8";
        reply.headers = {{"Expires", httpDateFromNow(kNewsExpirySeconds)}};
        return reply;
    });
}

}  // namespace standin
