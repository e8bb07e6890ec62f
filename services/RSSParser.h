#pragma once
// Reads the items of an RSS 2.0 feed: inside each `item` the texts of `title`, `description`,
// `link`, `guid` and `pubDate` (an internet date, see RFC2822.h), and a picture from the "url"
// of `media:thumbnail` or the "src" of `img`. Only plain text is read: a CDATA section, or
// text after a child element, is not. Elements outside an item are ignored. A broken document
// gives the items completed before the fault; nothing readable gives an empty list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/XmlParser.h"
#include "services/RSSItem.h"

namespace services {

class RSSParser : private platform::XmlParserDelegate {
public:
    RSSItemList parseData(std::string_view data);

private:
    void didStartElement(const std::string& name, const platform::XmlAttributes& attributes) override;
    void foundCharacters(const std::string& text) override;
    void didEndElement(const std::string& name) override;
    bool readsCDATA() const override { return false; }

    std::vector<std::shared_ptr<RSSItem>> open_;  // the items being read, innermost last
    std::optional<std::string> currentItemValue_;
    RSSItemList rssItems_;
};

}  // namespace services
