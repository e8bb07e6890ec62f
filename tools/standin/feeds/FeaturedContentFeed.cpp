// The featured content: /ombrelo/getFeaturedContent.php?langCode=L[&binaryOutput=1], the set's
// news/featured.plist (made by tools/makenews) with "${BASE}" filled in, as a binary property
// list when binaryOutput is 1 and as XML otherwise. It expires an hour after the answer.
#include "platform/PropertyList.h"
#include "tools/standin/feeds/AlertFeeds.h"

namespace standin {

namespace {
constexpr int kContentExpirySeconds = 3600;
}  // namespace

std::string httpDateFromNow(int seconds) {
    return QDateTime::currentDateTimeUtc()
               .addSecs(seconds)
               .toString("ddd, dd MMM yyyy HH:mm:ss '+0000'")
               .toStdString();
}

void addFeaturedContentFeed(StandinServer& server) {
    server.route("/ombrelo/getFeaturedContent.php", [&server](const StandinRequest& request) {
        const auto text = server.data().read("news/featured.plist");
        if (!text) return StandinReply::notFound(request.path);
        const auto list = platform::PropertyList::fromData(
            QByteArray::fromStdString(server.data().expand(*text, request.baseURL)));
        if (!list) return StandinReply::text(500, "news/featured.plist is no property list");
        const bool binary = request.param("binaryOutput") == "1";
        const auto bytes = platform::PropertyList::toData(
            *list, binary ? platform::PropertyListFormat::Binary : platform::PropertyListFormat::Xml);
        if (!bytes) return StandinReply::text(500, "the configuration cannot be written");
        StandinReply reply;
        reply.body = bytes->toStdString();
        reply.contentType = binary ? "application/octet-stream" : "application/xml";
        reply.headers = {{"Expires", httpDateFromNow(kContentExpirySeconds)}};
        return reply;
    });
}

}  // namespace standin
