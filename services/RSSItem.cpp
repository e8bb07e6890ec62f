/*
 * Writes an item as text, with "(null)" standing for each missing value.
 */
#include "services/RSSItem.h"

namespace services {

namespace {

QString text(const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("(null)"));
}

}  // namespace

QString RSSItem::description() const {
    // One arg() call with all six strings replaces the places together, so a title containing "%2"
    // is not substituted again.
    return QStringLiteral("%1 \n %2 \n %3 \n %4 \n %5 \n %6")
        .arg(text(title), text(desc), text(linkUrl), text(guidUrl),
             pubDate.isValid() ? pubDate.toUTC().toString(Qt::ISODate) : QStringLiteral("(null)"),
             text(mediaUrl));
}

}  // namespace services
