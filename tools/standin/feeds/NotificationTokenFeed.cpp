// The push-token registration of the notification service:
//   POST /setNotificationToken.php   a form with "appIdent", "type" ("APNS"), "lang",
//                                    "deviceToken" (hexadecimal) and "region"; the answer is
//     <register><response status="1"/><message>Token registered</message><token>HEX</token>
//     </register>
//   or, for a form it cannot take, status="0" with an error_code: 1 a field is missing, 2 the
//   token is not an even number of hexadecimal digits, 3 another push type.
//   GET /registeredTokens            the registrations taken so far, oldest first, one form
//                                    ("appIdent=..&type=..&lang=..&deviceToken=..&region=..",
//                                    escaped) a line, for tests to read back; the last 1000.
#include <cctype>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Http.h"
#include "tools/standin/feeds/Feeds.h"
#include "tools/standin/feeds/Markup.h"

namespace standin {

namespace {

constexpr size_t kKeptRegistrations = 1000;
constexpr size_t kMaxTokenDigits = 512;
constexpr const char* kFields[] = {"appIdent", "type", "lang", "deviceToken", "region"};

struct Registrations {
    std::mutex mutex;
    std::deque<std::string> forms;
};

StandinReply registerReply(std::string body) {
    StandinReply reply;
    reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<register>\n" + std::move(body) +
                 "</register>\n";
    reply.contentType = "text/xml; charset=utf-8";
    return reply;
}

StandinReply refused(int code, const std::string& message) {
    return registerReply("  <response status=\"0\" error_code=\"" + std::to_string(code) +
                         "\"/>\n  <message>" + escapeMarkup(message) + "</message>\n");
}

bool isHexToken(const std::string& token) {
    if (token.empty() || token.size() % 2 || token.size() > kMaxTokenDigits) return false;
    for (const unsigned char c : token)
        if (!std::isxdigit(c)) return false;
    return true;
}

}  // namespace

void addNotificationTokenFeed(StandinServer& server) {
    auto kept = std::make_shared<Registrations>();
    server.postRoute("/setNotificationToken.php", [kept](const StandinRequest& request) {
        platform::QueryItems form;
        for (const char* field : kFields) {
            const auto value = request.param(field);
            if (!value) return refused(1, std::string("missing field: ") + field);
            form.emplace_back(field, *value);
        }
        const std::string& type = form[1].second;
        const std::string& token = form[3].second;
        if (!isHexToken(token))
            return refused(2, "the device token is not an even number of hexadecimal digits");
        if (type != "APNS") return refused(3, "unknown push type: " + type);
        {
            std::lock_guard lock(kept->mutex);
            kept->forms.push_back(platform::formEncode(form));
            if (kept->forms.size() > kKeptRegistrations) kept->forms.pop_front();
        }
        return registerReply(
            "  <response status=\"1\"/>\n  <message>Token registered</message>\n  <token>" +
            escapeMarkup(token) + "</token>\n");
    });
    server.route("/registeredTokens", [kept](const StandinRequest&) {
        std::lock_guard lock(kept->mutex);
        std::string lines;
        for (const std::string& form : kept->forms) lines += form + "\n";
        StandinReply reply;
        reply.body = std::move(lines);
        return reply;
    });
}

}  // namespace standin
