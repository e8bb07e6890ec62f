#pragma once
// Reader of the map menu feed: tile and map-server products with the catalogue's Config.
#include "streaming/MenuFeedParser.h"

namespace streaming {

class MapMenuFeedParser;

class MapParserDelegate {
public:
    virtual ~MapParserDelegate() = default;
    // On the main queue, with a copy of the content list.
    virtual void parserDidFinishDownloadWithResult(MapMenuFeedParser& parser,
                                                   const MapMenu& result) = 0;
    // A fetch failure on the calling thread; an XML error later on the main queue.
    virtual void parserDidFailWithError(MapMenuFeedParser& parser,
                                        const std::optional<platform::Error>& error) {}
};

class MapMenuFeedParser : public TypedMenuFeedParser<MapMenuFeedParser, MapParserDelegate> {
private:
    friend class TypedMenuFeedParser<MapMenuFeedParser, MapParserDelegate>;
    MapMenuFeedParser() : TypedMenuFeedParser(false) {}
};

}  // namespace streaming
