/*
 * Collects the reply while the XML parser walks the document. parserWithData() resets the state,
 * and the parser then calls the handlers, which fill reply_ and locations_; these are handed out
 * only after the whole document has parsed. The text of `message` and `token` gathers in text_
 * between start and end, and the other values come from attributes.
 */
#include "services/NotificationServiceResponseParser.h"

#include "model/LocationResult.h"

namespace services {

namespace {

int32_t integerAttribute(const platform::XmlAttributes& attributes, const char* name) {
    const auto it = attributes.find(name);
    if (it == attributes.end()) return 0;
    // A missing attribute and a text without a number both give 0, so a `response` without a
    // status reads as a failed registration.
    return model::dictionaryIntValue(QString::fromStdString(it->second)).value_or(0);
}

std::optional<QString> textAttribute(const platform::XmlAttributes& attributes, const char* name) {
    const auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    return QString::fromStdString(it->second);
}

bool collectsText(const std::string& element) { return element == "message" || element == "token"; }

}  // namespace

NotificationServiceReply NotificationServiceResponseParser::parserWithData(std::string_view data) {
    // An earlier call may have moved these values out or left them half filled after a failed
    // parse.
    reply_ = {};
    locations_.clear();
    currentElement_.clear();
    text_.clear();
    platform::XmlParser parser(*this);
    if (!parser.parse(data)) return {};
    // In a well-formed document every `location` has ended by now: the list is complete.
    if (!locations_.empty()) reply_.locations = std::move(locations_);
    return std::move(reply_);
}

void NotificationServiceResponseParser::didStartElement(const std::string& name,
                                                        const platform::XmlAttributes& attributes) {
    currentElement_ = name;
    if (collectsText(name)) {
        text_.clear();
    } else if (name == "response") {
        // A later response replaces the outcome whole: no error code stays from an earlier.
        reply_.status = integerAttribute(attributes, "status");
        reply_.errorCode.reset();
        // A status of "0" with error_code "7" gives 0 and 7; a status of "1" leaves the code
        // unset, even if the attribute is there.
        if (*reply_.status == 0) reply_.errorCode = integerAttribute(attributes, "error_code");
    } else if (name == "location") {
        locations_.push_back(
            {integerAttribute(attributes, "id"), integerAttribute(attributes, "type"),
             integerAttribute(attributes, "status"), integerAttribute(attributes, "hasAlerts")});
    } else if (name == "notification") {
        if (auto type = textAttribute(attributes, "type")) reply_.type = std::move(type);
    } else if (name == "params") {
        if (auto lid = textAttribute(attributes, "lid")) reply_.lid = std::move(lid);
    }
}

void NotificationServiceResponseParser::foundCharacters(const std::string& text) {
    // Text can arrive in several pieces, so it is appended. Once a child element starts,
    // currentElement_ names the child, and text that follows it in `message` is dropped.
    if (collectsText(currentElement_)) text_ += text;
}

void NotificationServiceResponseParser::didEndElement(const std::string& name) {
    if (name == "message") {
        reply_.message = QString::fromStdString(text_);
    } else if (name == "token") {
        reply_.token = QString::fromStdString(text_);
    }
}

}  // namespace services
