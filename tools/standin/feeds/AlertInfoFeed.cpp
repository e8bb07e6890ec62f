// The alert definitions: /service/AlertInfoFeed.php?language=L&locale=C, the set's
// alerts/definitions.xml (texts written for the stand-in, in English for every language).
// Without a language or a locale the answer is 400.
#include "tools/standin/feeds/AlertFeeds.h"

namespace standin {

void addAlertInfoFeed(StandinServer& server) {
    server.route("/service/AlertInfoFeed.php", [&server](const StandinRequest& request) {
        const auto language = request.param("language");
        const auto locale = request.param("locale");
        if (!language || language->empty() || !locale || locale->empty())
            return StandinReply::text(400, "AlertInfoFeed.php takes language and locale");
        const auto text = server.data().read("alerts/definitions.xml");
        if (!text) return StandinReply::notFound(request.path);
        StandinReply reply;
        reply.body = *text;
        reply.contentType = "text/xml; charset=utf-8";
        return reply;
    });
}

}  // namespace standin
