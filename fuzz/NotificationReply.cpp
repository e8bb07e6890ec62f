// Feeds arbitrary documents to the notification service's reply parser: a document that is not
// well-formed gives an empty reply, an error code comes only with status 0, a location list is
// never present and empty, and a second parser gives the same reply.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/XmlParser.h"
#include "services/NotificationServiceResponseParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    services::NotificationServiceResponseParser parser;
    const services::NotificationServiceReply reply = parser.parserWithData(document);

    platform::XmlParserDelegate nothing;
    if (!platform::XmlParser(nothing).parse(document) && !reply.isEmpty()) std::abort();
    if (reply.errorCode && reply.status != 0) std::abort();
    if (reply.locations && reply.locations->empty()) std::abort();
    if (reply.succeeded() != (reply.status.value_or(0) != 0)) std::abort();

    const services::NotificationServiceReply again = parser.parserWithData(document);
    if (again.status != reply.status || again.errorCode != reply.errorCode ||
        again.message != reply.message || again.token != reply.token ||
        again.locations != reply.locations || again.type != reply.type || again.lid != reply.lid)
        std::abort();
    return 0;
}
