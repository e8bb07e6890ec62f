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
    virtual void parserDidFailWithError(MapGribMenuFeedParser& parser,
                                        const std::optional<platform::Error>& error) {}
};

class MapGribMenuFeedParser : public MenuFeedParser {
public:
    static std::shared_ptr<MapGribMenuFeedParser> create() {
        return std::shared_ptr<MapGribMenuFeedParser>(new MapGribMenuFeedParser());
    }

    std::weak_ptr<MapGribParserDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<MapGribParserDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

protected:
    MapGribMenuFeedParser() : MenuFeedParser(true) {}
    void reportFinish(const MapMenu& result) override {
        if (auto d = delegate_.lock()) d->parserDidFinishDownloadWithResult(*this, result);
    }
    void reportFailure(const std::optional<platform::Error>& error) override {
        if (auto d = delegate_.lock()) d->parserDidFailWithError(*this, error);
    }

private:
    std::weak_ptr<MapGribParserDelegate> delegate_;
};

}  // namespace streaming
