// Map tiles:
//   /tiles/earth/level<L>/<CCCC>/tile_<RRRR>.hvg|.png      background Earth tiles (the map
//                                                          menu's backgroundBaseURL and ext)
//   /tiles/<product>/<dtg>/level<L>/<CCCC>/tile_<RRRR>.png tiles of a map-menu product at a
//                                                          step of its production feed
// Levels 0 to 6, the levels the globe asks for; see TileTree.h for tiles the set does not
// hold as they are asked.
#include <cstdio>
#include <string>

#include "tools/standin/TileTree.h"
#include "tools/standin/feeds/Feeds.h"

namespace standin {

namespace {

constexpr int kMaxLevel = 6;

std::string stepFolder(int hours) {
    char folder[8];
    std::snprintf(folder, sizeof folder, "%03d", hours);
    return folder;
}

}  // namespace

void addTileFeed(StandinServer& server) {
    server.routePrefix("/tiles/earth/", [&server](const StandinRequest& request) {
        const auto tile = parseTilePath(request.path.substr(13), kMaxLevel);
        if (!tile) return StandinReply::notFound(request.path);
        return tileReply(server.data(), "tiles/earth", *tile);
    });
    server.routePrefix("/tiles/", [&server](const StandinRequest& request) {
        // <product>/<dtg>/<tile path>
        const std::string rest = request.path.substr(7);
        const size_t a = rest.find('/'), b = a == std::string::npos ? a : rest.find('/', a + 1);
        if (b == std::string::npos) return StandinReply::notFound(request.path);
        const std::string product = rest.substr(0, a);
        const auto step = server.data().stepOfDtg(rest.substr(a + 1, b - a - 1));
        const auto tile = parseTilePath(rest.substr(b + 1), kMaxLevel);
        if (!isPlainName(product) || product == "earth" || !step || *step < 0 || *step > 999 ||
            !tile || tile->form != "png")
            return StandinReply::notFound(request.path);
        const std::string root = "tiles/" + product + "/" + stepFolder(*step);
        if (!server.data().resolveFolder(root)) return StandinReply::notFound(request.path);
        return tileReply(server.data(), root, *tile);
    });
}

}  // namespace standin
