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

class MapMenuFeedParser : public MenuFeedParser {
public:
    static std::shared_ptr<MapMenuFeedParser> create() {
        return std::shared_ptr<MapMenuFeedParser>(new MapMenuFeedParser());
    }

    std::weak_ptr<MapParserDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<MapParserDelegate> delegate) { delegate_ = std::move(delegate); }

protected:
    MapMenuFeedParser() : MenuFeedParser(false) {}
    void reportFinish(const MapMenu& result) override {
        if (auto d = delegate_.lock()) d->parserDidFinishDownloadWithResult(*this, result);
    }
    void reportFailure(const std::optional<platform::Error>& error) override {
        if (auto d = delegate_.lock()) d->parserDidFailWithError(*this, error);
    }

private:
    std::weak_ptr<MapParserDelegate> delegate_;
};

}  // namespace streaming
