#pragma once
// Reader of a product's production feed: the time steps for which files exist, when each
// was written and, for gridded data, the server's file name.
#include <QDateTime>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/XmlParser.h"
#include "streaming/DateFormatter.h"
#include "streaming/FeedRequest.h"

namespace streaming {

// Keys of the result as it travels in the production cache's property list.
inline constexpr const char* kProductionParameterKey = "parameter";
inline constexpr const char* kProductionHeightKey = "height";
inline constexpr const char* kProductionTimestampsKey = "timestamps";
inline constexpr const char* kProductionMtimesKey = "mtimes";
inline constexpr const char* kProductionDtgKey = "dtg";
inline constexpr const char* kProductionMtimeKey = "mtime";
inline constexpr const char* kProductionFilenameKey = "filename";

struct ProductionTime {
    QDateTime dtg;    // the valid time of the step
    QDateTime mtime;  // when the server last wrote the file
    std::optional<std::string> filename;

    bool operator==(const ProductionTime&) const = default;
};

struct ProductionFeedResult {
    // The feed's parameter followed by its height, when it has one ("t" and "850": "t850").
    std::optional<std::string> parameter;
    std::optional<std::string> height;
    // Both are set only once the whole document has been read.
    std::optional<std::vector<QDateTime>> timestamps;
    std::optional<std::vector<ProductionTime>> mtimes;

    bool operator==(const ProductionFeedResult&) const = default;

    // The dictionary form with the keys above, and back; fromVariant gives nothing for a
    // value that is no dictionary.
    QVariantMap toVariant() const;
    static std::optional<ProductionFeedResult> fromVariant(const QVariant& value);
};

class ProductionFeedParser;

class ProductionParserDelegate {
public:
    virtual ~ProductionParserDelegate() = default;
    virtual void parserDidFinishDownloadWithResult(ProductionFeedParser& parser,
                                                   const ProductionFeedResult& result) = 0;
    virtual void parserDidFailWithError(ProductionFeedParser& parser,
                                        const std::optional<platform::Error>& error) {}
};

class ProductionFeedParser : public platform::XmlParserDelegate,
                             public std::enable_shared_from_this<ProductionFeedParser> {
public:
    using CompletionHandler =
        std::function<void(std::optional<ProductionFeedResult>, std::optional<platform::Error>)>;

    static std::shared_ptr<ProductionFeedParser> create() {
        return std::shared_ptr<ProductionFeedParser>(new ProductionFeedParser());
    }

    std::weak_ptr<ProductionParserDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ProductionParserDelegate> d) { delegate_ = std::move(d); }

    const ProductionFeedResult& fullContentDict() const { return result_; }
    const std::vector<QDateTime>& fullContentArray() const { return fullContentArray_; }
    const std::vector<ProductionTime>& mtimeContentArray() const { return mtimeContentArray_; }
    const DateFormatter& formatter() const { return formatter_; }
    const std::optional<platform::Error>& parseError() const { return parseError_; }

    double timeoutInterval() const { return timeout_; }
    void setTimeoutInterval(double seconds) { timeout_ = seconds; }
    // The longest the whole request may take.
    double deadlineInterval() const { return deadline_; }
    void setDeadlineInterval(double seconds) { deadline_ = seconds; }

    void parseURL(const std::string& url);
    void parseURLWithCompletionHandler(const std::string& url, CompletionHandler handler);
    // Reads a document that is already at hand, as a fetch would after its request.
    void parseData(std::string_view data, const CompletionHandler& handler = {});
    // A date of the feed, as the formatter reads it.
    std::optional<QDateTime> parseDate(std::string_view text) const;

private:
    ProductionFeedParser();
    void run(const std::string& url, const CompletionHandler& handler);
    // Reads an answer of that status.
    void readAnswer(std::string_view data, long status, const CompletionHandler& handler);
    void reportFinish(const ProductionFeedResult& result);
    void reportFailure(const std::optional<platform::Error>& error);

    void didStartElement(const std::string& name,
                         const platform::XmlAttributes& attributes) override;

    std::weak_ptr<ProductionParserDelegate> delegate_;
    DateFormatter formatter_;
    double timeout_ = kDefaultFeedTimeoutSeconds;
    double deadline_ = kDefaultFeedDeadlineSeconds;
    ProductionFeedResult result_;
    std::vector<QDateTime> fullContentArray_;
    std::vector<ProductionTime> mtimeContentArray_;
    std::optional<platform::Error> parseError_;
};

}  // namespace streaming
