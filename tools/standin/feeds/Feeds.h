#pragma once
// The services the stand-in speaks, one file each. A new service adds its file with one
// function that installs its handlers, and a line in addAllFeeds().
#include "tools/standin/StandinServer.h"

namespace standin {

// MapService.php: the map menu, the GRIB menu and the production feeds.
void addMapServiceFeed(StandinServer& server);
// /grib/<product>/<dtg>/<level>/<file>: the gridded-data files of the GRIB menu's products.
void addGribDataFeed(StandinServer& server);
// /tiles/earth/... and /tiles/<product>/<dtg>/...: background and product tiles.
void addTileFeed(StandinServer& server);
// /storms/tc.xml: the tropical-storm feed.
void addStormFeed(StandinServer& server);
// /pictures/mapfeed.xml and /pictures/<kind>/<file>: the map-picture feed and its pictures.
void addPictureFeed(StandinServer& server);
// /ombrelo/SearchFeed.php: the place search (SearchFeed.cpp).
void addSearchFeed(StandinServer& server);
// /webcams/rest and /webcams/images/...: the public webcam directory.
void addWebCamFeed(StandinServer& server);
// /ombrelo/ObsFeed.php, /ombrelo/WeatherFeed.php and /ombreloPhoneFeed.php: the weather of a
// location of the place list (WeatherFeed.cpp).
void addWeatherFeed(StandinServer& server);

inline void addAllFeeds(StandinServer& server) {
    addMapServiceFeed(server);
    addGribDataFeed(server);
    addTileFeed(server);
    addStormFeed(server);
    addPictureFeed(server);
    addSearchFeed(server);
    addWebCamFeed(server);
    addWeatherFeed(server);
}

}  // namespace standin
