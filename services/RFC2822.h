#pragma once
// Internet dates as RSS and HTTP expiry headers write them ("Tue, 10 Jun 2003 04:00:00 +0000"):
// one shared formatter of the pattern "EEE, dd MMM yyyy HH:mm:ss ZZ" in English, made once
// (thread-safely) and usable from any thread.
#include <QDateTime>
#include <string_view>

#include "streaming/DateFormatter.h"

namespace services {

const streaming::DateFormatter& rfc2822Formatter();
// The date the text denotes; a null date when it does not match the pattern.
QDateTime dateFromRFC2822(std::string_view text);

}  // namespace services
