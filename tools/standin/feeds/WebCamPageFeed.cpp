// The web page of one webcam of the public webcam directory, as its mobile site shows it:
//   /webcam/<id>    an HTML page with the webcam's title, position and preview picture
//                   (/webcams/images/preview/<id>.jpg); 404 for an id the set does not list.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/standin/feeds/Feeds.h"
#include "tools/standin/feeds/Markup.h"
#include "tools/standin/feeds/SampleWebCams.h"

namespace standin {

// Reads the webcam list once, when the route is added; the handler shares ownership of it, so the
// list outlives this call, and each request searches it from the front. The page only links its
// picture: the browser fetches that in a second request, which the route of addWebCamFeed answers
// from the same directory list.
void addWebCamPageFeed(StandinServer& server) {
    auto webcams = std::make_shared<const std::vector<SampleWebCam>>(directoryWebCams(server));
    server.routePrefix("/webcam/", [webcams](const StandinRequest& request) {
        // 8 is the length of "/webcam/": "/webcam/42" leaves "42".
        const std::string idText = request.path.substr(8);
        uint64_t id = 0;
        const auto [stop, error] =
            std::from_chars(idText.data(), idText.data() + idText.size(), id);
        const auto webcam = std::find_if(webcams->begin(), webcams->end(),
                                         [id](const SampleWebCam& w) { return w.id == id; });
        // The number must fill the whole text: "42x" stops early, "-1" does not parse and a number
        // beyond 64 bits is out of range. Past this check idText is digits only, so it goes into
        // the picture's address unescaped.
        if (idText.empty() || error != std::errc() || stop != idText.data() + idText.size() ||
            webcam == webcams->end())
            return StandinReply::notFound(request.path);
        const std::string title = escapeMarkup(webcam->title);
        char position[96];
        // The letter carries the sign, hence the absolute values: -33.8568, 151.2153 becomes
        // 33.8568&deg;S, 151.2153&deg;E.
        std::snprintf(position, sizeof position, "%.4f&deg;%s, %.4f&deg;%s",
                      std::abs(webcam->latitude), webcam->latitude < 0 ? "S" : "N",
                      std::abs(webcam->longitude), webcam->longitude < 0 ? "W" : "E");
        StandinReply reply;
        reply.contentType = "text/html; charset=utf-8";
        reply.body =
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>" +
            title +
            "</title>\n<style>body{font-family:sans-serif;margin:0;background:#111;"
            "color:#eee}h1{font-size:1.2em;margin:.6em}p{margin:.6em}"
            "img{width:100%;height:auto;display:block}</style>\n</head>\n<body>\n<h1>" +
            title + "</h1>\n<img src=\"/webcams/images/preview/" + idText + ".jpg\" alt=\"" +
            title + "\">\n<p>" + position +
            " &middot; sample picture, no live image</p>\n</body>\n</html>\n";
        return reply;
    });
}

}  // namespace standin
