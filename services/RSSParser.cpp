/*
 * Builds items from the XML parser's events with two pieces of state: open_, the stack of items
 * not yet ended, and currentItemValue_, which holds a value only while a text element of an item
 * is being read. A start event begins or stops the collecting, character events append, and an end
 * event stores the text in the innermost item. An ended item moves to rssItems_, so a nested item
 * is listed before the one around it.
 */
#include "services/RSSParser.h"

#include "services/RFC2822.h"

namespace services {

namespace {

bool isTextElement(const std::string& name) {
    return name == "title" || name == "description" || name == "link" || name == "guid" ||
           name == "pubDate";
}

std::optional<QString> rssAttribute(const platform::XmlAttributes& attributes, const char* name) {
    const auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    return QString::fromStdString(it->second);
}

}  // namespace

RSSItemList RSSParser::parseData(std::string_view data) {
    open_.clear();
    currentItemValue_.reset();
    rssItems_.clear();
    platform::XmlParser parser(*this);
    (void)parser.parse(data);
    // Items still open here never reached their end and are dropped.
    open_.clear();
    return std::move(rssItems_);
}

void RSSParser::didStartElement(const std::string& name,
                                const platform::XmlAttributes& attributes) {
    if (name == "item") {
        open_.push_back(std::make_shared<RSSItem>());
        currentItemValue_.reset();
        return;
    }
    // A channel's own title, link or picture is no item's.
    if (open_.empty()) {
        currentItemValue_.reset();
        return;
    }
    RSSItem& item = *open_.back();
    if (isTextElement(name)) {
        // Collecting starts from an empty text, so an element without content gives an empty
        // value, not a missing one.
        currentItemValue_.emplace();
    } else {
        currentItemValue_.reset();
        if (name == "media:thumbnail") item.mediaUrl = rssAttribute(attributes, "url");
        if (name == "img") item.mediaUrl = rssAttribute(attributes, "src");
    }
}

void RSSParser::foundCharacters(const std::string& text) {
    // The bytes are joined first and converted at the end, so a multi-byte character split between
    // two pieces stays whole.
    if (currentItemValue_) *currentItemValue_ += text;
}

void RSSParser::didEndElement(const std::string& name) {
    if (name == "item" && !open_.empty()) {
        rssItems_.push_back(std::move(open_.back()));
        open_.pop_back();
    } else if (!open_.empty() && isTextElement(name)) {
        RSSItem& item = *open_.back();
        std::optional<QString> value;
        if (currentItemValue_) value = QString::fromStdString(*currentItemValue_);
        if (name == "title") item.title = value;
        if (name == "description") item.desc = value;
        if (name == "link") item.linkUrl = value;
        if (name == "guid") item.guidUrl = value;
        if (name == "pubDate")
            item.pubDate = currentItemValue_ ? dateFromRFC2822(*currentItemValue_) : QDateTime();
    }
    currentItemValue_.reset();
}

}  // namespace services
