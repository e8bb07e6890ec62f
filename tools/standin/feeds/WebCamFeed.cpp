// The public webcam directory, in the set's webcams/ folder:
//   /webcams/rest?hl=&method=wct.map.get_webcams&sw_lat=&sw_lng=&ne_lat=&ne_lng=&z=&format=json
//                &devid=        the webcams inside the rectangle, as JSON: {"status": "ok",
//                               "webcams": {"count", "webcam": [{"webcamid", "title", "lng",
//                               "lat"}]}}, the most populous places first, at most 16 << z of
//                               them (200 at most). A request the directory cannot take (another
//                               method or format, no developer id, a corner or zoom that is no
//                               number) gets {"status": "fail", "error": {...}}, with HTTP 200
//                               as such directories answer.
//   /webcams/images/<kind>/<id>.<ext>
//                               the picture of a listed webcam: "icon" PNG, "thumbnail",
//                               "toenail", "preview" JPEG; the set's sample pictures, picture
//                               id mod (their number) for webcam id.
// The webcams are the set's list (SampleWebCams.h), read once when the feed is added.
//
// With the option "many-webcams" (standin --many-webcams N) the directory lists N webcams made
// round the set's places instead, and every answer lists all of them, whatever its rectangle
// and zoom, as a directory that ignores the area would: written tight (ids as numbers, no
// titles), so that the 100,000 of a world-wide answer fit in 4 MiB.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/standin/feeds/Feeds.h"
#include "tools/standin/feeds/SampleWebCams.h"

namespace standin {

namespace {

StandinReply json(const QJsonObject& object) {
    StandinReply reply;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    reply.contentType = "application/json; charset=utf-8";
    return reply;
}

StandinReply fail(int code, const char* message) {
    return json({{"status", "fail"}, {"error", QJsonObject{{"code", code}, {"message", message}}}});
}

// A corner coordinate: a decimal number, "inf" or "-inf" (the client's printf of an empty
// rectangle); nothing for anything else.
std::optional<double> coordinate(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    double value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end || std::isnan(value)) return std::nullopt;
    return value;
}

bool inside(const SampleWebCam& w, double swLat, double swLng, double neLat, double neLng) {
    if (!std::isfinite(swLat) || !std::isfinite(swLng) || !std::isfinite(neLat) ||
        !std::isfinite(neLng))
        return false;
    if (w.latitude < std::min(swLat, neLat) || w.latitude > std::max(swLat, neLat)) return false;
    // Eastward from the south-west corner, across the date line where the rectangle does.
    const double span = neLng - swLng;
    if (span < 0) return false;
    if (span >= 360) return true;
    const double east = std::fmod(std::fmod(w.longitude - swLng, 360.0) + 360.0, 360.0);
    return east <= span;
}

// Every made webcam in one answer, made once: some megabytes.
std::shared_ptr<const std::string> everyWebCam(const std::vector<SampleWebCam>& webcams) {
    std::string list;
    list.reserve(webcams.size() * 42);
    char number[32];
    const auto append = [&](double v) {
        const auto end = std::to_chars(number, number + sizeof number, v).ptr;
        list.append(number, end);
    };
    for (const SampleWebCam& w : webcams) {
        list += list.empty() ? "{\"webcamid\":" : ",{\"webcamid\":";
        list += std::to_string(w.id);
        list += ",\"lng\":";
        append(w.longitude);
        list += ",\"lat\":";
        append(w.latitude);
        list += '}';
    }
    return std::make_shared<const std::string>(
        "{\"status\":\"ok\",\"webcams\":{\"count\":" + std::to_string(webcams.size()) +
        ",\"webcam\":[" + list + "]}}");
}

}  // namespace

void addWebCamFeed(StandinServer& server) {
    auto webcams = std::make_shared<const std::vector<SampleWebCam>>(directoryWebCams(server));
    auto ids = std::make_shared<std::unordered_set<uint64_t>>();
    for (const SampleWebCam& w : *webcams) ids->insert(w.id);
    const std::shared_ptr<const std::string> every =
        manyWebCamsCount(server) > 0 ? everyWebCam(*webcams) : nullptr;
    server.route("/webcams/rest", [webcams, every](const StandinRequest& request) {
        if (request.param("method") != "wct.map.get_webcams") return fail(2, "unknown method");
        if (request.param("format") != "json") return fail(3, "unsupported format");
        const auto devid = request.param("devid");
        if (!devid || devid->empty()) return fail(1, "invalid developer id");
        const auto swLat = coordinate(request.param("sw_lat")),
                   swLng = coordinate(request.param("sw_lng")),
                   neLat = coordinate(request.param("ne_lat")),
                   neLng = coordinate(request.param("ne_lng"));
        const std::string zText = request.param("z").value_or("");
        int z = -1;
        const auto [stop, error] = std::from_chars(zText.data(), zText.data() + zText.size(), z);
        if (!swLat || !swLng || !neLat || !neLng || error != std::errc() ||
            stop != zText.data() + zText.size() || z < 0 || z > 30)
            return fail(4, "invalid parameter");
        if (every) {
            StandinReply reply;
            reply.body = *every;
            reply.contentType = "application/json; charset=utf-8";
            return reply;
        }
        const size_t limit = std::min<size_t>(200, size_t(16) << std::min(z, 4));
        QJsonArray list;
        for (const SampleWebCam& w : *webcams) {
            if (size_t(list.size()) >= limit) break;
            if (!inside(w, *swLat, *swLng, *neLat, *neLng)) continue;
            list.append(QJsonObject{{"webcamid", QString::number(w.id)},
                                    {"title", QString::fromStdString(w.title)},
                                    {"lng", w.longitude},
                                    {"lat", w.latitude}});
        }
        return json(
            {{"status", "ok"}, {"webcams", QJsonObject{{"count", list.size()}, {"webcam", list}}}});
    });

    server.routePrefix("/webcams/images/", [&server, ids](const StandinRequest& request) {
        // <kind>/<id>.<ext>
        const std::string rest = request.path.substr(16);
        const size_t slash = rest.find('/'), dot = rest.rfind('.');
        if (slash == std::string::npos || dot == std::string::npos || dot < slash)
            return StandinReply::notFound(request.path);
        static const std::map<std::string, std::string> kinds = {
            {"icon", "png"}, {"thumbnail", "jpg"}, {"toenail", "jpg"}, {"preview", "jpg"}};
        const std::string kind = rest.substr(0, slash), extension = rest.substr(dot + 1);
        const std::string idText = rest.substr(slash + 1, dot - slash - 1);
        uint64_t id = 0;
        const auto [stop, error] =
            std::from_chars(idText.data(), idText.data() + idText.size(), id);
        const auto known = kinds.find(kind);
        if (known == kinds.end() || known->second != extension || error != std::errc() ||
            stop != idText.data() + idText.size() || !ids->count(id))
            return StandinReply::notFound(request.path);
        const std::vector<std::string> pictures =
            server.data().list("webcams/images/" + kind, false);
        if (pictures.empty()) return StandinReply::notFound(request.path);
        const auto bytes =
            server.data().read("webcams/images/" + kind + "/" + pictures[id % pictures.size()]);
        if (!bytes) return StandinReply::notFound(request.path);
        StandinReply reply;
        reply.body = *bytes;
        reply.contentType = contentTypeFor(pictures[id % pictures.size()]);
        return reply;
    });
}

}  // namespace standin
