/*
 * Binds the shared typed menu parser to a delegate of its own, which receives either the finished
 * menu or an error.
 */
#pragma once
// Reader of the GRIB menu feed: gridded-data products with their pressure levels.
#include "streaming/MenuFeedParser.h"

namespace streaming {

class MapGribMenuFeedParser;

class MapGribParserDelegate {
public:
    virtual ~MapGribParserDelegate() = default;
    virtual void parserDidFinishDownloadWithResult(MapGribMenuFeedParser& parser,
                                                   const MapMenu& result) = 0;
    // The empty body makes handling failures optional, whereas the result callback must be
    // implemented.
    virtual void parserDidFailWithError(MapGribMenuFeedParser& parser,
                                        const std::optional<platform::Error>& error) {}
};

class MapGribMenuFeedParser
    : public TypedMenuFeedParser<MapGribMenuFeedParser, MapGribParserDelegate> {
private:
    // The constructor is private, so the base template needs this friendship to create the parser.
    friend class TypedMenuFeedParser<MapGribMenuFeedParser, MapGribParserDelegate>;
    MapGribMenuFeedParser() : TypedMenuFeedParser(true) {}
};

}  // namespace streaming
