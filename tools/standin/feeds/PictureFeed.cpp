// Map pictures:
//   /pictures/mapfeed.xml           the picture feed: every picture of the set's pictures/
//                                   folder under its kind, with its folder as "baseurl"
//   /pictures/<kind>/<file>.png     one picture
// The set's pictures are named <kind>_<area>_<n>.png and are made-up samples (see
// tools/makepictures). Their times follow the clock of the set: observed pictures every 15
// minutes (satellite pictures every 30) up to the forecast start, forecast pictures every hour
// after it. Time stamps alternate between the feed's two forms: UTC with a zone written
// "+00:00", and the time at one hour east of UTC with hours and minutes only ("+0100").
#include <QTimeZone>
#include <string>

#include "tools/standin/feeds/Feeds.h"

namespace standin {

namespace {

constexpr const char* kKinds[] = {"radar", "progradar", "precradar", "progprecradar", "satellit"};

bool isKind(const std::string& name) {
    for (const char* kind : kKinds)
        if (name == kind) return true;
    return false;
}

std::string stamp(const QDateTime& utc, bool secondForm) {
    if (!secondForm) return utc.toUTC().toString("yyyy-MM-dd'T'HH:mm:ss").toStdString() + "+00:00";
    return utc.toUTC().addSecs(3600).toString("yyyy-MM-dd'T'HH:mm").toStdString() + "+0100";
}

// The area of a file "<kind>_<area>_<n>.png", or nothing.
std::optional<std::string> areaOf(const std::string& kind, const std::string& file) {
    const std::string prefix = kind + "_";
    if (file.rfind(prefix, 0) != 0 || file.size() < prefix.size() + 4 ||
        file.compare(file.size() - 4, 4, ".png") != 0)
        return std::nullopt;
    const size_t end = file.find('_', prefix.size());
    if (end == std::string::npos || end == prefix.size()) return std::nullopt;
    return file.substr(prefix.size(), end - prefix.size());
}

std::string feed(const DataSet& data, const std::string& base) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mapfeed>\n";
    for (const char* kind : kKinds) {
        const std::vector<std::string> files = data.list(std::string("pictures/") + kind, false);
        xml += std::string("  <") + kind + " baseurl=\"" + base + "/pictures/" + kind + "\">\n";
        const bool forecast = std::string(kind).rfind("prog", 0) == 0;
        const qint64 spacing = std::string(kind) == "satellit" ? 1800 : 900;
        for (size_t n = 0; n < files.size(); ++n) {
            const auto area = areaOf(kind, files[n]);
            if (!area) continue;
            const QDateTime when =
                forecast ? data.forecastStart().addSecs(3600 * qint64(n + 1))
                         : data.forecastStart().addSecs(-spacing * qint64(files.size() - 1 - n));
            xml += "    <img src=\"" + files[n] + "\" area=\"" + *area + "\" dtg=\"" +
                   stamp(when, n % 2 == 1) + "\"/>\n";
        }
        xml += std::string("  </") + kind + ">\n";
    }
    return xml + "</mapfeed>\n";
}

}  // namespace

void addPictureFeed(StandinServer& server) {
    server.route("/pictures/mapfeed.xml", [&server](const StandinRequest& request) {
        StandinReply reply;
        reply.body = feed(server.data(), request.baseURL);
        reply.contentType = "text/xml; charset=utf-8";
        return reply;
    });
    server.routePrefix("/pictures/", [&server](const StandinRequest& request) {
        // <kind>/<file>
        const std::string rest = request.path.substr(10);
        const size_t slash = rest.find('/');
        const std::string kind = rest.substr(0, slash);
        const std::string file = slash == std::string::npos ? "" : rest.substr(slash + 1);
        const auto bytes = isKind(kind) && isPlainName(file) && areaOf(kind, file)
                               ? server.data().read("pictures/" + kind + "/" + file)
                               : std::nullopt;
        if (!bytes) return StandinReply::notFound(request.path);
        StandinReply reply;
        reply.body = *bytes;
        reply.contentType = contentTypeFor(file);
        return reply;
    });
}

}  // namespace standin
