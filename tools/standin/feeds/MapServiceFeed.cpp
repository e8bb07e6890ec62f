// The map-product catalogue: "MapService.php?method=..." with
//   getParameters, getGribParameters               the two menus (catalogue/<method>.xml)
//   getDtgsForParameter&parameter=P                production feed of a tile product: one
//                                                  Time per step folder of tiles/P/
//   getDtgsForGribParameter&parameter=P&pressurelevel=L
//                                                  production feed of a gridded-data product:
//                                                  one Time per file of grib/P/L/
// The language, locale, productid and version parameters are accepted and not used.
// With the option "production-steps" (N) every production feed lists at least N steps: its own,
// then made-up ones an hour apart after its last, naming files the set does not have, as a
// broken or hostile server might (some 41,000 fill a feed of 4 MiB). With the option
// "many-levels" (N) the GRIB menu names N levels of the temperature: its own, then made-up
// pressure levels from 1000 hPa down (again and again), whose production feeds answer 404, as a
// broken or hostile catalogue might (100,000 make a menu of some 1.7 MB).
#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "tools/standin/feeds/Feeds.h"
#include "tools/standin/feeds/PlaceList.h"

namespace standin {

namespace {

// Dates of the production feed: "yyyy-MM-dd'T'HH:mm:ssZ" in UTC.
std::string feedDate(const QDateTime& time) {
    return time.toUTC().toString("yyyy-MM-dd'T'HH:mm:ss").toStdString() + "+0000";
}

std::string timeElement(const DataSet& data, int hours, const std::string* filename) {
    std::string s = "    <Time dtg=\"" + feedDate(data.stepTime(hours)) + "\" mtime=\"" +
                    feedDate(data.fileTime()) + "\"";
    if (filename) s += " filename=\"" + *filename + "\"";
    return s + "/>\n";
}

StandinReply xml(std::string body) {
    StandinReply reply;
    reply.body = std::move(body);
    reply.contentType = "text/xml; charset=utf-8";
    return reply;
}

std::string feedHeader(const std::string& parameter, const std::string* height) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MapParameterProduction>\n"
        "  <MapParameterProductionFeed parameter=\"" +
        parameter + "\"";
    if (height) s += " height=\"" + *height + "\"";
    return s + ">\n";
}

const char* const kFeedFooter = "  </MapParameterProductionFeed>\n</MapParameterProduction>\n";

// The temperature's levels of the menu `text` made up to `count`: its own first, then pressure
// levels it does not name, from 1000 hPa down to 11 hPa and again.
std::string withManyTemperatureLevels(std::string text, size_t count) {
    const size_t product = text.find("<MapParameterDescriptor id=\"t\"");
    const size_t end = text.find("</PressureLevels>", product);
    if (product == std::string::npos || end == std::string::npos) return text;
    std::set<int> own;
    size_t listed = 0;
    for (size_t at = text.find("<Level>", product); at < end; at = text.find("<Level>", at + 1)) {
        if (const auto level = wholeNumber<int>(
                std::string_view(text).substr(at + 7, text.find('<', at + 7) - at - 7)))
            own.insert(*level);
        ++listed;
    }
    std::string more;
    for (int level = 1000; listed < count; --level) {
        if (level < 11) level = 1000;
        if (own.count(level)) continue;
        more += "<Level>" + std::to_string(level) + "</Level>";
        ++listed;
    }
    return text.insert(end, more);
}

StandinReply menu(const StandinServer& server, const StandinRequest& request,
                  const std::string& method) {
    const auto text = server.data().read("catalogue/" + method + ".xml");
    if (!text) return StandinReply::notFound("catalogue/" + method + ".xml");
    const std::string ext = "." + server.option("background", "hvg");
    std::string menu = server.data().expand(*text, request.baseURL, {{"BACKGROUND_EXT", ext}});
    if (method == "getGribParameters")
        if (const auto levels = wholeNumber<size_t>(server.option("many-levels")))
            menu = withManyTemperatureLevels(std::move(menu), *levels);
    return xml(std::move(menu));
}

// The made-up steps after the feed's own `count` (the last at `lastHour`) up to `steps` in all;
// gridded-data steps name a file that the set does not have ("<hours>.png", short, so that
// 41,168 steps stay below the client's limit of 4 MiB).
void addMadeUpSteps(std::string& body, const DataSet& data, size_t count, int lastHour,
                    size_t steps, bool withFile) {
    for (int hours = lastHour + 1; count < steps; ++hours, ++count) {
        const std::string name = std::to_string(hours) + ".png";
        body += timeElement(data, hours, withFile ? &name : nullptr);
    }
}

StandinReply tileProduction(const DataSet& data, const std::string& parameter, size_t steps) {
    if (!isPlainName(parameter) || !data.resolveFolder("tiles/" + parameter) ||
        parameter == "earth")
        return StandinReply::notFound("product " + parameter);
    std::string body = feedHeader(parameter, nullptr);
    size_t count = 0;
    int lastHour = 0;
    for (const auto& step : data.list("tiles/" + parameter, true))
        if (const auto hours = DataSet::stepHour(step)) {
            body += timeElement(data, *hours, nullptr);
            ++count;
            lastHour = std::max(lastHour, *hours);
        }
    addMadeUpSteps(body, data, count, lastHour, steps, false);
    return xml(body + kFeedFooter);
}

StandinReply gribProduction(const DataSet& data, const std::string& parameter,
                            const std::string& level, size_t steps) {
    const std::string folder = "grib/" + parameter + "/" + level;
    if (!isPlainName(parameter) || !isPlainName(level) || !data.resolveFolder(folder))
        return StandinReply::notFound("product " + parameter + " at level " + level);
    std::string body = feedHeader(parameter, &level);
    size_t count = 0;
    int lastHour = 0;
    for (const auto& file : data.list(folder, false))
        if (const auto hours = DataSet::stepHour(file)) {
            body += timeElement(data, *hours, &file);
            ++count;
            lastHour = std::max(lastHour, *hours);
        }
    addMadeUpSteps(body, data, count, lastHour, steps, true);
    return xml(body + kFeedFooter);
}

size_t productionSteps(const StandinServer& server) {
    return wholeNumber<size_t>(server.option("production-steps")).value_or(0);
}

bool isInteger(const std::string& s) {
    size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
    if (i == s.size() || s.size() > 7) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

void addMapServiceFeed(StandinServer& server) {
    server.route("/MapService.php", [&server](const StandinRequest& request) {
        const auto method = request.param("method");
        if (!method) return StandinReply::text(400, "missing parameter: method");
        if (*method == "getParameters" || *method == "getGribParameters")
            return menu(server, request, *method);
        if (*method == "getDtgsForParameter") {
            const auto parameter = request.param("parameter");
            if (!parameter) return StandinReply::text(400, "missing parameter: parameter");
            return tileProduction(server.data(), *parameter, productionSteps(server));
        }
        if (*method == "getDtgsForGribParameter") {
            const auto parameter = request.param("parameter");
            const auto level = request.param("pressurelevel");
            if (!parameter) return StandinReply::text(400, "missing parameter: parameter");
            if (!level) return StandinReply::text(400, "missing parameter: pressurelevel");
            if (!isInteger(*level))
                return StandinReply::text(400, "pressurelevel is not an integer: " + *level);
            return gribProduction(server.data(), *parameter, *level, productionSteps(server));
        }
        return StandinReply::text(400, "unknown method: " + *method);
    });
}

}  // namespace standin
