#pragma once
// The paging record of one list of a place-search answer: where the next and the previous
// page begin, and the text that was searched for.
#include <QString>
#include <QVariantMap>
#include <cstdint>

#include "platform/XmlParser.h"

namespace services {

struct CitiesNode {
    int32_t nextOffset = 0;
    int32_t previousOffset = -1;
    QString searchTerm;

    // "nextOffset, previousOffset, searchTerm"
    QString description() const;
    // {"nextOffset", "previousOffset", "searchTerm"}, the form in which it travels.
    QVariantMap toDictionary() const;
    // Takes "nextOffset" and "previousOffset" of a list element, each only when present.
    void readOffsets(const platform::XmlAttributes& attributes);

    bool operator==(const CitiesNode&) const = default;
};

}  // namespace services
