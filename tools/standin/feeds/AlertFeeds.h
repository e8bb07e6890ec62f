#pragma once
// The services of the location-id lookup, the weather alerts and the featured content, one
// file each.
#include "tools/standin/StandinServer.h"

namespace standin {

// /locations/<n>.plist.gz: the 32 location-id tiles (LocationTileFeed.cpp).
void addLocationTileFeed(StandinServer& server);
// /service/AlertFeed.php?lid=: the weather alerts of a place (AlertFeed.cpp).
void addAlertFeed(StandinServer& server);
// /service/AlertInfoFeed.php?language=&locale=: the alert definitions (AlertInfoFeed.cpp).
void addAlertInfoFeed(StandinServer& server);
// /ombrelo/getFeaturedContent.php: the featured-content configuration (FeaturedContentFeed.cpp).
void addFeaturedContentFeed(StandinServer& server);
// /news/<name>.xml: the RSS news feeds (NewsFeed.cpp).
void addNewsFeed(StandinServer& server);

inline void addAlertFeeds(StandinServer& server) {
    addLocationTileFeed(server);
    addAlertFeed(server);
    addAlertInfoFeed(server);
    addFeaturedContentFeed(server);
    addNewsFeed(server);
}

// An HTTP date `seconds` from now, as the add-on clients read "Expires".
std::string httpDateFromNow(int seconds);

}  // namespace standin
