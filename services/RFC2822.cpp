/*
 * Wraps one shared formatter and turns its empty answer for unmatched text into a null QDateTime.
 */
#include "services/RFC2822.h"

namespace services {

const streaming::DateFormatter& rfc2822Formatter() {
    static const streaming::DateFormatter formatter("EEE, dd MMM yyyy HH:mm:ss ZZ");
    return formatter;
}

QDateTime dateFromRFC2822(std::string_view text) {
    return rfc2822Formatter().parse(text).value_or(QDateTime());
}

}  // namespace services
