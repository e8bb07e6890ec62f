// Answers of the webcam directory: whatever arrives, the webcams read from it have a place on
// the globe, lie inside the asked area, are no more than asked for and each id once, and a
// failure is told apart from an empty list. The reader streams the answer; what it reads is
// checked against a plain reading of the whole document (below): the same webcams, the first
// of them when it keeps only some.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "streaming/webcams/WebCamJson.h"
#include "streaming/webcams/WebCamsTravel.h"

namespace {

using nlohmann::json;
using streaming::WebCamListing;
using streaming::WebCamsTravel;

// The whole document read at once: every valid webcam in the answer's order, or nothing when
// the answer is no "ok" object.
std::optional<std::vector<WebCamListing>> readWhole(std::string_view body) {
    const json answer = json::parse(body.begin(), body.end(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
    const auto status = answer.find("status");
    if (status == answer.end() || !status->is_string() ||
        status->get_ref<const std::string&>() != "ok")
        return std::nullopt;
    std::vector<WebCamListing> out;
    const auto webcams = answer.find("webcams");
    if (webcams == answer.end() || !webcams->is_object()) return out;
    const auto list = webcams->find("webcam");
    if (list == webcams->end() || !list->is_array()) return out;
    for (const json& entry : *list) {
        if (!entry.is_object()) continue;
        const auto id = entry.find("webcamid"), lng = entry.find("lng"), lat = entry.find("lat");
        if (id == entry.end() || lng == entry.end() || lat == entry.end()) continue;
        const auto webcamId = streaming::webcamjson::idValue(*id);
        const auto longitude = streaming::webcamjson::numberValue(*lng),
                   latitude = streaming::webcamjson::numberValue(*lat);
        if (!webcamId || !longitude || !latitude || std::fabs(*longitude) > 180.0 ||
            std::fabs(*latitude) > 90.0)
            continue;
        WebCamListing l{*webcamId, "", *longitude, *latitude};
        const auto title = entry.find("title");
        if (title != entry.end() && title->is_string()) l.title = title->get<std::string>();
        out.push_back(std::move(l));
    }
    return out;
}

// The webcams of `list` inside `area` (any without one), an id once: the first.
std::vector<WebCamListing> firstInside(const std::vector<WebCamListing>& list,
                                       const GeoRect* area) {
    std::vector<WebCamListing> out;
    std::set<uint64_t> seen;
    for (const WebCamListing& w : list)
        if ((!area || WebCamsTravel::rectContains(*area, w.longitude, w.latitude)) &&
            seen.insert(w.webcamId).second)
            out.push_back(w);
    return out;
}

// A place on the globe, whatever the whole-document reading (which shares the reading of a
// number) takes.
bool onTheGlobe(const WebCamListing& w) {
    return std::isfinite(w.longitude) && std::isfinite(w.latitude) &&
           std::fabs(w.longitude) <= 180.0 && std::fabs(w.latitude) <= 90.0;
}

bool same(const WebCamListing& a, const WebCamListing& b) {
    return a.webcamId == b.webcamId && a.title == b.title && a.longitude == b.longitude &&
           a.latitude == b.latitude;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto whole = readWhole(body);
    const auto all = WebCamsTravel::parseWebCamDirectoryAnswer(body, GeoRect::null(),
                                                               std::numeric_limits<size_t>::max());
    if (whole.has_value() != all.has_value()) std::abort();
    if (!all) return 0;
    const std::vector<WebCamListing> each = firstInside(*whole, nullptr);
    if (all->size() != each.size()) std::abort();
    for (size_t i = 0; i < all->size(); ++i)
        if (!same((*all)[i], each[i]) || !onTheGlobe((*all)[i])) std::abort();

    // Some areas, the date line's among them, with a few webcams kept of each.
    const GeoRect areas[] = {{0, 55, 20, -15}, {170, 10, 30, -40}, {-180, 90, 360, -180}};
    for (const GeoRect& area : areas) {
        for (const size_t limit : {size_t(0), size_t(1), size_t(3)}) {
            const auto kept = WebCamsTravel::parseWebCamDirectoryAnswer(body, area, limit);
            if (!kept) std::abort();
            const std::vector<WebCamListing> inside = firstInside(*whole, &area);
            if (kept->size() != std::min(limit, inside.size())) std::abort();
            for (size_t i = 0; i < kept->size(); ++i)
                if (!same((*kept)[i], inside[i]) || !onTheGlobe((*kept)[i])) std::abort();
        }
    }
    return 0;
}
