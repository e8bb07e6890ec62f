#pragma once
// Reads the notification service's reply to a token registration:
//   <register><response status="1" error_code=".."/><message>..</message><token>..</token>
//     <location id=".." type=".." status=".." hasAlerts=".."/>...
//     <notification type=".."/><params lid=".."/></register>
// Numbers read as the platform reads them from text (a leading integer, 0 without one); of
// several `response` elements the last one holds.
// Data that is not a well-formed XML document gives an empty reply: a cut-off answer is never
// taken for a registration.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/XmlParser.h"

namespace services {

// One `location` element: a place the service knows for the token.
struct NotificationLocation {
    int32_t uid = 0;       // "id"
    int32_t category = 0;  // "type"
    int32_t status = 0;    // "status"
    int32_t alerts = 0;    // "hasAlerts"

    bool operator==(const NotificationLocation&) const = default;
};

// The reply dictionary; each member is present when the reply holds its element.
struct NotificationServiceReply {
    std::optional<int32_t> status;     // `response` "status"
    std::optional<int32_t> errorCode;  // `response` "error_code", read only when status is 0
    std::optional<QString> message;
    std::optional<QString> token;
    std::optional<std::vector<NotificationLocation>> locations;  // in document order
    std::optional<QString> type;                                 // `notification` "type"
    std::optional<QString> lid;                                  // `params` "lid"

    bool isEmpty() const {
        return !status && !errorCode && !message && !token && !locations && !type && !lid;
    }
    // The registration succeeded: a non-zero status.
    bool succeeded() const { return status.value_or(0) != 0; }
};

class NotificationServiceResponseParser : private platform::XmlParserDelegate {
public:
    NotificationServiceResponseParser() = default;

    // Parses synchronously on the calling thread.
    NotificationServiceReply parserWithData(std::string_view data);

private:
    void didStartElement(const std::string& name,
                         const platform::XmlAttributes& attributes) override;
    void foundCharacters(const std::string& text) override;
    void didEndElement(const std::string& name) override;

    NotificationServiceReply reply_;
    std::vector<NotificationLocation> locations_;
    std::string currentElement_;  // the element most recently started
    std::string text_;
};

}  // namespace services
