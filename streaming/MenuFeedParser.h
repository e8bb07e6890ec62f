#pragma once
// The shared reader of the two catalogue feeds (map menu and GRIB menu): fetches one
// document and builds the catalogue tree of groups, products, areas and rectangles.
// One parser serves one request; it lives in a shared pointer because its reports to the
// delegate are queued to the main queue and run after the fetch has returned.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/XmlParser.h"
#include "streaming/FeedRequest.h"
#include "streaming/MapArea.h"
#include "streaming/MapGroupDescriptor.h"
#include "streaming/MapParameterDescriptor.h"

namespace streaming {

using FeedConfig = std::map<std::string, std::string>;

class MenuFeedParser : public platform::XmlParserDelegate,
                       public std::enable_shared_from_this<MenuFeedParser> {
public:
    using CompletionHandler = std::function<void(std::optional<MapMenu>)>;

    ~MenuFeedParser() override = default;

    // The Config attributes of the last document read.
    const FeedConfig& config() const { return config_; }
    void setConfig(FeedConfig config) { config_ = std::move(config); }

    // The fetch or XML error of the last request; nothing when it was read to its end.
    const std::optional<platform::Error>& lastError() const { return lastError_; }

    double timeoutInterval() const { return timeout_; }
    void setTimeoutInterval(double seconds) { timeout_ = seconds; }
    // The longest the whole request may take.
    double deadlineInterval() const { return deadline_; }
    void setDeadlineInterval(double seconds) { deadline_ = seconds; }

    // Fetches and parses on the calling thread; reports to the delegate only.
    void parseURL(const std::string& url);
    // The same, and also hands the content (or nothing) to `handler` on the calling thread.
    void parseURLWithCompletionHandler(const std::string& url, CompletionHandler handler);

    // Reads a document that is already at hand, as a fetch would after its request.
    void parseData(std::string_view data, const CompletionHandler& handler = {});

    // The most groups, products, areas, rectangles and pressure levels a menu keeps: many times
    // what a real catalogue names (some hundreds), where an answer of 4 MiB can name a hundred
    // thousand. The first ones are kept, so that the menu, its cache file and their reading on
    // the main thread stay as small as a real catalogue's.
    static constexpr size_t kMaxMenuEntries = 4096;

protected:
    explicit MenuFeedParser(bool grib) : grib_(grib) {}

    // Delegate reports; the subclasses know their delegate's type.
    virtual void reportFinish(const MapMenu& result) = 0;
    virtual void reportFailure(const std::optional<platform::Error>& error) = 0;

private:
    void run(const std::string& url, const CompletionHandler& handler);

    void didStartElement(const std::string& name,
                         const platform::XmlAttributes& attributes) override;
    void foundCharacters(const std::string& text) override;
    void didEndElement(const std::string& name) override;

    void appendItem(const MapMenuItemPtr& item);
    // Counts an entry to be kept; false once the menu holds kMaxMenuEntries.
    bool keepEntry();

    const bool grib_;
    double timeout_ = kDefaultFeedTimeoutSeconds;
    double deadline_ = kDefaultFeedDeadlineSeconds;
    FeedConfig config_;
    std::optional<platform::Error> lastError_;
    MapMenu content_;
    size_t entries_ = 0;
    // Groups past the bound that are open: their ends close none of the kept groups.
    size_t droppedGroups_ = 0;
    std::vector<std::shared_ptr<MapGroupDescriptor>> groupStack_;
    std::shared_ptr<MapParameterDescriptor> currentProduct_;
    std::shared_ptr<MapArea> currentArea_;
    // GRIB menu only.
    std::string currentElementName_;
    std::optional<std::string> currentLevel_;
    std::optional<std::vector<std::string>> currentLevelList_ = std::vector<std::string>{};
};

// A menu reader that reports to delegates of type `Delegate`, which answer
// parserDidFinishDownloadWithResult(Parser&, const MapMenu&) and parserDidFailWithError.
template <class Parser, class Delegate>
class TypedMenuFeedParser : public MenuFeedParser {
public:
    static std::shared_ptr<Parser> create() { return std::shared_ptr<Parser>(new Parser()); }

    std::weak_ptr<Delegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<Delegate> delegate) { delegate_ = std::move(delegate); }

protected:
    explicit TypedMenuFeedParser(bool grib) : MenuFeedParser(grib) {}
    void reportFinish(const MapMenu& result) override {
        if (auto d = delegate_.lock())
            d->parserDidFinishDownloadWithResult(static_cast<Parser&>(*this), result);
    }
    void reportFailure(const std::optional<platform::Error>& error) override {
        if (auto d = delegate_.lock())
            d->parserDidFailWithError(static_cast<Parser&>(*this), error);
    }

private:
    std::weak_ptr<Delegate> delegate_;
};

}  // namespace streaming
