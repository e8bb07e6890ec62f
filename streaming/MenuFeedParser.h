#pragma once
// The shared reader of the two catalogue feeds (map menu and GRIB menu): fetches one
// document and builds the catalogue tree of groups, products, areas and rectangles.
// One parser serves one request; it lives in a shared pointer because its reports to the
// delegate are queued to the main queue and run after the fetch has returned.
#include <array>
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

    // What a menu keeps, many times what a real catalogue names (tens of groups, some hundreds
    // of products, each with an area of a few rectangles or a model's pressure levels, some
    // tens), where an answer of 4 MiB can name a hundred thousand entries. Each kind of entry
    // has a budget of its own, and each list a bound, so that one long list cannot crowd the
    // entries after it out of the menu: a product's levels leave every other product its
    // levels, and one group's products leave room for the next group's. The first entries of
    // each list are kept. The sum bounds the menu, its cache file and their reading on the main
    // thread.
    static constexpr size_t kMaxMenuGroups = 512;
    static constexpr size_t kMaxMenuProducts = 1024;
    static constexpr size_t kMaxMenuAreas = 1024;
    static constexpr size_t kMaxMenuRectangles = 2048;
    static constexpr size_t kMaxMenuLevels = 2048;
    static constexpr size_t kMaxMenuEntries =
        kMaxMenuGroups + kMaxMenuProducts + kMaxMenuAreas + kMaxMenuRectangles + kMaxMenuLevels;
    // Groups and products in one group, or outside any group.
    static constexpr size_t kMaxItemsPerGroup = 256;
    // A product has one area; a later one replaces it.
    static constexpr size_t kMaxAreasPerProduct = 4;
    static constexpr size_t kMaxRectanglesPerArea = 64;
    // As many as the weather-data service takes of a parameter.
    static constexpr size_t kMaxLevelsPerProduct = 64;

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

    enum class Entry { Group, Product, Area, Rectangle, Level };
    void appendItem(const MapMenuItemPtr& item);
    // Counts an entry of that kind to be kept, its list holding `inList` already; false once
    // the list or the kind is at its bound.
    bool keepEntry(Entry kind, size_t inList);

    const bool grib_;
    double timeout_ = kDefaultFeedTimeoutSeconds;
    double deadline_ = kDefaultFeedDeadlineSeconds;
    FeedConfig config_;
    std::optional<platform::Error> lastError_;
    MapMenu content_;
    std::array<size_t, 5> kept_{};  // by Entry
    std::array<bool, 5> told_{};    // a kind past its bound was logged
    // The items started in each open list: outside any group first, then each kept open group.
    std::vector<size_t> listItems_;
    size_t productAreas_ = 0;  // areas of the current product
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
