// The place search of the main weather service, "/ombrelo/SearchFeed.php" (clients that join
// their endpoint and path with slashes ask for "//ombrelo/SearchFeed.php"), answered from the
// set's place list search/places.txt.gz (made by tools/makeplaces):
//   search=TEXT[&limit=N][&offsetCity=K]   places whose name (or English name, "Rome" for
//                                          "Roma") begins with TEXT, ignoring case and marks,
//                                          most inhabitants first, a page of N (default 20)
//                                          from K on
//   next=LONGITUDE,LATITUDE[&limit=N]      the N places nearest to the position, nearest first
//   lid=ID                                 the place with that location id
//   cid=COUNTRYxCITY                       the place with those country and city numbers
// "lang" is accepted and not used. The answer is
//   <search><cities nextOffset= previousOffset=><city .../>...</cities><pois .../></search>
// with an empty city list for a place that does not exist; a request without any of the four
// keys, or with a value that is not what its key takes, gets 400.
//
// With the option "long-search" N (standin --long-search N) every name search is answered, as a
// server that ignores the limit would, with N places of the list whatever the text: those of
// the shortest elements, each a city with only its id, name and position (in tenths of a
// degree), so that many fit in an answer (15,444 stay under 1 MiB).
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/NSDataExtension.h"
#include "tools/standin/feeds/Feeds.h"
#include "tools/standin/feeds/Markup.h"
#include "tools/standin/feeds/PlaceList.h"

namespace standin {

namespace {

constexpr int kDefaultLimit = 20;
constexpr int kMaxLimit = 100;

std::string cityElement(const PlaceList::Place& p) {
    char position[64];
    std::snprintf(position, sizeof position, "latitude=\"%.5f\" longitude=\"%.5f\"", p.latitude,
                  p.longitude);
    return "    <city id=\"" + std::to_string(p.uid) + "\" city=\"" + std::to_string(p.city) +
           "\" country=\"" + std::to_string(p.country) + "\" name=\"" + escapeMarkup(p.name) +
           "\" country-name=\"" + escapeMarkup(p.countryName) + "\" inhabitants=\"" +
           std::to_string(p.inhabitants) + "\" " + position + " timezone=\"" +
           escapeMarkup(p.timezone) + "\"/>\n";
}

StandinReply feed(const PlaceList& list, const std::vector<size_t>& found, int nextOffset,
                  int previousOffset) {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<search>\n  <cities nextOffset=\"" +
        std::to_string(nextOffset) + "\" previousOffset=\"" + std::to_string(previousOffset) +
        "\">\n";
    for (size_t i : found) body += cityElement(list.places[i]);
    body += "  </cities>\n  <pois nextOffset=\"0\" previousOffset=\"-1\"/>\n</search>\n";
    StandinReply reply;
    reply.body = std::move(body);
    reply.contentType = "text/xml; charset=utf-8";
    return reply;
}

// The long answer of the option "long-search": built once, at its first request.
std::string longSearchAnswer(const PlaceList& list, size_t count) {
    std::vector<std::string> elements;
    elements.reserve(list.places.size());
    for (const PlaceList::Place& p : list.places) {
        char position[64];
        std::snprintf(position, sizeof position, "latitude=\"%.1f\" longitude=\"%.1f\"", p.latitude,
                      p.longitude);
        elements.push_back("<city id=\"" + std::to_string(p.uid) + "\" name=\"" +
                           escapeMarkup(p.name) + "\" " + position + "/>");
    }
    std::stable_sort(
        elements.begin(), elements.end(),
        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    elements.resize(std::min(count, elements.size()));
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><search><cities>";
    for (const std::string& element : elements) body += element;
    body += "</cities></search>";
    return body;
}

StandinReply bad(const std::string& why) { return StandinReply::text(400, why); }

double angleBetween(double lat1, double lon1, double lat2, double lon2) {
    constexpr double rad = M_PI / 180.0;
    const double c = std::sin(lat1 * rad) * std::sin(lat2 * rad) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::cos((lon2 - lon1) * rad);
    return std::acos(std::clamp(c, -1.0, 1.0));
}

StandinReply answerSearch(const PlaceList& list, const StandinRequest& request) {
    int limit = kDefaultLimit;
    if (const auto text = request.param("limit")) {
        const auto value = wholeNumber<int>(*text);
        if (!value || *value < 1) return bad("limit is a positive whole number");
        limit = std::min(*value, kMaxLimit);
    }

    if (const auto text = request.param("search")) {
        int offset = 0;
        if (const auto o = request.param("offsetCity")) {
            const auto value = wholeNumber<int>(*o);
            if (!value || *value < 0) return bad("offsetCity is a whole number from 0");
            offset = *value;
        }
        const QString wanted = PlaceList::fold(QString::fromStdString(*text).trimmed());
        if (wanted.isEmpty()) return feed(list, {}, 0, -1);
        std::vector<size_t> found;
        int matches = 0;
        for (size_t i : list.byInhabitants) {
            const PlaceList::Place& place = list.places[i];
            if (!place.folded.startsWith(wanted) &&
                !(!place.foldedEnglish.isEmpty() && place.foldedEnglish.startsWith(wanted)))
                continue;
            if (matches >= offset && matches < offset + limit) found.push_back(i);
            ++matches;
        }
        const int next = matches > offset + limit ? offset + limit : 0;
        const int previous = offset > 0 ? std::max(0, offset - limit) : -1;
        return feed(list, found, next, previous);
    }
    if (const auto text = request.param("next")) {
        const size_t comma = text->find(',');
        const auto longitude =
            comma == std::string::npos ? std::nullopt : finiteNumber(text->substr(0, comma));
        const auto latitude =
            comma == std::string::npos ? std::nullopt : finiteNumber(text->substr(comma + 1));
        if (!longitude || !latitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
            return bad("next is LONGITUDE,LATITUDE in degrees");
        std::vector<std::pair<double, size_t>> near;
        near.reserve(list.places.size());
        for (size_t i = 0; i < list.places.size(); ++i)
            near.emplace_back(angleBetween(*latitude, *longitude, list.places[i].latitude,
                                           list.places[i].longitude),
                              i);
        const size_t count = std::min(near.size(), size_t(limit));
        std::partial_sort(near.begin(), near.begin() + ptrdiff_t(count), near.end());
        std::vector<size_t> found;
        for (size_t i = 0; i < count; ++i) found.push_back(near[i].second);
        return feed(list, found, 0, -1);
    }
    if (const auto text = request.param("lid")) {
        const auto uid = wholeNumber<int64_t>(*text);
        if (!uid) return bad("lid is a location id");
        const auto it = list.byUid.find(*uid);
        return feed(list, it == list.byUid.end() ? std::vector<size_t>{} : std::vector{it->second},
                    0, -1);
    }
    if (const auto text = request.param("cid")) {
        const size_t x = text->find('x');
        const auto country =
            x == std::string::npos ? std::nullopt : wholeNumber<int>(text->substr(0, x));
        const auto city =
            x == std::string::npos ? std::nullopt : wholeNumber<int>(text->substr(x + 1));
        if (!country || !city) return bad("cid is COUNTRYxCITY in whole numbers");
        const auto it = list.byCountryAndCity.find({*country, *city});
        return feed(
            list,
            it == list.byCountryAndCity.end() ? std::vector<size_t>{} : std::vector{it->second}, 0,
            -1);
    }
    return bad("SearchFeed.php takes search, next, lid or cid");
}

}  // namespace

void addSearchFeed(StandinServer& server) {
    struct Cache {
        std::once_flag once;
        std::shared_ptr<const PlaceList> list;
    };
    auto cache = std::make_shared<Cache>();
    struct Long {
        std::once_flag once;
        std::string answer;
    };
    auto longAnswer = std::make_shared<Long>();
    server.route(
        "/ombrelo/SearchFeed.php", [&server, cache, longAnswer](const StandinRequest& request) {
            std::call_once(cache->once, [&] { cache->list = PlaceList::load(server.data()); });
            if (!cache->list) return StandinReply::notFound(PlaceList::kFile);
            const auto count = wholeNumber<size_t>(server.option("long-search"));
            if (count && request.param("search")) {
                std::call_once(longAnswer->once, [&] {
                    longAnswer->answer = longSearchAnswer(*cache->list, *count);
                });
                StandinReply reply;
                reply.body = longAnswer->answer;
                reply.contentType = "text/xml; charset=utf-8";
                return reply;
            }
            return answerSearch(*cache->list, request);
        });
}

}  // namespace standin
