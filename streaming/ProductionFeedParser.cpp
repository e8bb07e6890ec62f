#include "streaming/ProductionFeedParser.h"

#include "platform/Dispatch.h"
#include "streaming/MapServiceError.h"

namespace streaming {

using platform::attribute;

QVariantMap ProductionFeedResult::toVariant() const {
    QVariantMap map;
    if (parameter) map.insert(kProductionParameterKey, QString::fromStdString(*parameter));
    if (height) map.insert(kProductionHeightKey, QString::fromStdString(*height));
    if (timestamps) {
        QVariantList list;
        for (const QDateTime& d : *timestamps) list.append(d);
        map.insert(kProductionTimestampsKey, list);
    }
    if (mtimes) {
        QVariantList list;
        for (const ProductionTime& t : *mtimes) {
            QVariantMap record;
            record.insert(kProductionDtgKey, t.dtg);
            record.insert(kProductionMtimeKey, t.mtime);
            if (t.filename)
                record.insert(kProductionFilenameKey, QString::fromStdString(*t.filename));
            list.append(record);
        }
        map.insert(kProductionMtimesKey, list);
    }
    return map;
}

std::optional<ProductionFeedResult> ProductionFeedResult::fromVariant(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = value.toMap();
    ProductionFeedResult r;
    auto text = [](const QVariant& v) -> std::optional<std::string> {
        if (v.typeId() != QMetaType::QString) return std::nullopt;
        return v.toString().toStdString();
    };
    r.parameter = text(map.value(kProductionParameterKey));
    r.height = text(map.value(kProductionHeightKey));
    const QVariant stamps = map.value(kProductionTimestampsKey);
    if (stamps.typeId() == QMetaType::QVariantList) {
        r.timestamps.emplace();
        for (const QVariant& d : stamps.toList())
            if (d.typeId() == QMetaType::QDateTime) r.timestamps->push_back(d.toDateTime());
    }
    const QVariant records = map.value(kProductionMtimesKey);
    if (records.typeId() == QMetaType::QVariantList) {
        r.mtimes.emplace();
        for (const QVariant& item : records.toList()) {
            if (item.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap m = item.toMap();
            const QVariant dtg = m.value(kProductionDtgKey), mtime = m.value(kProductionMtimeKey);
            if (dtg.typeId() != QMetaType::QDateTime || mtime.typeId() != QMetaType::QDateTime)
                continue;
            r.mtimes->push_back(
                {dtg.toDateTime(), mtime.toDateTime(), text(m.value(kProductionFilenameKey))});
        }
    }
    return r;
}

ProductionFeedParser::ProductionFeedParser() : formatter_("yyyy-MM-dd'T'HH:mm:ssZ") {}

void ProductionFeedParser::parseURL(const std::string& url) { run(url, {}); }

void ProductionFeedParser::parseURLWithCompletionHandler(const std::string& url,
                                                         CompletionHandler handler) {
    run(url, handler);
}

void ProductionFeedParser::run(const std::string& url, const CompletionHandler& handler) {
    parseError_.reset();
    FeedResponse response = fetchFeed(url, timeout_, deadline_);
    if (!response.data) {
        // A failed fetch keeps the previous result but reports none of it.
        if (handler) handler(std::nullopt, response.error);
        reportFailure(response.error);
        return;
    }
    parseData(*response.data, handler);
}

void ProductionFeedParser::parseData(std::string_view data, const CompletionHandler& handler) {
    parseError_.reset();
    result_ = ProductionFeedResult{};
    fullContentArray_.clear();
    mtimeContentArray_.clear();
    platform::XmlParser parser(*this);
    auto self = shared_from_this();
    if (parser.parse(data)) {
        result_.timestamps = fullContentArray_;
        result_.mtimes = mtimeContentArray_;
        platform::dispatchMain([self, result = result_] {
            if (result.parameter) {
                self->reportFinish(result);
            } else {
                self->reportFailure(platform::Error{kMapParserDomain, kMapFeedErrorCode,
                                                    kParameterValueNotSetReason});
            }
        });
    } else {
        parseError_ = parser.parserError();
        platform::dispatchMain([self, error = parseError_] { self->reportFailure(error); });
    }
    if (handler) handler(result_, parseError_);
}

void ProductionFeedParser::reportFinish(const ProductionFeedResult& result) {
    if (auto d = delegate_.lock()) d->parserDidFinishDownloadWithResult(*this, result);
}

void ProductionFeedParser::reportFailure(const std::optional<platform::Error>& error) {
    if (auto d = delegate_.lock()) d->parserDidFailWithError(*this, error);
}

void ProductionFeedParser::didStartElement(const std::string& name,
                                           const platform::XmlAttributes& a) {
    if (name == "MapParameterProductionFeed") {
        const std::string* parameter = attribute(a, "parameter");
        const std::string* height = attribute(a, "height");
        if (height) result_.height = *height;
        // Without "parameter" the feed names no product and fails as such at its end.
        if (parameter) result_.parameter = height ? *parameter + *height : *parameter;
    } else if (name == "Time") {
        const std::string* dtgText = attribute(a, "dtg");
        const auto dtg = dtgText ? formatter_.parse(*dtgText) : std::nullopt;
        if (!dtg) return;
        fullContentArray_.push_back(*dtg);
        const std::string* mtimeText = attribute(a, "mtime");
        const auto mtime = mtimeText ? formatter_.parse(*mtimeText) : std::nullopt;
        if (!mtime) return;
        ProductionTime record{*dtg, *mtime, std::nullopt};
        if (const std::string* f = attribute(a, "filename")) record.filename = *f;
        mtimeContentArray_.push_back(std::move(record));
    }
}

}  // namespace streaming
