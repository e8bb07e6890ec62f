#pragma once
// One news item of an RSS 2.0 feed.
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace services {

struct RSSItem {
    std::optional<QString> title, desc, linkUrl, guidUrl, mediaUrl;
    QDateTime pubDate;  // null when absent or unreadable

    // The six values, title, desc, linkUrl, guidUrl, pubDate and mediaUrl, one a line.
    QString description() const;
};

using RSSItemList = std::vector<std::shared_ptr<RSSItem>>;

}  // namespace services
