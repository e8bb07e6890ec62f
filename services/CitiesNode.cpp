/*
 * Turns a paging record into text and dictionary form, and fills its offsets from the attributes
 * of a list element.
 */
#include "services/CitiesNode.h"

#include "services/SearchFeedReading.h"

namespace services {

QString CitiesNode::description() const {
    // The search term goes in last, so that a "%1" typed into it is not taken for a placeholder.
    return QStringLiteral("%1, %2, %3").arg(nextOffset).arg(previousOffset).arg(searchTerm);
}

QVariantMap CitiesNode::toDictionary() const {
    return {{QStringLiteral("nextOffset"), nextOffset},
            {QStringLiteral("previousOffset"), previousOffset},
            {QStringLiteral("searchTerm"), searchTerm}};
}

void CitiesNode::readOffsets(const platform::XmlAttributes& attributes) {
    if (auto next = searchfeed::attribute(attributes, "nextOffset"))
        nextOffset = searchfeed::leadingInteger(*next);
    if (auto previous = searchfeed::attribute(attributes, "previousOffset"))
        previousOffset = searchfeed::leadingInteger(*previous);
}

}  // namespace services
