#pragma once
// The services the stand-in speaks, one file each. A new service adds its file with one
// function that installs its handlers, and a line in addAllFeeds().
#include "tools/standin/StandinServer.h"
#include "tools/standin/feeds/AlertFeeds.h"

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
// POST /setNotificationToken.php: the push-token registration.
void addNotificationTokenFeed(StandinServer& server);
// /fileadmin/ombrelo/pages.php: the web pages of the settings, what's new and the product.
void addPagesFeed(StandinServer& server);
// /webcam/<id>: a webcam's web page.
void addWebCamPageFeed(StandinServer& server);
// /app/nubiglobe/id<n>: the app's store page.
void addStorePageFeed(StandinServer& server);

inline void addAllFeeds(StandinServer& server) {
    addMapServiceFeed(server);
    addGribDataFeed(server);
    addTileFeed(server);
    addStormFeed(server);
    addPictureFeed(server);
    addSearchFeed(server);
    addAlertFeeds(server);
    addWebCamFeed(server);
    addWeatherFeed(server);
    addNotificationTokenFeed(server);
    addPagesFeed(server);
    addWebCamPageFeed(server);
    addStorePageFeed(server);
}

}  // namespace standin
